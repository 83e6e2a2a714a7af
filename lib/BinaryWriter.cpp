/*
 * Encodes typed value texts into bytes. append picks the encoding by the type name, parses the
 * text with NumberParser or DateTime and pushes the result onto bytes_. Signed values are cast to
 * the unsigned type of the same width before reaching the shared little-endian writer, so their
 * two's-complement bytes are written. char:N fields go through appendChars.
 */
#include "BinaryWriter.h"

#include "DateTime.h"
#include "Exception.h"
#include "NumberParser.h"

namespace orn {

namespace {

const char kCharPrefix[] = "char:";
// sizeof counts the terminating NUL, so subtracting one gives 5.
const std::string::size_type kCharPrefixLength = sizeof kCharPrefix - 1;

} // namespace

void BinaryWriter::append(const std::string& type, const std::string& value) {
    if (type == "int8") {
        // -1 becomes 0xFF.
        appendLittleEndian(static_cast<uint8_t>(NumberParser::parseInt8(value)), 1);
    } else if (type == "uint8") {
        appendLittleEndian(NumberParser::parseUint8(value), 1);
    } else if (type == "int16") {
        appendLittleEndian(static_cast<uint16_t>(NumberParser::parseInt16(value)), 2);
    } else if (type == "uint16") {
        appendLittleEndian(NumberParser::parseUint16(value), 2);
    } else if (type == "uint16_be") {
        // Big-endian: 0x1234 is written as 12 34.
        const uint16_t v = NumberParser::parseUint16(value);
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
        bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
    } else if (type == "int32") {
        appendLittleEndian(static_cast<uint32_t>(NumberParser::parseInt32(value)), 4);
    } else if (type == "uint32") {
        appendLittleEndian(NumberParser::parseUint32(value), 4);
    } else if (type == "date") {
        appendLittleEndian(DateTime::parseDate(value), 4);
    } else if (type == "days") {
        appendLittleEndian(DateTime::parseDays(value), 2);
    } else if (type.compare(0, kCharPrefixLength, kCharPrefix) == 0) {
        appendChars(type, value);
    } else {
        throw DataFormatException("Unknown data type: " + type);
    }
}

// The low `count` bytes come first and higher ones are dropped: 0x12345678 with count 2 gives 78
// 56.
void BinaryWriter::appendLittleEndian(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BinaryWriter::appendChars(const std::string& type, const std::string& value) {
    const std::string count = type.substr(kCharPrefixLength);
    // At most four digits, so stoul cannot overflow and the width is at most 9999.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos ||
        count.size() > 4) {
        throw DataFormatException("Unknown data type: " + type);
    }
    const std::string::size_type width = std::stoul(count);
    if (value.size() > width) {
        throw DataFormatException("String too long: " + value);
    }
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    // Zero padding fills the rest; "ab" as char:4 gives 61 62 00 00. A text of exactly N bytes
    // gets no terminator.
    bytes_.insert(bytes_.end(), width - value.size(), 0);
}

} // namespace orn
