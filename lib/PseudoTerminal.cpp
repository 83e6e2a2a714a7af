#include "PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace orn {

PseudoTerminal::~PseudoTerminal() {
    close();
}

int PseudoTerminal::open(const char* /*name*/, const void* /*settings*/) {
    close();
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return -1;
    }
    char path[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, path, sizeof path) != 0) {
        ::close(master);
        return -1;
    }
    int slave = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || ::tcgetattr(slave, &t) != 0) {
        if (slave >= 0) {
            ::close(slave);
        }
        ::close(master);
        return -1;
    }
    ::cfmakeraw(&t);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    int flags = ::fcntl(master, F_GETFL);
    if (::tcsetattr(slave, TCSANOW, &t) != 0 || flags < 0 ||
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(slave);
        ::close(master);
        return -1;
    }
    master_ = master;
    slave_ = slave;
    slavePath_ = path;
    return 0;
}

int PseudoTerminal::close() {
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    slavePath_.clear();
    return 0;
}

int PseudoTerminal::read(char* buf, unsigned len) {
    if (master_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    ssize_t n = ::read(master_, buf, std::min<unsigned>(len, INT_MAX));
    if (n >= 0) {
        return static_cast<int>(n);
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

int PseudoTerminal::write(const char* buf, unsigned len) {
    if (master_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    ssize_t n = ::write(master_, buf, std::min<unsigned>(len, INT_MAX));
    if (n >= 0) {
        return static_cast<int>(n);
    }
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

} // namespace orn
