#pragma once

#include "Channel.h"
#include "IpAddress.h"

namespace orn {

// What a connection takes in before the peer has to wait, as a serial port's
// driver queue: a flooding peer is slowed down, not queued for minutes.
constexpr int kReceiveQueueBytes = 4096;
// Sets that bound on a socket (before connect or listen).
void limitReceiveQueue(int fd);

// A TCP client connection over IPv4 with non-blocking reads.
//
// open results: the socket handle (>= 0) when connected; -1 when no socket could
// be made; -2 when the connection failed (refused, unreachable, or no answer within
// the connect timeout).
class Socket : public Channel {
public:
    Socket() = default;
    ~Socket() override;

    const char* className() const override { return "Socket"; }

    int open(const ipaddress& address, unsigned short port);
    // The name is ignored; `address`, a SocketAddress record, replaces the stored
    // address and port unless it is null.
    int open(const char* name, const void* address) override;
    // Adopts a connected socket (from accept, say); the Socket then owns it.
    int openExisting(unsigned handle);

    int close() override;
    bool isOpen() const override { return fd_ >= 0; }
    // Bytes received; 0 when nothing is waiting; -1 when the peer has closed or on error.
    int read(char* buf, unsigned len) override;
    // Bytes taken; 0 while the peer's window is full; -1 when the peer has gone
    // (never a SIGPIPE) or on error.
    int write(const char* buf, unsigned len) override;

    // A connect that gets no answer (an address nobody holds) gives up after this.
    void setConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }
    const ipaddress& address() const { return stored_.address; }
    unsigned short port() const { return stored_.port; }
    int handle() const { return fd_; }

private:
    int connectStored();

    int fd_ = -1;
    SocketAddress stored_;
    int connectTimeoutMs_ = 5000;
};

} // namespace orn
