/*
 * Serves one loopback TCP client through the Channel interface, using a listening socket and one
 * adopted client Socket. Nothing waits on accept: read and write each call acceptClient first, so
 * newcomers are taken or turned away only while the channel is polled. A client that hangs up or
 * fails is closed by read or write, and a later poll takes the next one.
 */
#include "SocketListener.h"

#include "ChannelNames.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orn {

SocketListener::~SocketListener() {
    close();
}

// A bad name still closes what was open, so a failed open never leaves an earlier listener or
// client running.
int SocketListener::open(const char* name, const void* /*settings*/) {
    unsigned short port = 0;
    if (!parseListenName(name, &port)) {
        close();
        return -1;
    }
    return listen(port);
}

int SocketListener::listen(unsigned short port) {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -2;
    }
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    limitReceiveQueue(fd); // accepted clients inherit it
    // Loopback only: the instrument is reachable from this machine, never from the network.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    socklen_t size = sizeof local;
    // A backlog of one is enough because acceptClient drains the queue on each poll; getsockname
    // reports the port the kernel picked when 0 was asked for.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        ::close(fd);
        return -2;
    }
    listener_ = fd;
    port_ = ntohs(local.sin_port);
    return 0;
}

int SocketListener::close() {
    client_.close();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
    port_ = 0;
    return 0;
}

bool SocketListener::clientHasLeft() const {
    // A zero timeout only looks and never waits; POLLRDHUP reports a peer that shut down its
    // sending side even while unread data remain.
    pollfd p{client_.handle(), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool SocketListener::acceptClient() {
    if (listener_ < 0) {
        return false;
    }
    // The listener is non-blocking, so accept4 fails once the queue is empty, and one call handles
    // every pending connection.
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) {
            break;
        }
        char address[INET_ADDRSTRLEN] = "?";
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        std::string who = std::string(address) + ":" + std::to_string(ntohs(peer.sin_port));
        ClientEvent event = ClientEvent::kTaken;
        if (client_.isOpen() && clientHasLeft()) {
            client_.close(); // nobody is left to answer; make room for the newcomer
        }
        if (client_.isOpen()) {
            ::close(fd);
            event = ClientEvent::kTurnedAway;
        } else if (client_.openExisting(static_cast<unsigned>(fd)) < 0) {
            ::close(fd);
            // A socket that cannot be adopted is dropped without telling the handler.
            continue;
        }
        if (onClient_) {
            onClient_(event, who);
        }
    }
    return client_.isOpen();
}

int SocketListener::read(char* buf, unsigned len) {
    if (listener_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    if (!acceptClient()) {
        return 0;
    }
    int n = client_.read(buf, len);
    if (n < 0) {
        client_.close(); // gone; the next read takes the next client
        return 0;
    }
    return n;
}

int SocketListener::write(const char* buf, unsigned len) {
    if (listener_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    len = std::min<unsigned>(len, INT_MAX);
    if (!acceptClient()) {
        return static_cast<int>(len);
    }
    int n = client_.write(buf, len);
    if (n >= 0) {
        return n;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return 0; // the client is slow to read; try again later
    }
    // The client is dropped and every byte is reported as taken, as with no client, so the caller
    // does not retry into a dead connection.
    client_.close();
    return static_cast<int>(len);
}

} // namespace orn
