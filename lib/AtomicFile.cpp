/*
 * Decides where an output file lands and writes it, either through a temporary file renamed into
 * place or by opening the file itself. resolveOutputFile follows symbolic links with lstat and
 * readlink until it reaches a regular file or a missing name, and reports the target, whether it
 * exists and which permission bits to use. writeFileAtomically and openOutputStream both call it
 * first. The atomic writer creates a file with mkostemp in the target's directory, writes it, sets
 * its mode, optionally fsyncs it and renames it over the target; with Durable it also syncs the
 * directory. The anonymous helpers split paths, read the umask and build the temporary name.
 */
#include "AtomicFile.h"

#include "RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orn {

namespace {

// Links are followed at most this often, as the kernel does.
constexpr int kMaxLinkHops = 40;

// write may accept fewer bytes than asked, so the loop advances until all are out. EINTR is
// retried; on any other error it returns false and leaves errno set, which writeFileAtomically
// then reads.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// "a/b" gives "a", "/x" gives "/" and "x" gives ".".
std::string DirName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The umask can only be read by setting it, so it is set to 0 and then put back. A mask of 022
// gives 0644.
unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// A hidden name beside the target, unique by mkstemp, short enough for the
// file system even when the target's own name is at its limit.
std::string TemporaryPattern(const std::string& target) {
    const std::string dir = DirName(target);
    long nameMax = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0 || nameMax > NAME_MAX)
        nameMax = NAME_MAX;
    const std::string suffix = ".XXXXXX";
    // With a limit of 255: room = 255 - 1 - 7 = 247, so the dot, at most 247 name characters and
    // ".XXXXXX" add up to exactly 255.
    const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - suffix.size();
    // Everything up to and including the last slash, or empty when there is none.
    std::string prefix = target.substr(0, target.size() - BaseName(target).size());
    return prefix + "." + BaseName(target).substr(0, room) + suffix;
}

void SyncDirectory(const std::string& target) {
    const int fd = ::open(DirName(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file already has its name; a file system that cannot sync a
    // directory (EINVAL) has nothing more to do.
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool resolveOutputFile(const std::string& path, std::string& target, bool& exists, unsigned& mode,
                       std::string& error) {
    if (path.empty()) {
        error = "no file name";
        return false;
    }
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = std::strerror(errno);
                return false;
            }
            // A new file (or one whose directory is missing: the creation says so).
            target = current;
            exists = false;
            mode = NewFileMode();
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (hops == kMaxLinkHops) {
                error = std::strerror(ELOOP);
                return false;
            }
            char link[PATH_MAX];
            const ssize_t n = ::readlink(current.c_str(), link, sizeof link);
            // A result that fills the whole buffer may have been cut off, so it is refused as too
            // long.
            if (n < 0 || static_cast<std::size_t>(n) >= sizeof link) {
                error = std::strerror(n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            const std::string to(link, static_cast<std::size_t>(n));
            // A relative link is resolved against the directory of the link itself: "/a/b"
            // pointing to "c" continues at "/a/c".
            current = to[0] == '/' ? to : DirName(current) + "/" + to;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "not a regular file";
            return false;
        }
        // Root passes every permission check, so the bits themselves decide.
        if ((st.st_mode & 0222) == 0 || ::access(current.c_str(), W_OK) != 0) {
            error = "read-only file";
            return false;
        }
        target = current;
        exists = true;
        // Only the rwx bits for user, group and other are kept.
        mode = st.st_mode & 0777;
        return true;
    }
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string& error, FileSync sync) {
    std::string target;
    bool exists = false;
    unsigned mode = 0;
    if (!resolveOutputFile(path, target, exists, mode, error))
        return false;
    std::string temporary = TemporaryPattern(target);
    // mkostemp replaces the XXXXXX in place, so `temporary` then holds the real name used by
    // rename and unlink.
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Short-circuit order: fchmod runs only after a complete write, and Cached skips fsync.
    bool ok = WriteAll(fd, static_cast<const char*>(data), size) &&
              ::fchmod(fd, static_cast<mode_t>(mode)) == 0 &&
              (sync == FileSync::Cached || ::fsync(fd) == 0);
    // errno is captured now because the close below may overwrite it.
    int err = ok ? 0 : errno;
    // A close failure is reported only when nothing failed before, so the first error wins.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // The temporary file lies in the target's directory, so rename replaces the target in a single
    // step.
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        error = std::strerror(err);
        return false;
    }
    // Syncing the directory after the rename is what makes the new name itself durable.
    if (sync == FileSync::Durable)
        SyncDirectory(target);
    return true;
}

int openOutputStream(const std::string& path, std::string& error) {
    std::string target;
    bool exists = false;
    unsigned mode = 0;
    if (!resolveOutputFile(path, target, exists, mode, error))
        return -1;
    // Checked again on the descriptor: a pipe put there meanwhile must not hang the open.
    const int fd = openRegularFile(target, error, O_WRONLY | O_CREAT);
    if (fd < 0)
        return -1;
    // The file is opened with O_CREAT but without O_TRUNC, so emptying it happens only once the
    // checked descriptor is open.
    if (::ftruncate(fd, 0) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string cannotWrite(const std::string& path, const std::string& reason) {
    return "Cannot write " + path + ": " + reason;
}

} // namespace orn
