/*
 * Opens only regular files, refusing pipes and devices without blocking on them, and reads whole
 * files under a size limit. Open does the check for both entry points. Through notRegular it
 * reports whether a refusal came from the file type or from open itself.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orn {

namespace {

constexpr const char* kNotRegular = "not a regular file";

int Open(const std::string& path, int flags, std::string& error, bool& notRegular) {
    notRegular = false;
    // Without blocking, so that opening a pipe returns at once; checked on the
    // open descriptor, so nothing can be swapped in between.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st;
    int status = 0;
    // A failing fstat is also reported as "not a regular file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = kNotRegular;
        notRegular = true;
    } else if ((status = ::fcntl(fd, F_GETFL)) < 0 ||
               ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace

int openRegularFile(const std::string& path, std::string& error, int flags) {
    bool notRegular = false;
    return Open(path, flags, error, notRegular);
}

ReadResult readRegularFile(const std::string& path, std::size_t max, std::string& content,
                           std::string& error) {
    bool notRegular = false;
    const int fd = Open(path, O_RDONLY, error, notRegular);
    if (fd < 0)
        return notRegular ? ReadResult::NotRegular : ReadResult::CannotOpen;
    std::string text;
    char buffer[4096];
    ReadResult result = ReadResult::Ok;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            result = ReadResult::ReadFailed;
            break;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is still held to the limit.
        if (text.size() + static_cast<std::size_t>(n) > max) {
            error = "file too large";
            result = ReadResult::TooLarge;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // On any failure content is left as it was; it is replaced only by a complete read.
    if (result == ReadResult::Ok)
        content.swap(text);
    return result;
}

} // namespace orn
