/*
 * Drives a Linux serial device through termios and modem-line ioctls. open copies the settings,
 * opens and locks the device, then configure applies them. Any failure after the descriptor exists
 * goes through close, which releases exclusive mode and the descriptor. setBaudRate, sendBreak and
 * the line-state methods act on the open descriptor and return -1 while closed. read and write run
 * on a non-blocking descriptor, using poll to detect hang-up and to bound how long a write waits.
 */
#include "SerialPort.h"

#include "ChannelNames.h"
#include "StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace orn {

namespace {

const int kBreakUnitMs = 250;
const unsigned kMaxNameLength = 1023;

// A linear lookup of the termios speed constant. A rate not in the table, such as 14400, makes
// configure and setBaudRate fail.
bool speedFor(int baud, speed_t* speed) {
    static const struct {
        int baud;
        speed_t speed;
    } kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},         {134, B134},
        {150, B150},       {200, B200},       {300, B300},         {600, B600},
        {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
        {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            *speed = entry.speed;
            return true;
        }
    }
    return false;
}

int modemLines(int state) {
    // Translates the DTR and RTS bits of SerialLineState into TIOCM bits; input-line bits are
    // ignored here.
    return ((state & kLineDtr) != 0 ? TIOCM_DTR : 0) | ((state & kLineRts) != 0 ? TIOCM_RTS : 0);
}

// The slave side of a Unix98 pseudo-terminal (character majors 136 to 143).
bool isPseudoTerminal(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return false;
    }
    unsigned int group = major(info.st_rdev);
    return group >= 136 && group <= 143;
}

bool readUint8(int value, uint8_t* out) {
    // Guards the narrowing to the uint8_t fields of SerialSettings, so 300 or -1 data bits are
    // refused instead of wrapping.
    if (value < 0 || value > 255) {
        return false;
    }
    *out = static_cast<uint8_t>(value);
    return true;
}

} // namespace

SerialPort::~SerialPort() {
    close();
}

int SerialPort::open(const char* name, const void* settings) {
    if (settings != nullptr) {
        // The settings are copied before anything else, so they are kept even when the open then
        // fails. Exactly the 12-byte record is read.
        std::memcpy(&settings_, settings, sizeof settings_);
    }
    close();
    if (name == nullptr) {
        return -1;
    }
    std::string path = serialDevicePath(name);
    // The descriptor is non-blocking, which read and write rely on: they see EAGAIN instead of
    // waiting.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // Not shared: a second SerialPort on the same device is refused. Root passes
    // TIOCEXCL, so the lock is what holds among our own processes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    // The stored name is cut to 1023 characters.
    name_.assign(name, std::min<size_t>(std::strlen(name), kMaxNameLength));
    int result = configure();
    if (result != 0) {
        close();
    }
    return result;
}

int SerialPort::open(const char* name, const char* dcs) {
    int baud = 0;
    char parity = 0;
    int dataBits = 0;
    int stopBits = 0;
    // Fewer than four scanned fields, as in "38400,n,8", count as a malformed text.
    if (scanSerialDcs(dcs, &baud, &parity, &dataBits, &stopBits) < 4) {
        return -10;
    }
    SerialSettings settings;
    if (!readUint8(dataBits, &settings.dataBits) || !readUint8(stopBits, &settings.stopBits)) {
        return -10;
    }
    settings.baudRate = baud;
    // Parity letters other than E or O in either case, including N, give 0, none.
    settings.parity = (parity == 'E' || parity == 'e')   ? 2
                      : (parity == 'O' || parity == 'o') ? 1
                                                         : 0;
    settings.rtsCts = 0;
    settings.xonXoff = 0;
    return open(name, settings);
}

int SerialPort::configure() {
    termios t{};
    speed_t speed = B0;
    // tcgetattr fails on a descriptor that is not a terminal, which is how a non-serial path ends
    // as -2. The speed is checked before the data bits.
    if (::tcgetattr(fd_, &t) != 0 || !speedFor(settings_.baudRate, &speed)) {
        return -2;
    }
    tcflag_t size = 0;
    switch (settings_.dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return -2;
    }
    // Binary: no line editing, echo, signals or character translation.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // A pseudo-terminal carries whole bytes: its driver forces 8 bits without
    // parity, and the C library calls any other request a failure.
    const bool pseudoTerminal = isPseudoTerminal(fd_);
    // CREAD enables the receiver and CLOCAL ignores the modem control lines, so the port works
    // without a carrier signal.
    t.c_cflag |= (pseudoTerminal ? CS8 : size) | CREAD | CLOCAL;
    if (!pseudoTerminal && settings_.parity == 1) {
        t.c_cflag |= PARENB | PARODD;
    } else if (!pseudoTerminal && settings_.parity == 2) {
        t.c_cflag |= PARENB;
    }
    // Any stop-bit count other than 2 gives one stop bit.
    if (settings_.stopBits == 2) {
        t.c_cflag |= CSTOPB;
    }
    if (settings_.rtsCts != 0) {
        t.c_cflag |= CRTSCTS;
    }
    if (settings_.xonXoff != 0) {
        t.c_iflag |= IXON | IXOFF;
    }
    // XON and XOFF become the flow-control characters, used only when the software handshake is
    // on.
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    // A read returns at once with whatever is buffered.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &t) != 0) {
        return -2;
    }
    // DTR on, and RTS on unless the handshake drives it. Pseudo-terminals have no
    // modem lines, so a refusal here is no failure.
    int lines = TIOCM_DTR | (settings_.rtsCts != 0 ? 0 : TIOCM_RTS);
    ::ioctl(fd_, TIOCMBIS, &lines);
    return 0;
}

