#pragma once

namespace orn {

// A byte stream to a peer: a serial port, a TCP connection, a pseudo-terminal.
// Reads never block, so the simulation can poll them from its single thread.
// Results are numbers; negative means failure, and nothing throws.
class Channel {
public:
    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    virtual ~Channel() = default;

    virtual const char* className() const { return "Channel"; }
    virtual int close() = 0;
    // Requests particular to a device; -1 when the channel knows none.
    virtual int ioctl(int /*request*/, void* /*arg*/) { return -1; }
    virtual bool isOpen() const = 0;
    // `settings` points to the record of the concrete kind (see each kind), or is null.
    virtual int open(const char* name, const void* settings) = 0;
    virtual int read(char* buf, unsigned len) = 0;
    virtual int write(const char* buf, unsigned len) = 0;
};

} // namespace orn
