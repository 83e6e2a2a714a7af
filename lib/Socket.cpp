#include "Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orn {

namespace {

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Protocol frames are a few bytes each way; do not let them wait for more.
void sendSmallPacketsAtOnce(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace

void limitReceiveQueue(int fd) {
    // Linux doubles the value for its bookkeeping, so the queue reads back as
    // kReceiveQueueBytes and holds about half of it in data.
    int size = kReceiveQueueBytes / 2;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

namespace {

bool waitForConnect(int fd, int timeoutMs) {
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

Socket::~Socket() {
    close();
}

int Socket::open(const ipaddress& address, unsigned short port) {
    stored_.address = address;
    stored_.port = port;
    return connectStored();
}

int Socket::open(const char* /*name*/, const void* address) {
    if (address != nullptr) {
        std::memcpy(&stored_, address, sizeof stored_);
    }
    return connectStored();
}

int Socket::connectStored() {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    limitReceiveQueue(fd); // before the connect, which announces the window
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(stored_.port);
    std::memcpy(&peer.sin_addr, stored_.address.bytes, 4);
    // Connect without blocking, then wait a bounded time: the simulation runs on
    // this thread and must not hang for minutes on an address nobody answers.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        (errno != EINPROGRESS || !waitForConnect(fd, connectTimeoutMs_))) {
        ::close(fd);
        return -2;
    }
    sendSmallPacketsAtOnce(fd);
    fd_ = fd;
    return fd_;
}

int Socket::openExisting(unsigned handle) {
    if (handle > static_cast<unsigned>(INT_MAX)) {
        return -1;
    }
    int fd = static_cast<int>(handle);
    if (fd == fd_) {
        return fd_;
    }
    close();
    if (!setNonBlocking(fd)) {
        return -1;
    }
    sendSmallPacketsAtOnce(fd);
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        peer.sin_family == AF_INET) {
        std::memcpy(stored_.address.bytes, &peer.sin_addr, 4);
        stored_.port = ntohs(peer.sin_port);
    }
    fd_ = fd;
    return fd_;
}

int Socket::close() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    return 0;
}

int Socket::read(char* buf, unsigned len) {
    if (fd_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    ssize_t n = ::recv(fd_, buf, std::min<unsigned>(len, INT_MAX), 0);
    if (n > 0) {
        return static_cast<int>(n);
    }
    if (n == 0) {
        return -1; // orderly close by the peer
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int Socket::write(const char* buf, unsigned len) {
    if (fd_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    const ssize_t n = ::send(fd_, buf, std::min<unsigned>(len, INT_MAX), MSG_NOSIGNAL);
    if (n >= 0) {
        return static_cast<int>(n);
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

} // namespace orn
