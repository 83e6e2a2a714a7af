/*
 * Fills the device memory eep_int at power-on in a fixed order, so later steps overwrite earlier
 * ones. First comes the whole-memory image from EEPROMs/ or the built-in resource. Then each
 * sensor image the options name goes into its area, limited to 2048 bytes. Last come the gas table
 * overrides. LoadFromFile reads raw files and .mdf descriptions and writes both byte by byte
 * through Store at an offset; ReportImage turns its result codes into messages.
 * SimWriteGasTableOverride builds one 20-byte record with its check bytes and writes it at two
 * places.
 */
#include "SimEepLoader.h"

#include "Exception.h"
#include "RegularFile.h"
#include "MdfBase.h"
#include "SimI2C.h"
#include "SimOptions.h"
#include "crc.h"
#include "sim_hooks.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Built from data/eeprom by tools/mkeepimage.
extern const unsigned char k730_default_image[];
extern const unsigned k730_default_image_size;

namespace {

// SimFindResource searches this table by name; the default whole-memory image is its only entry.
const SimResource kResources[] = {
    {"eep_int_non_smart.bin", k730_default_image, k730_default_image_size},
};

const char kDefaultImagePath[] = "EEPROMs/eep_int_non_smart.bin";
const char kDefaultImageLogName[] = "EEP Int1";
const unsigned kSensorAreaSize = 2048;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool EndsWithMdf(const char* path) {
    size_t n = std::strlen(path);
    // Checking n > 3 keeps the suffix pointer inside the string. The match is case-sensitive, so a
    // name ending in ".MDF" is loaded as a raw file.
    return n > 3 && std::strcmp(path + n - 4, ".mdf") == 0;
}

void Store(ISimDma* target, const unsigned char* data, unsigned n, unsigned offset) {
    // Bytes beyond the end of the memory are refused one by one.
    for (unsigned i = 0; i < n; i++)
        target->setByte(offset + i, data[i]);
}

unsigned Limit(unsigned n, unsigned length) {
    // A length of 0 means no limit: Limit(3000, 2048) gives 2048, and Limit(3000, 0) gives 3000.
    return length != 0 && n > length ? length : n;
}

int LoadMdf(ISimDma* target, const char* path, unsigned offset, unsigned length) {
    try {
        orn::MdfBase mdf;
        mdf.readMdfFromFile(path);
        const orn::MdfMemory& image = mdf.memory();
        // Unlike a raw file, the description is not clipped to the room left after offset.
        Store(target, image.data(), Limit((unsigned)image.size(), length), offset);
        return 0;
    } catch (const orn::Exception& e) {
        std::fprintf(stderr, "Error converting mdf->bin: %s\n", e.message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error converting mdf->bin: %s\n", e.what());
    }
    return 1;
}

// Size of a regular file, -1 for anything else.
long long RegularFileSize(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? (long long)st.st_size : -1;
}

// An image the user named that cannot be used, or only in part, is reported
// on standard error and in the log; the memory keeps what it held.
void ReportImage(const char* what, const char* path, int result, unsigned area) {
    std::string message;
    if (result == -1)
        message = "not found, or not a regular file";
    else if (result == -2)
        message = "cannot be opened";
    else if (result == -3)
        message = "cannot be read completely";
    else if (result == 0 && !EndsWithMdf(path)) {
        long long size = RegularFileSize(path);
        if (size >= 0 && size < (long long)area)
            message = "only " + std::to_string(size) + " of " + std::to_string(area) +
                      " bytes; the rest keeps its earlier contents";
    }
    if (message.empty())
        return;
    std::fprintf(stderr, "%s image %s: %s\n", what, path, message.c_str());
    sim_log("%s image %s: %s\n", what, path, message.c_str());
}

} // namespace

const SimResource* SimFindResource(const char* name) {
    for (const SimResource& r : kResources) {
        if (std::strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

int LoadFromFile(ISimDma* target, const char* path, unsigned offset, unsigned length) {
    struct stat st;
    const bool found = ::stat(path, &st) == 0;
    // Only regular files: a device or pipe given as an image would block or never end.
    const bool regular = found && S_ISREG(st.st_mode);
    if (EndsWithMdf(path)) {
        // An .mdf path that exists but is not a regular file is refused before parsing; a missing
        // one goes on to LoadMdf, which reports the failure.
        if (found && !regular) {
            std::fprintf(stderr, "Error converting mdf->bin: Not a regular file: %s\n", path);
            return 1;
        }
        return LoadMdf(target, path, offset, length);
    }
    if (!regular)
        return -1;

    // Opened as what it was found to be: a pipe put there meanwhile is refused.
    std::string error;
    const int fd = orn::openRegularFile(path, error);
    std::unique_ptr<std::FILE, FileCloser> f(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
    if (!f) {
        if (fd >= 0)
            ::close(fd);
        return -2;
    }
    // Only what can land in the memory is read, however large the file.
    unsigned long long n = (unsigned long long)st.st_size;
    if (length != 0 && n > length)
        n = length;
    // room is 0 when offset is at or past the memory size, so nothing is read. With size 16384,
    // offset 12288 and length 2048, at most 2048 bytes are read.
    unsigned room = target->getSize() > offset ? target->getSize() - offset : 0;
    if (n > room)
        n = room;
    std::vector<unsigned char> data((size_t)n);
    // A short read returns -3 before Store runs, so a partly read file changes nothing; FileCloser
    // closes the stream on every return.
    if (n > 0 && std::fread(data.data(), 1, n, f.get()) != n)
        return -3;
    Store(target, data.data(), (unsigned)n, offset);
    return 0;
}

void SimWriteGasTableOverride(ISimDma* target, int k, int gas_type, int gas_unit, int lel) {
    // Entry k starts at 256 + 22·k (k = 2 gives 300), and its mirror lies 1024 bytes higher. The
    // 22-byte stride leaves the two bytes after each 20-byte record untouched.
    const unsigned b = 256 + 22 * (unsigned)k;
    u8 rec[20] = {};
    rec[0] = (u8)gas_type;
    rec[1] = (u8)gas_unit;
    rec[2] = 0;       // pot
    rec[3] = (u8)lel; // -1 becomes 255
    u8 chk[2];
    CheckInit(chk);
    // The check covers the first 18 bytes, of which bytes 4 to 17 are zero.
    for (int i = 0; i < 18; i++)
        CheckByte(rec[i], chk);
    rec[18] = chk[1];
    rec[19] = chk[0];
    for (unsigned i = 0; i < sizeof(rec); i++) {
        target->setByte(b + i, rec[i]);
        target->setByte(b + 1024 + i, rec[i]);
    }
}

void SimLoadEeproms() {
    // Does nothing when there is no device memory.
    if (!eep_int)
        return;
    ISimDma* mem = eep_int.get();
    // A file in EEPROMs/ takes precedence over the built-in image. A short file is reported but
    // kept, and the rest of the memory stays as it was.
    if (LoadFromFile(mem, kDefaultImagePath, 0, 0) == 0) {
        sim_log("Loading %s from file %s.\n", kDefaultImageLogName, kDefaultImagePath);
        ReportImage(kDefaultImageLogName, kDefaultImagePath, 0, mem->getSize());
    } else if (const SimResource* r = SimFindResource("eep_int_non_smart.bin")) {
        Store(mem, r->data, r->size, 0);
        sim_log("Loading %s from resource.\n", kDefaultImageLogName);
    }

    const char* images[] = {sim_options.ec1_image, sim_options.ec2_image, sim_options.ec3_image,
                            sim_options.cc_image};
    const unsigned areas[] = {4096, 6144, 8192, 12288};
    const char* const names[] = {"EC1", "EC2", "EC3", "CC"};
    for (int i = 0; i < 4; i++) {
        // An empty option means no image. Each image goes to its fixed area (4096, 6144, 8192,
        // 12288) with at most 2048 bytes.
        if (images[i][0])
            ReportImage(names[i], images[i],
                        LoadFromFile(mem, images[i], areas[i], kSensorAreaSize), kSensorAreaSize);
    }

    // Overrides come last, so they win over any image that covered the gas table.
    for (int k = 0; k < 5; k++) {
        const SimGasTableOverride& gt = sim_options.gas_table[k];
        if (gt.set)
            SimWriteGasTableOverride(mem, k, gt.gas_type, gt.gas_unit, gt.lel);
    }
}
