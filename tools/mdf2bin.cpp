// mdf2bin: compiles a sensor memory description (.mdf) into the byte image
// the sensor's memory holds, or shows what the description is.

#include "AtomicFile.h"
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

// Writes to a temporary file beside the target and renames it into place, so
// the target is either the whole new image or untouched.
int writeImage(const std::string& path, const orn::MdfMemory& image) {
    std::string error;
    if (!orn::writeFileAtomically(path, image.data(), static_cast<std::size_t>(image.size()),
                                  error))
        return fail("cannot write " + path + ": " + error);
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
