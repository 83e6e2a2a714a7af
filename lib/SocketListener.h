#pragma once

#include "Channel.h"
#include "Socket.h"

#include <functional>
#include <string>
#include <utility>

namespace orn {

// A TCP server on the loopback address that serves one client at a time, so that
// PC software can connect to the simulation instead of the other way round.
// A client that connects while another is served is closed at once (a waiting
// client would see its requests go unanswered without knowing why); when the
// client leaves, the next one to connect is taken.
//
// Without a client the channel behaves like a serial line with no cable: reads
// give 0 and written bytes are dropped (write still reports them as taken).
//
// open results: 0 listening; -1 a name other than "listen:PORT"; -2 the port
// cannot be had (taken by another program, say).
class SocketListener : public Channel {
public:
    enum class ClientEvent { kTaken, kTurnedAway };
    // Told of every client taken or turned away, with its address "a.b.c.d:port".
    using ClientHandler = std::function<void(ClientEvent, const std::string& peer)>;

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

    // Takes a waiting client if none is served and turns away any others;
    // true when one is served.
    bool acceptClient();
    bool hasClient() const { return client_.isOpen(); }
    // The served client's socket; -1 without one.
    int clientHandle() const { return client_.handle(); }
    unsigned short port() const { return port_; }
    void setClientHandler(ClientHandler handler) { onClient_ = std::move(handler); }

private:
    // The served client has closed its side (a program that reconnects at once).
    bool clientHasLeft() const;

    int listener_ = -1;
    unsigned short port_ = 0;
    Socket client_;
    ClientHandler onClient_;
};

} // namespace orn
