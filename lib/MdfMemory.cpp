/*
 * Holds a fixed-size byte image together with a flag per byte telling whether it was written.
 * Writes are bounds-checked and, once enabled, refuse to touch a byte twice. mirror copies bytes
 * along with their flags, and the unwritten checks let callers require that a range is still
 * clear.
 */
#include "MdfMemory.h"

#include "Exception.h"
#include "StringUtil.h"

namespace orn {

void MdfMemory::construct(int size, uint8_t fill) {
    if (size < 0) {
        throw RangeException(format("Memory access: Length < 0: %d", size));
    }
    bytes_.assign(static_cast<std::size_t>(size), fill);
    written_.assign(static_cast<std::size_t>(size), false);
    // construct turns the multiple-write check off, so callers enable it afterwards, as
    // MdfBase::constructMemory does.
    errorOnMultipleWrite_ = false;
}

void MdfMemory::write(int addr, uint8_t byte) {
    if (addr < 0 || addr >= size()) {
        throw RangeException(format("Memory write: Out of range: %d", addr));
    }
    const auto i = static_cast<std::size_t>(addr);
    if (errorOnMultipleWrite_ && written_[i]) {
        throw DataException(format("Overwriting data at %d", addr));
    }
    bytes_[i] = byte;
    written_[i] = true;
}

void MdfMemory::write(int addr, const std::vector<uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        write(addr + static_cast<int>(i), bytes[i]);
    }
}

uint8_t MdfMemory::read(int addr) const {
    if (addr < 0 || addr >= size()) {
        throw RangeException(format("Memory read: Out of range: %d", addr));
    }
    return bytes_[static_cast<std::size_t>(addr)];
}

bool MdfMemory::isWritten(int addr) const {
    checkRange(addr, 1);
    return written_[static_cast<std::size_t>(addr)];
}

// The destination is checked before copying, so mirror never replaces written bytes. It bypasses
// the multiple-write check and copies unwritten flags too, so gaps stay writable.
void MdfMemory::mirror(int src, int dst, int len) {
    checkRange(src, len);
    checkRangeUnwritten(dst, len);
    for (int i = 0; i < len; ++i) {
        const auto from = static_cast<std::size_t>(src + i);
        const auto to = static_cast<std::size_t>(dst + i);
        bytes_[to] = bytes_[from];
        written_[to] = written_[from];
    }
}

bool MdfMemory::isRangeUnwritten(int addr, int len) const {
    checkRange(addr, len);
    for (int i = addr; i < addr + len; ++i) {
        if (written_[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

void MdfMemory::checkRange(int addr, int len) const {
    if (addr < 0) {
        throw RangeException(format("Memory access: Start address < 0: %d", addr));
    }
    if (len < 0) {
        throw RangeException(format("Memory access: Length < 0: %d", len));
    }
    // addr equal to size passes only for an empty range: in a 256-byte image (256, 0) passes and
    // (256, 1) throws.
    if (addr > size() || (addr == size() && len > 0)) {
        throw RangeException(format("Memory access: Out of range: %d", addr));
    }
    // Written as len > size - addr so that addr + len cannot overflow int.
    if (len > size() - addr) {
        throw RangeException(format("Memory access: At least partially beyond range: %d", addr));
    }
}

void MdfMemory::checkRangeUnwritten(int addr, int len) const {
    checkRange(addr, len);
    for (int i = addr; i < addr + len; ++i) {
        if (written_[static_cast<std::size_t>(i)]) {
            throw DataException(format("Memory expected to be clean, contains data at %d", i));
        }
    }
}

void MdfMemory::dump(std::FILE* out, int addr, int len, int bytesPerLine) const {
    // A negative length means up to the end: addr 4090 in a 4096-byte image dumps 6 bytes, while
    // an addr past the end still fails checkRange.
    if (len < 0) {
        len = addr < size() ? size() - addr : 0;
    }
    checkRange(addr, len);
    if (bytesPerLine < 1) {
        bytesPerLine = 16;
    }
    for (int line = addr; line < addr + len; line += bytesPerLine) {
        std::fprintf(out, "0x%04X:", static_cast<unsigned>(line));
        for (int i = line; i < line + bytesPerLine && i < addr + len; ++i) {
            std::fprintf(out, " %02X", bytes_[static_cast<std::size_t>(i)]);
        }
        std::fputc('\n', out);
    }
}

} // namespace orn
