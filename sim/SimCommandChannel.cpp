#include "SimCommandChannel.h"

#include "sim_hooks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SimCommandChannel sim_cmd_channel;

SimCommandChannel::~SimCommandChannel() {
    close();
}

bool SimCommandChannel::open(const char* host, int port) {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    if (::inet_pton(AF_INET, host, &addr.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SimCommandChannel::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string SimCommandChannel::readSome(size_t max) {
    std::string out;
    if (fd_ < 0)
        return out;
    out.resize(max);
    ssize_t n = ::recv(fd_, &out[0], max, MSG_DONTWAIT);
    if (n > 0) {
        out.resize((size_t)n);
        return out;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        close(); // peer went away
    out.clear();
    return out;
}

void SimHandleCommandChannel() {
    static std::string line;
    if (!sim_cmd_channel.isOpen())
        return;
    for (char c : sim_cmd_channel.readSome(100)) {
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        sim_log("%s\n", line.c_str());
        if (line == "hello")
            sim_log("Detected command: hello\n");
        line.clear();
    }
}
