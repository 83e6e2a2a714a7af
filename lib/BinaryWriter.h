#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orn {

// Builds a record byte by byte from typed value texts of a description file.
//
// Types: int8, uint8, int16, uint16, uint16_be, int32, uint32, date (u32
// seconds since 1980 at noon), days (u16 days since 1980) and char:N (N bytes,
// zero padded). Multi-byte values are little-endian except uint16_be.
// Number and date failures come from NumberParser and DateTime; a text longer
// than its char field throws DataFormatException "String too long: <text>",
// an unknown type DataFormatException "Unknown data type: <type>".
class BinaryWriter {
public:
    void append(const std::string& type, const std::string& value);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    int size() const { return static_cast<int>(bytes_.size()); }
    void clear() { bytes_.clear(); }

private:
    void appendLittleEndian(uint32_t value, int count);
    void appendChars(const std::string& type, const std::string& value);

    std::vector<uint8_t> bytes_;
};

} // namespace orn
