/*
 * Writes text files meant to be followed as they grow. `open` takes the file, `write` and
 * `writeOrStop` push each piece to disk through `put`, and `close` ends it.
 */
#include "SimLineFile.h"

#include "AtomicFile.h"
#include "SimHost.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool SimLineFile::open(const std::string& path, std::string& error) {
    // Lines go to the file itself as they come (it is read while it grows),
    // but only a regular file that may be written is taken.
    std::string reason;
    // Only a descriptor from `orn::openOutputStream` is wrapped in a stream. A negative result
    // leaves `reason` as that call set it.
    const int fd = orn::openOutputStream(path, reason);
    std::unique_ptr<FILE, Closer> f(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
    if (!f) {
        if (fd >= 0) {
            // Here the stream could not be made over a valid descriptor, so the descriptor is
            // closed by hand; no stream owns it yet.
            reason = std::strerror(errno);
            ::close(fd);
        }
        error = std::string("Cannot open ") + what_ + " " + path + ": " + reason;
        return false;
    }
    file_ = std::move(f);
    path_ = path;
    return true;
}

bool SimLineFile::put(const std::string& text) {
    // Cleared so the message that `write` or `writeOrStop` builds reflects this attempt. After
    // `writeOrStop` has reset `file_`, every call fails here.
    errno = 0;
    return file_ && std::fputs(text.c_str(), file_.get()) >= 0 && std::fflush(file_.get()) == 0;
}

bool SimLineFile::write(const std::string& text, std::string& error) {
    if (put(text))
        return true;
    error = std::string("Cannot write ") + what_ + " " + path_ + ": " + std::strerror(errno);
    return false;
}

bool SimLineFile::writeOrStop(const std::string& text) {
    if (put(text))
        return true;
    std::string msg =
        std::string(title_) + " to " + path_ + " stopped: cannot write: " + std::strerror(errno);
    file_.reset();
    std::fprintf(stderr, "%s\n", msg.c_str());
    sim_log_write(msg + "\n");
    return false;
}

bool SimLineFile::close(std::string& error) {
    if (!file_)
        return true;
    // Released first, so the member is empty even when flushing or closing fails, and the deleter
    // cannot close the stream a second time.
    FILE* f = file_.release();
    errno = 0;
    bool ok = std::fflush(f) == 0;
    int err = errno;
    // A flush error is reported before a close error.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        error = std::string("Cannot complete ") + what_ + " " + path_ + ": " + std::strerror(err);
    return ok;
}
