#pragma once

#include "Channel.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orn {

// Modem lines as bits: outputs DTR and RTS, inputs CTS, DCD, RI and DSR.
enum SerialLineState {
    kLineDtr = 2,
    kLineRts = 4,
    kLineCts = 32,
    kLineDcd = 64,
    kLineRi = 128,
    kLineDsr = 256,
};

// The 12-byte record a serial port accepts when opened.
struct SerialSettings {
    int32_t baudRate = 38400;
    int32_t parity = 0; // 0 none, 1 odd, 2 even; printed with the letters "noems"
    uint8_t dataBits = 8;
    uint8_t stopBits = 1;
    uint8_t rtsCts = 0;  // hardware handshake
    uint8_t xonXoff = 0; // software handshake
};
static_assert(sizeof(SerialSettings) == 12, "serial settings record is 12 bytes");

// A serial device on Linux termios: raw 8-bit line, reads that return at once
// with what is buffered. Names as in ChannelNames.h (COMn or a device path).
//
// On a pseudo-terminal the line is always 8 bits without parity (the driver
// allows nothing else); the settings asked for are still kept and reported.
//
// open results: 0 done; -1 the device cannot be opened (missing, or held by another
// SerialPort); -2 the line settings cannot be applied (not a terminal, unsupported
// baud rate or data bits); -10 a malformed "baud,parity,data,stop" text.
// The driver's queue sizes are fixed on Linux and are left as they are.
class SerialPort : public Channel {
public:
    SerialPort() = default;
    ~SerialPort() override;

    const char* className() const override { return "SerialPort"; }

    // `settings` points to a SerialSettings record, or is null to keep the current ones.
    int open(const char* name, const void* settings) override;
    int open(const char* name, std::nullptr_t) {
        return open(name, static_cast<const void*>(nullptr));
    }
    int open(const char* name, const SerialSettings& settings) { return open(name, &settings); }
    // `dcs` as "38400,n,8,1": parity E/O (either case) even/odd, any other letter none;
    // both handshakes off.
    int open(const char* name, const char* dcs);

    int close() override;
    bool isOpen() const override { return fd_ >= 0; }
    // Bytes read; 0 when nothing is buffered; -1 on error or when the device went away.
    int read(char* buf, unsigned len) override;
    // Bytes written; -1 on error. Waits while the driver's buffer is full, but only
    // for the write timeout without progress, then returns what went out (possibly
    // 0): a peer that holds the line stopped must not freeze the simulation.
    int write(const char* buf, unsigned len) override;
    void setWriteTimeout(int milliseconds) { writeTimeoutMs_ = milliseconds; }

    int setBaudRate(int baud);
    // Holds the line in break for max(n, 1) x 250 ms.
    int sendBreak(int n);
    // Raise, drop or set DTR and RTS by their SerialLineState bits; -1 where the
    // device has no modem lines (pseudo-terminals).
    int setLineState(int state);
    int clrLineState(int state);
    int changeLineState(int state);
    // The input lines as SerialLineState bits, -1 on failure.
    int getLineState();

    // "name:baud,parity,data,stop", e.g. "COM3:38400,n,8,1"; cut to fit n bytes.
    void getSettingsAsString(char* buf, unsigned n) const;
    std::string settingsAsString() const;

    const SerialSettings& settings() const { return settings_; }
    void setSettings(const SerialSettings& settings) { settings_ = settings; }
    const std::string& name() const { return name_; }
    int handle() const { return fd_; }

private:
    int configure();
    int modemBits(int request, int bits);

    SerialSettings settings_;
    std::string name_;
    int fd_ = -1;
    int writeTimeoutMs_ = 5000; // 4 KiB at 9600 baud fits well inside
};

} // namespace orn
