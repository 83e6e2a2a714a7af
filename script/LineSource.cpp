/*
 * Supplies script lines one at a time from two kinds of source. FileLineSource reads a whole
 * regular file up front, splits it into lines and hands them out by index. FdLineSource reads a
 * descriptor such as a terminal or pipe as data arrives and keeps unfinished text in buffer_. Both
 * remove one carriage return before each line end and cut lines at kLineSourceMaxLine bytes.
 */
#include "LineSource.h"

#include "RegularFile.h"
#include "SimSignals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

bool FileLineSource::load(const std::string& path, std::string& error) {
    std::string text;
    std::string reason;
    switch (orn::readRegularFile(path, kLineSourceMaxScript, text, reason)) {
    case orn::ReadResult::Ok:
        break;
    case orn::ReadResult::NotRegular:
        error = "Cannot open script " + path + ": " + reason;
        return false;
    case orn::ReadResult::TooLarge:
        error = "Script " + path + " is larger than " + std::to_string(kLineSourceMaxScript >> 20) +
                " MiB";
        return false;
    case orn::ReadResult::ReadFailed:
        error = "Read error in script " + path;
        return false;
    default:
        error = "Cannot open script " + path;
        return false;
    }
    path_ = path;
    std::string line;
    // pending is true while text follows the last newline, so a final line without one is kept and
    // a text that ends in a newline gets no extra empty line; "a\r\nb" gives "a" and "b".
    bool pending = false;
    for (char c : text) {
        pending = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back(line);
            line.clear();
            pending = false;
        } else if (line.size() < kLineSourceMaxLine) {
            line.push_back(c);
        }
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(line);
    }
    return true;
}

bool FileLineSource::next(std::string& line, int) {
    if (atEnd())
        return false;
    line = lines_[pos_++];
    return true;
}

std::string FileLineSource::where() const {
    // pos_ counts the lines handed out, so this gives the 1-based number of the line returned
    // last.
    return path_ + ":" + std::to_string(pos_);
}

FdLineSource::FdLineSource(int fd, std::string name)
    : fd_(fd), terminal_(::isatty(fd) == 1), name_(std::move(name)) {}

std::string FileLineSource::directory() const {
    size_t slash = path_.rfind('/');
    // "scripts/run.txt" gives "scripts/"; a path with no slash gives an empty string.
    return slash == std::string::npos ? "" : path_.substr(0, slash + 1);
}

bool FdLineSource::takeLine(std::string& line) {
    size_t nl = buffer_.find('\n');
    if (nl == std::string::npos && buffer_.size() >= kLineSourceMaxLine) {
        // An endless line: hand on what fits and drop the rest up to its end.
        line = buffer_.substr(0, kLineSourceMaxLine);
        buffer_.clear();
        // Makes next discard incoming bytes up to the next newline, which is the rest of the
        // overlong line.
        skipping_ = true;
        line_no_++;
        return true;
    }
    if (nl == std::string::npos) {
        // Text without a newline is held back until the input ends, and is then given as the last
        // line.
        if (!eof_ || buffer_.empty())
            return false;
        nl = buffer_.size(); // last line without its end
    }
    line = buffer_.substr(0, nl);
    buffer_.erase(0, nl < buffer_.size() ? nl + 1 : nl);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    line_no_++;
    return true;
}

namespace {
constexpr int kSignalSliceMs = 200;
} // namespace

bool FdLineSource::next(std::string& line, int wait_ms) {
    for (;;) {
        if (takeLine(line))
            return true;
        if (eof_)
            return false;
        // A signal that ends the run must not wait for the next typed line:
        // endless waits are taken in slices, and each slice looks.
        if (sim_signal_pending())
            return false;
        pollfd p{fd_, POLLIN, 0};
        // A negative wait_ms never ends the wait; it polls in 200 ms slices, and a timeout loops.
        int r = ::poll(&p, 1, wait_ms < 0 ? kSignalSliceMs : wait_ms);
        if ((r < 0 && errno == EINTR) || (r == 0 && wait_ms < 0))
            continue;
        if (r <= 0)
            return false;
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        // Any other read error, or a read of zero bytes, ends the input for good.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        size_t from = 0;
        if (n > 0 && skipping_) {
            const char* nl = static_cast<const char*>(std::memchr(buf, '\n', (size_t)n));
            from = nl ? (size_t)(nl - buf) + 1 : (size_t)n;
            skipping_ = nl == nullptr;
        }
        if (n <= 0)
            eof_ = true;
        else
            buffer_.append(buf + from, (size_t)n - from);
        // With wait_ms 0, one read is made, and false is returned if it did not complete a line.
        if (wait_ms == 0 && !eof_ && buffer_.find('\n') == std::string::npos &&
            buffer_.size() < kLineSourceMaxLine)
            return false;
    }
}
