#pragma once

#include "Channel.h"
#include "Socket.h"

namespace orn {

// A TCP server on the loopback address that serves one client at a time, so that
// PC software can connect to the simulation instead of the other way round.
// A client that connects while another is served waits until that one leaves;
// when the client leaves, the next one is taken.
//
// Without a client the channel behaves like a serial line with no cable: reads
// give 0 and written bytes are dropped (write still reports them as taken).
//
// open results: 0 listening; -1 a name other than "listen:PORT"; -2 the port
// cannot be had (taken by another program, say).
class SocketListener : public Channel {
public:
    SocketListener() = default;
    ~SocketListener() override;

    const char* className() const override { return "SocketListener"; }

    int open(const char* name, const void* settings) override;
    // Port 0 takes any free port; port() tells which.
    int listen(unsigned short port);
    // Drops the client and stops listening.
    int close() override;
    bool isOpen() const override { return listener_ >= 0; }
    int read(char* buf, unsigned len) override;
    int write(const char* buf, unsigned len) override;

    // Takes a waiting client if none is served; true when one is served.
    bool acceptClient();
    bool hasClient() const { return client_.isOpen(); }
    unsigned short port() const { return port_; }

private:
    int listener_ = -1;
    unsigned short port_ = 0;
    Socket client_;
};

} // namespace orn
