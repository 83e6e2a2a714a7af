/*
 * Parses and normalises the names that select a channel: serial devices as COMn or a path, IPv4
 * socket strings with a port, pseudo-terminal names with an optional link path, and listen:port.
 * Small scanners (a case-insensitive prefix test, a bounded decimal reader and a one-character
 * expect) move a pointer through the name. The socket, listen and COM parsers succeed only when
 * the whole text is consumed. Socket, listen and pseudo-terminal outputs are written only on
 * success, so a failed parse leaves the caller's values unchanged.
 */
#include "ChannelNames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orn {

namespace {

// When the text is shorter than the prefix, its NUL fails to match a prefix letter, so the loop
// stops without reading past the end.
bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::toupper(static_cast<unsigned char>(*text)) !=
            std::toupper(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

// Reads decimal digits at *p up to `max`; advances *p past them. At least one
// digit is needed. Stops counting past `max`, so long digit runs cannot overflow.
bool readNumber(const char** p, unsigned long max, unsigned long* value) {
    const char* s = *p;
    unsigned long v = 0;
    bool tooBig = false;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        if (!tooBig) {
            // With max 255, "256" sets tooBig. The remaining digits are still skipped, but the
            // result is false and *p does not move.
            v = v * 10 + static_cast<unsigned long>(*s - '0');
            tooBig = v > max;
        }
        ++s;
    }
    if (s == *p || tooBig) {
        return false;
    }
    *p = s;
    *value = v;
    return true;
}

bool expect(const char** p, char c) {
    if (**p != c) {
        return false;
    }
    ++*p;
    return true;
}

const char* const kUncPrefix = "\\\\.\\";

// The n of "COMn" (any case, digits only, nothing after); 0 when it is not one.
unsigned long comNumber(const char* name) {
    if (!startsWithNoCase(name, "COM")) {
        return 0;
    }
    const char* p = name + 3;
    unsigned long n = 0;
    // "COM" alone fails because a digit is required, and "COM3x" fails because text follows the
    // number.
    if (!readNumber(&p, 99999, &n) || *p != '\0') {
        return 0;
    }
    return n;
}

} // namespace

bool isValidSerialDeviceName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    // Only prefixes are checked: "COMfoo" passes, and so does any name that starts with '/'.
    return startsWithNoCase(name, "COM") || startsWithNoCase(name, "\\\\.\\COM") || name[0] == '/';
}

bool isValidSocketName(const char* name) {
    ipaddress address;
    unsigned short port = 0;
    return parseSocketString(name, address, &port);
}

bool parseSocketString(const char* name, ipaddress& address, unsigned short* port) {
    if (name == nullptr || port == nullptr) {
        return false;
    }
    ipaddress parsed;
    const char* p = name;
    // The prefix is matched in any case and maps to 127.0.0.1.
    if (startsWithNoCase(name, "localhost:")) {
        p += std::strlen("localhost:");
        parsed.bytes[0] = 127;
        parsed.bytes[1] = 0;
        parsed.bytes[2] = 0;
        parsed.bytes[3] = 1;
    } else {
        for (int i = 0; i < 4; ++i) {
            unsigned long octet = 0;
            if (!readNumber(&p, 255, &octet) || !expect(&p, i < 3 ? '.' : ':')) {
                return false;
            }
            parsed.bytes[i] = static_cast<uint8_t>(octet);
        }
    }
    unsigned long number = 0;
    if (!readNumber(&p, 65535, &number) || *p != '\0') {
        return false;
    }
    address = parsed;
    *port = static_cast<unsigned short>(number);
    return true;
}

std::string uncPath(const char* name) {
    if (name == nullptr) {
        return std::string();
    }
    // A name that already has the prefix, or is longer than 19 characters, is returned unchanged.
    if (std::strncmp(name, kUncPrefix, 4) == 0 || std::strlen(name) > 19) {
        return name;
    }
    unsigned long n = comNumber(name);
    // "com07" becomes "COM7" and "com12" becomes "\\.\COM12". COM0 and numbers above 256 keep the
    // name as given.
    if (n >= 1 && n <= 9) {
        return "COM" + std::to_string(n);
    }
    if (n >= 10 && n <= 256) {
        return kUncPrefix + ("COM" + std::to_string(n));
    }
    return name;
}

std::string serialDevicePath(const char* name) {
    if (name == nullptr) {
        return std::string();
    }
    if (name[0] == '/') {
        return name;
    }
    std::string windows = uncPath(name);
    const char* com = windows.c_str();
    // The prefix is stripped so that "\\.\COM12" maps the same way as "COM12".
    if (std::strncmp(com, kUncPrefix, 4) == 0) {
        com += 4;
    }
    unsigned long n = comNumber(com);
    if (n >= 1 && n <= 256) {
        // COM1 becomes /dev/ttyS0, and COM256 becomes /dev/ttyS255.
        return "/dev/ttyS" + std::to_string(n - 1);
    }
    return name;
}

// Returns the number of fields read, as sscanf would. "9600,N,8,1" gives 4, "9600" and "9600,"
// give 1, and "9600,E" gives 2. The parity character is not checked.
int scanSerialDcs(const char* text, int* baud, char* parity, int* dataBits, int* stopBits) {
    if (text == nullptr) {
        return 0;
    }
    // Numbers as %d reads them, but out-of-range values fail instead of overflowing.
    auto number = [&text](int* out) {
        char* end = nullptr;
        errno = 0;
        long value = std::strtol(text, &end, 10);
        // strtol skips leading whitespace and accepts a sign, just as %d does.
        if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
            return false;
        }
        text = end;
        *out = static_cast<int>(value);
        return true;
    };
    auto comma = [&text]() { return *text == ',' ? (++text, true) : false; };
    if (!number(baud)) {
        return 0;
    }
    if (!comma() || *text == '\0') {
        return 1;
    }
    *parity = *text++;
    if (!comma() || !number(dataBits)) {
        return 2;
    }
    if (!comma() || !number(stopBits)) {
        return 3;
    }
    return 4;
}

bool isPseudoTerminalName(const char* name) {
    return parsePseudoTerminalName(name, nullptr);
}

bool parsePseudoTerminalName(const char* name, std::string* link) {
    if (name == nullptr || !startsWithNoCase(name, "pty")) {
        return false;
    }
    // "pty" and "pty:X" with a non-empty X are accepted; "pty:" and "ptyz" are not.
    if (name[3] != '\0' && (name[3] != ':' || name[4] == '\0')) {
        return false;
    }
    if (link != nullptr) {
        *link = name[3] == ':' ? name + 4 : "";
    }
    return true;
}

bool parseListenName(const char* name, unsigned short* port) {
    if (name == nullptr || port == nullptr || !startsWithNoCase(name, "listen:")) {
        return false;
    }
    // "listen:8080" gives 8080; "listen:70000" and "listen:" fail.
    const char* p = name + std::strlen("listen:");
    unsigned long number = 0;
    if (!readNumber(&p, 65535, &number) || *p != '\0') {
        return false;
    }
    *port = static_cast<unsigned short>(number);
    return true;
}

} // namespace orn
