/*
 * Creates and runs a pseudo-terminal pair, optionally named by a symbolic link. open turns a
 * channel name into a link path and hands it to openLinked. openLinked builds the pair, stores its
 * descriptors only once every step has succeeded, then calls makeLink. close undoes all of it and
 * is called first by openLinked and by the destructor, so a reopen releases the previous pair.
 * read and write move bytes through the non-blocking master.
 */
#include "PseudoTerminal.h"

#include "ChannelNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace orn {

PseudoTerminal::~PseudoTerminal() {
    close();
}

namespace {

// What the symbolic link at `path` points to; empty when it is not a link.
std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    // readlink writes no terminating NUL, so the length it returns is used instead, and one byte
    // of the buffer is held back.
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// A link into /dev/pts/ whose terminal is gone: what a killed run leaves behind.
bool isStalePtyLink(const std::string& path) {
    struct stat info;
    // stat follows the link, so ENOENT means the /dev/pts/ entry it points to no longer exists. A
    // link elsewhere, or a live one, is never treated as stale.
    return linkTarget(path).compare(0, 9, "/dev/pts/") == 0 && ::stat(path.c_str(), &info) != 0 &&
           errno == ENOENT;
}

} // namespace

int PseudoTerminal::open(const char* name, const void* /*settings*/) {
    std::string link;
    // A name that is not a pty link request gives no link rather than an error.
    if (!parsePseudoTerminalName(name, &link)) {
        link.clear();
    }
    return openLinked(link);
}

int PseudoTerminal::openLinked(const std::string& link) {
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
    // With VMIN and VTIME at zero, reads of the slave return at once.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    int flags = ::fcntl(master, F_GETFL);
    if (::tcsetattr(slave, TCSANOW, &t) != 0 || flags < 0 ||
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(slave);
        ::close(master);
        return -1;
    }
    // Members are set only here, after every step above succeeded. Each earlier failure path
    // closes just its local descriptors and leaves the object closed. makeLink needs slavePath_
    // set, and if it fails, close removes the whole pair.
    master_ = master;
    slave_ = slave;
    slavePath_ = path;
    if (!link.empty()) {
        int result = makeLink(link);
        if (result != 0) {
            close();
            return result;
        }
    }
    return 0;
}

int PseudoTerminal::makeLink(const std::string& link) {
    // symlink() never replaces what is there, so a file that appears meanwhile is safe.
    if (::symlink(slavePath_.c_str(), link.c_str()) == 0) {
        linkPath_ = link;
        return 0;
    }
    if (errno != EEXIST) {
        return kLinkFailed;
    }
    // Only a stale link is removed and retried. A second EEXIST means another file appeared in
    // between, which is reported as taken.
    if (!isStalePtyLink(link) || ::unlink(link.c_str()) != 0) {
        return kLinkPathTaken;
    }
    if (::symlink(slavePath_.c_str(), link.c_str()) != 0) {
        return errno == EEXIST ? kLinkPathTaken : kLinkFailed;
    }
    linkPath_ = link;
    return 0;
}

int PseudoTerminal::close() {
    // Only while it still names our terminal: someone may have put another file there.
    if (!linkPath_.empty() && linkTarget(linkPath_) == slavePath_) {
        ::unlink(linkPath_.c_str());
    }
    linkPath_.clear();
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
    // Lengths are clamped to INT_MAX so the count returned always fits an int.
    ssize_t n = ::read(master_, buf, std::min<unsigned>(len, INT_MAX));
    if (n >= 0) {
        return static_cast<int>(n);
    }
    // EAGAIN comes from the non-blocking master when nothing is waiting (read) or the queue is
    // full (write). Both cases are reported as 0, not as errors.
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
