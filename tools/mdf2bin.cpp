// mdf2bin: compiles a sensor memory description (.mdf) into the byte image
// the sensor's memory holds, or shows what the description is.

#include "Exception.h"
#include "MdfBase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: mdf2bin IN.mdf OUT.bin   compile a memory description into an image\n"
                      "       mdf2bin --info IN.mdf    show sensor type, MK number and ranges\n"
                      "       mdf2bin --help           show this text\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "mdf2bin: %s\n", message.c_str());
    return 1;
}

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes to a temporary file beside the target and renames it into place, so
// the target is either the whole new image or untouched.
int writeImage(const std::string& path, const orn::MdfMemory& image) {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        return fail("cannot write " + path + ": " + std::strerror(errno));
    }
    bool ok = writeAll(fd, image.data(), static_cast<std::size_t>(image.size()));
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail("cannot write " + path + ": " + std::strerror(error));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool info = first == "--info";
    if (argc != 3 || (!info && !first.empty() && first[0] == '-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* input = info ? argv[2] : argv[1];
    orn::MdfBase mdf;
    try {
        mdf.readMdfFromFile(input);
    } catch (const orn::Exception& e) {
        return fail(e.message());
    }
    if (info) {
        mdf.dumpInfo(stdout);
        return 0;
    }
    return writeImage(argv[2], mdf.memory());
}
