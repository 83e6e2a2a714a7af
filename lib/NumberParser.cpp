/*
 * Turns trimmed description-file text into range-checked integers. The typed parsers call
 * parseSigned or parseUnsigned with their type's limits and narrow the result, which cannot lose
 * bits once the range check has passed. Both general forms share readDigits, which accepts digits
 * of one base up to the end of the string. They also share the helpers that build range messages
 * ending with the text as given.
 */
#include "NumberParser.h"

#include "Exception.h"
#include "StringUtil.h"

#include <limits>

namespace orn {

namespace {

// Magnitudes beyond this are reported as out of range for every type we parse,
// and keeping below it lets the accumulation never overflow.
const uint64_t kMagnitudeCap = 0x0FFFFFFFFFFFFFFFull;

// The value of one hex digit in either case, or -1. Callers compare it with their base, so decimal
// reading also rejects a to f.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads digits of the given base from begin to the end of s. Returns false if
// there are none or a character is not a digit; the value saturates at the cap.
bool readDigits(const std::string& s, std::string::size_type begin, int base, uint64_t& value) {
    if (begin >= s.size()) {
        return false;
    }
    value = 0;
    for (std::string::size_type i = begin; i < s.size(); ++i) {
        int digit = hexValue(s[i]);
        if (digit < 0 || digit >= base) {
            return false;
        }
        // Accumulation stops once the value passes the cap. A value at most the cap, times 16 plus
        // 15, still fits in 64 bits. For twenty 9s the value stops growing after passing the cap
        // and is then reported as out of range.
        if (value <= kMagnitudeCap) {
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        }
    }
    return true;
}

[[noreturn]] void throwSignedRange(const std::string& text, int64_t min, int64_t max) {
    throw RangeException(format("Value must be within %lld...%lld: ", static_cast<long long>(min),
                                static_cast<long long>(max)) +
                         text);
}

[[noreturn]] void throwUnsignedRange(const std::string& text, uint64_t max) {
    throw RangeException(
        format("Value must be within 0...%llu: ", static_cast<unsigned long long>(max)) + text);
}

} // namespace

int64_t NumberParser::parseSigned(const std::string& text, int64_t min, int64_t max) {
    const std::string t = trim(text);
    std::string::size_type start = 0;
    bool negative = false;
    // A lone sign leaves start at the string's end, so readDigits fails and "+" or "-" is a syntax
    // error, as is empty text.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        start = 1;
    }
    uint64_t magnitude = 0;
    if (!readDigits(t, start, 10, magnitude)) {
        throw SyntaxException("Not a valid integer: " + text);
    }
    if (magnitude > kMagnitudeCap) {
        throwSignedRange(text, min, max);
    }
    // The cap keeps the magnitude inside int64_t, so negating it cannot overflow; "-128" gives
    // -128, which lies inside int8_t's range.
    int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < min || value > max) {
        throwSignedRange(text, min, max);
    }
    return value;
}

uint64_t NumberParser::parseUnsigned(const std::string& text, uint64_t max) {
    const std::string t = trim(text);
    uint64_t value = 0;
    bool negative = false;
    // Plain decimal is tried first, so "10" is ten, never sixteen. Only text that fails as decimal
    // is read as hex, so "1F" gives 31.
    bool parsed = readDigits(t, 0, 10, value);
    if (!parsed && !t.empty() && (t[0] == '+' || t[0] == '-')) {
        // A signed decimal: a minus sign can never give an unsigned value.
        parsed = readDigits(t, 1, 10, value);
        // "-0" stays allowed as zero; any other minus value is refused by the range check below.
        negative = parsed && t[0] == '-' && value != 0;
    }
    if (!parsed) {
        std::string::size_type start = 0;
        // The size test leaves a bare "0x" to the plain hex attempt, which fails at the 'x'.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            start = 2;
        }
        parsed = readDigits(t, start, 16, value);
    }
    if (!parsed && !t.empty() && t[0] == '$') {
        parsed = readDigits(t, 1, 16, value);
    }
    if (!parsed) {
        throw SyntaxException("Not a valid integer or hex integer" + text);
    }
    // A value above max, or one saturated past the cap, ends here; "$100" for uint8 gives 256 and
    // a range error.
    if (negative || value > max) {
        throwUnsignedRange(text, max);
    }
    return value;
}

int8_t NumberParser::parseInt8(const std::string& text) {
    return static_cast<int8_t>(
        parseSigned(text, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max()));
}

uint8_t NumberParser::parseUint8(const std::string& text) {
    return static_cast<uint8_t>(parseUnsigned(text, std::numeric_limits<uint8_t>::max()));
}

int16_t NumberParser::parseInt16(const std::string& text) {
    return static_cast<int16_t>(parseSigned(text, std::numeric_limits<int16_t>::min(),
                                            std::numeric_limits<int16_t>::max()));
}

uint16_t NumberParser::parseUint16(const std::string& text) {
    return static_cast<uint16_t>(parseUnsigned(text, std::numeric_limits<uint16_t>::max()));
}

int32_t NumberParser::parseInt32(const std::string& text) {
    return static_cast<int32_t>(parseSigned(text, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
}

uint32_t NumberParser::parseUint32(const std::string& text) {
    return static_cast<uint32_t>(parseUnsigned(text, std::numeric_limits<uint32_t>::max()));
}

} // namespace orn
