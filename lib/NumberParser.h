#pragma once

#include <cstdint>
#include <string>

namespace orn {

// Converts the value texts of description files into integers.
// Signed types take a decimal number only; unsigned types take, in this
// order, a decimal number, a hex number with or without "0x", or "$" and
// hex digits. Surrounding white space is ignored.
// Malformed text throws SyntaxException, a value outside the type's range
// throws RangeException; both messages end with the text as given.
class NumberParser {
public:
    static int8_t parseInt8(const std::string& text);
    static uint8_t parseUint8(const std::string& text);
    static int16_t parseInt16(const std::string& text);
    static uint16_t parseUint16(const std::string& text);
    static int32_t parseInt32(const std::string& text);
    static uint32_t parseUint32(const std::string& text);

    // The general forms behind the typed parsers.
    static int64_t parseSigned(const std::string& text, int64_t min, int64_t max);
    static uint64_t parseUnsigned(const std::string& text, uint64_t max);
};

} // namespace orn
