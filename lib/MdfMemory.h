#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace orn {

// The byte image a description file compiles into. Every byte carries a
// written flag, so that two blocks placed over each other and mirrors copied
// onto data are caught instead of silently producing a corrupt image.
//
// Addresses and lengths are ints: a negative one is a caller's mistake that
// must be reported, not wrapped. Access failures throw RangeException; a
// second write (with error-on-multiple-write on) and a mirror onto written
// bytes throw DataException.
class MdfMemory {
public:
    MdfMemory() = default;

    // Allocates size bytes set to fill, all unwritten; error-on-multiple-write off.
    void construct(int size, uint8_t fill);

    int size() const { return static_cast<int>(bytes_.size()); }
    const uint8_t* data() const { return bytes_.data(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    void setErrorOnMultipleWrite(bool on) { errorOnMultipleWrite_ = on; }
    bool errorOnMultipleWrite() const { return errorOnMultipleWrite_; }

    void write(int addr, uint8_t byte);
    void write(int addr, const std::vector<uint8_t>& bytes);
    uint8_t read(int addr) const;
    bool isWritten(int addr) const;

    // Copies len bytes and their written flags from src to dst; the target
    // must still be unwritten.
    void mirror(int src, int dst, int len);

    bool isRangeUnwritten(int addr, int len) const;
    // Throws unless addr...addr+len-1 lies inside the memory.
    void checkRange(int addr, int len) const;
    // Throws "Memory expected to be clean, contains data at %d" at the first written byte.
    void checkRangeUnwritten(int addr, int len) const;

    // Hex lines "0x%04X:" followed by " %02X" per byte; len < 0 dumps to the end.
    void dump(std::FILE* out, int addr = 0, int len = -1, int bytesPerLine = 16) const;

private:
    std::vector<uint8_t> bytes_;
    std::vector<bool> written_;
    bool errorOnMultipleWrite_ = false;
};

} // namespace orn
