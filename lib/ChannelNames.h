#pragma once

#include "IpAddress.h"

#include <string>

namespace orn {

// The names a connection list offers, and what each opens.
//
// Serial: "COMn" or "\\.\COMn" (any case), or a device path beginning with "/".
// COM names map to the on-board ports: COMn is /dev/ttyS(n-1) for n from 1 to 256
// (COM1 is /dev/ttyS0). USB adapters (/dev/ttyUSB0, /dev/ttyACM0) and
// pseudo-terminals (/dev/pts/3) are named by their path.
//
// Socket: "a.b.c.d:port" or "localhost:port", every number decimal digits only,
// octets 0 to 255, port 0 to 65535.

// True for a name the serial port should open; false for null.
bool isValidSerialDeviceName(const char* name);

// True for a name that parseSocketString accepts.
bool isValidSocketName(const char* name);

// Reads a socket name; "localhost" is 127.0.0.1. On false the outputs are untouched.
bool parseSocketString(const char* name, ipaddress& address, unsigned short* port);

// The Windows form of a COM name: COM1..COM9 upper-cased, "\\.\COMn" from COM10 to
// COM256; anything else (a "\\.\" name, a name over 19 characters, any other text or
// number) unchanged.
std::string uncPath(const char* name);

// The Linux device a serial name opens (see above); names that are neither a COM
// name nor a path are returned unchanged, so that opening them fails.
std::string serialDevicePath(const char* name);

// Reads "baud,parity,data,stop" such as "38400,n,8,1" (the parity one character);
// returns how many of the four fields were read, like sscanf.
int scanSerialDcs(const char* text, int* baud, char* parity, int* dataBits, int* stopBits);

// "pty" in any case: a pseudo-terminal pair made for the occasion; "pty:PATH"
// (PATH not empty, taken as written) also makes a symbolic link PATH to it.
bool isPseudoTerminalName(const char* name);
// As above; `link` gets PATH, or is emptied for plain "pty". Untouched on false.
bool parsePseudoTerminalName(const char* name, std::string* link);

// "listen:port" (port 0 to 65535, 0 meaning any free one): a loopback listener.
bool parseListenName(const char* name, unsigned short* port);

} // namespace orn
