// The far ends that channel tests talk to: a plain loopback server on a free port,
// and polling reads, since every channel under test reads without blocking.
#pragma once

#include "Channel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace channel_peer {

const int kWaitMs = 2000;

inline int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

// Listens on 127.0.0.1 at a port the system picks; accepts on request.
class LoopbackServer {
public:
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof local;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
            port_ = ntohs(local.sin_port);
        }
    }
    ~LoopbackServer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const { return port_; }
    // The accepted connection's handle, or -1 when no client came in time.
    int accept(int timeoutMs = kWaitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) {
            return -1;
        }
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    unsigned short port_ = 0;
};

// Writes to `fd` as fast as the connection takes it for `ms` milliseconds
// (pausing whenever its own queue holds `own_queue` bytes), calling `between`
// after each try; what the far end has taken (written minus the unsent
// bytes still in this side's queue).
template <typename Between> inline long floodFd(int fd, int ms, long own_queue, Between between) {
    const std::string junk(1000, 'x');
    long written = 0;
    int queued = 0;
    const auto start = std::chrono::steady_clock::now();
    while (elapsedMs(start) < ms) {
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued < own_queue) {
            const ssize_t n = ::send(fd, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            written += n > 0 ? n : 0;
        }
        between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::ioctl(fd, SIOCOUTQ, &queued);
    return written - queued;
}

// A client connection to 127.0.0.1:port; -1 when refused.
inline int connectLoopback(unsigned short port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Reads from a handle until `want` bytes, end of stream, or the time is up.
inline std::string readFd(int fd, size_t want, int timeoutMs = kWaitMs) {
    std::string got;
    auto start = std::chrono::steady_clock::now();
    while (got.size() < want && elapsedMs(start) < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) != 1) {
            continue;
        }
        char buf[256];
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0) {
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

inline bool writeFd(int fd, const std::string& data) {
    return ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// Polls a channel until `want` bytes, a negative result, or the time is up.
template <typename Reader>
std::string readChannel(Reader& channel, size_t want, int timeoutMs = kWaitMs) {
    std::string got;
    auto start = std::chrono::steady_clock::now();
    while (got.size() < want && elapsedMs(start) < timeoutMs) {
        char buf[256];
        int n = channel.read(buf, static_cast<unsigned>(std::min(sizeof buf, want - got.size())));
        if (n < 0) {
            break;
        }
        if (n == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// Polls a channel until its read gives a negative result; false if it never does.
template <typename Reader> bool readsClosed(Reader& channel, int timeoutMs = kWaitMs) {
    auto start = std::chrono::steady_clock::now();
    while (elapsedMs(start) < timeoutMs) {
        char buf[64];
        if (channel.read(buf, sizeof buf) < 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Closes a handle at the end of a scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace channel_peer