int SerialPort::close() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    return 0;
}

int SerialPort::read(char* buf, unsigned len) {
    if (fd_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    ssize_t n = ::read(fd_, buf, std::min<unsigned>(len, INT_MAX));
    if (n > 0) {
        return static_cast<int>(n);
    }
    // EAGAIN, EWOULDBLOCK and EINTR mean nothing is buffered now, not an error. They go on to the
    // hang-up check, as does a read of 0.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return -1;
    }
    // A device that hung up (the far end of a pseudo-terminal closed) reads as
    // empty for ever; report it so the caller can close.
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes this a check, not a wait.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return -1;
    }
    return 0;
}

int SerialPort::write(const char* buf, unsigned len) {
    if (fd_ < 0 || (buf == nullptr && len != 0)) {
        return -1;
    }
    len = std::min<unsigned>(len, INT_MAX);
    unsigned done = 0;
    while (done < len) {
        // Each pass writes what remains; a partial write advances done and loops.
        ssize_t n = ::write(fd_, buf + done, len - done);
        if (n > 0) {
            done += static_cast<unsigned>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // An error after some bytes went out reports those bytes, so the caller still sees the
            // progress.
            return done > 0 ? static_cast<int>(done) : -1;
        }
        pollfd p{fd_, POLLOUT, 0};
        // The timeout restarts after every stall, so it bounds time without progress rather than
        // the whole call. With 5000 ms, a peer that stops reading ends the call after 5 s with the
        // count written so far.
        int ready = ::poll(&p, 1, writeTimeoutMs_);
        if (ready <= 0 || (p.revents & POLLOUT) == 0) {
            break; // stalled or gone: report what went out
        }
    }
    return static_cast<int>(done);
}

int SerialPort::setBaudRate(int baud) {
    termios t{};
    speed_t speed = B0;
    if (fd_ < 0 || !speedFor(baud, &speed) || ::tcgetattr(fd_, &t) != 0 ||
        ::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
        ::tcsetattr(fd_, TCSANOW, &t) != 0) {
        return -1;
    }
    // settings_ changes only once the device has accepted the rate.
    settings_.baudRate = baud;
    return 0;
}

int SerialPort::sendBreak(int n) {
    if (fd_ < 0 || ::ioctl(fd_, TIOCSBRK) != 0) {
        return -1;
    }
    // This sleep blocks the calling thread: sendBreak(0) holds the break for 250 ms, sendBreak(3)
    // for 750 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(n, 1) * kBreakUnitMs));
    return ::ioctl(fd_, TIOCCBRK) == 0 ? 0 : -1;
}

int SerialPort::modemBits(int request, int bits) {
    if (fd_ < 0 || ::ioctl(fd_, request, &bits) != 0) {
        return -1;
    }
    return 0;
}

int SerialPort::setLineState(int state) {
    return modemBits(TIOCMBIS, modemLines(state));
}

int SerialPort::clrLineState(int state) {
    return modemBits(TIOCMBIC, modemLines(state));
}

int SerialPort::changeLineState(int state) {
    int bits = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) {
        return -1;
    }
    // A read-modify-write: only DTR and RTS are replaced and the other TIOCM bits are kept as
    // read. State 2 (DTR) raises DTR and drops RTS.
    bits = (bits & ~(TIOCM_DTR | TIOCM_RTS)) | modemLines(state);
    return modemBits(TIOCMSET, bits);
}

int SerialPort::getLineState() {
    int bits = 0;
    if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &bits) != 0) {
        return -1;
    }
    // Maps each input line's TIOCM bit to its SerialLineState bit; DTR and RTS are not reported.
    return ((bits & TIOCM_CTS) != 0 ? kLineCts : 0) | ((bits & TIOCM_CAR) != 0 ? kLineDcd : 0) |
           ((bits & TIOCM_RNG) != 0 ? kLineRi : 0) | ((bits & TIOCM_DSR) != 0 ? kLineDsr : 0);
}

std::string SerialPort::settingsAsString() const {
    static const char kParityLetters[] = "noems";
    // Index 0 to 4 selects a letter from "noems", so 1 gives 'o' and 2 gives 'e'; anything else
    // prints '?'.
    char parity =
        (settings_.parity >= 0 && settings_.parity <= 4) ? kParityLetters[settings_.parity] : '?';
    return format("%s:%i,%c,%i,%i", name_.c_str(), settings_.baudRate, parity, settings_.dataBits,
                  settings_.stopBits);
}

void SerialPort::getSettingsAsString(char* buf, unsigned n) const {
    if (buf == nullptr || n == 0) {
        return;
    }
    // snprintf cuts the text to n-1 characters and always ends it with a NUL.
    std::snprintf(buf, n, "%s", settingsAsString().c_str());
}

} // namespace orn
