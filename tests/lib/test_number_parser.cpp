/*
 * Tests orn::NumberParser's typed parsers for 8, 16 and 32-bit signed and unsigned values through
 * parameterized gtest suites. parseAs maps the Type tag to the matching parser and widens its
 * result to int64_t, so one GoodCase table holds every type. BadCase records whether a
 * RangeException or a SyntaxException with an exact message is expected. The PrintTo overloads
 * make gtest show each case as its type name and text, and a last test covers parseSigned and
 * parseUnsigned with caller-given limits.
 */
#include "Exception.h"
#include "NumberParser.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace {

using orn::NumberParser;

using testprint::PrintText;

enum class Type { Int8, Uint8, Int16, Uint16, Int32, Uint32 };

const char* typeName(Type type) {
    switch (type) {
    case Type::Int8:
        return "int8";
    case Type::Uint8:
        return "uint8";
    case Type::Int16:
        return "int16";
    case Type::Uint16:
        return "uint16";
    case Type::Int32:
        return "int32";
    case Type::Uint32:
        return "uint32";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Widened result of the typed parser, so one table covers all types.
int64_t parseAs(Type type, const std::string& text) {
    // int64_t holds every typed result, both uint32 4294967295 and int32 -2147483648.
    switch (type) {
    case Type::Int8:
        return NumberParser::parseInt8(text);
    case Type::Uint8:
        return NumberParser::parseUint8(text);
    case Type::Int16:
        return NumberParser::parseInt16(text);
    case Type::Uint16:
        return NumberParser::parseUint16(text);
    case Type::Int32:
        return NumberParser::parseInt32(text);
    case Type::Uint32:
        return NumberParser::parseUint32(text);
    }
    return 0;
}

struct GoodCase {
    Type type;
    const char* text;
    int64_t value;
};

// gtest finds this overload through argument-dependent lookup and uses it when it prints a case's
// parameter.
void PrintTo(const GoodCase& c, std::ostream* os) {
    *os << typeName(c.type) << ' ';
    PrintText(c.text, os);
}

class NumberParserGoodTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(NumberParserGoodTest, ParsesValue) {
    const GoodCase& c = GetParam();
    EXPECT_EQ(parseAs(c.type, c.text), c.value) << typeName(c.type) << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Signed, NumberParserGoodTest,
    ::testing::Values(GoodCase{Type::Int8, "0", 0}, GoodCase{Type::Int8, "-128", -128},
                      GoodCase{Type::Int8, "127", 127}, GoodCase{Type::Int8, "+5", 5},
                      GoodCase{Type::Int8, "  -7\t", -7}, GoodCase{Type::Int8, "007", 7},
                      GoodCase{Type::Int16, "-32768", -32768},
                      GoodCase{Type::Int16, "32767", 32767},
                      GoodCase{Type::Int32, "-2147483648", INT64_C(-2147483648)},
                      GoodCase{Type::Int32, "2147483647", 2147483647}));

// Decimal first, then hex with or without 0x, then $hex: digits alone are
// decimal, anything with a hex letter is hex.
INSTANTIATE_TEST_SUITE_P(
    Unsigned, NumberParserGoodTest,
    ::testing::Values(GoodCase{Type::Uint8, "12", 12}, GoodCase{Type::Uint8, "1A", 26},
                      GoodCase{Type::Uint8, "$FF", 255}, GoodCase{Type::Uint8, "0xff", 255},
                      GoodCase{Type::Uint8, "0X1a", 26}, GoodCase{Type::Uint8, "FF", 255},
                      GoodCase{Type::Uint8, "255", 255}, GoodCase{Type::Uint8, "0", 0},
                      GoodCase{Type::Uint8, "10", 10}, GoodCase{Type::Uint8, "0x10", 16},
                      GoodCase{Type::Uint8, "$10", 16}, GoodCase{Type::Uint8, " 42 ", 42},
                      GoodCase{Type::Uint8, "+9", 9}, GoodCase{Type::Uint16, "65535", 65535},
                      GoodCase{Type::Uint16, "0xFFFF", 65535}, GoodCase{Type::Uint16, "1000", 1000},
                      GoodCase{Type::Uint16, "0x1000", 4096},
                      GoodCase{Type::Uint32, "4294967295", 4294967295},
                      GoodCase{Type::Uint32, "$FFFFFFFF", 4294967295},
                      GoodCase{Type::Uint32, "DEADBEEF", 0xDEADBEEF}));

struct BadCase {
    Type type;
    const char* text;
    bool rangeError; // else a syntax error
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << typeName(c.type) << ' ';
    PrintText(c.text, os);
}

class NumberParserBadTest : public ::testing::TestWithParam<BadCase> {};

// Each case must throw, and the exception class must match rangeError. Any other exception type
// escapes the try and gtest reports it.
TEST_P(NumberParserBadTest, ThrowsWithMessage) {
    const BadCase& c = GetParam();
    const std::string what = std::string(typeName(c.type)) + " '" + c.text + "'";
    try {
        parseAs(c.type, c.text);
        // Reached only when no exception was thrown.
        ADD_FAILURE() << what << " was accepted";
    } catch (const orn::RangeException& e) {
        EXPECT_TRUE(c.rangeError) << what << " gave a range error";
        EXPECT_EQ(e.message(), c.message) << what;
    } catch (const orn::SyntaxException& e) {
        EXPECT_FALSE(c.rangeError) << what << " gave a syntax error";
        EXPECT_EQ(e.message(), c.message) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Range, NumberParserBadTest,
    ::testing::Values(
        BadCase{Type::Uint8, "0x100", true, "Value must be within 0...255: 0x100"},
        BadCase{Type::Uint8, "256", true, "Value must be within 0...255: 256"},
        BadCase{Type::Uint8, "$100", true, "Value must be within 0...255: $100"},
        BadCase{Type::Uint8, "-1", true, "Value must be within 0...255: -1"},
        BadCase{Type::Uint16, "65536", true, "Value must be within 0...65535: 65536"},
        BadCase{Type::Uint16, "0x10000", true, "Value must be within 0...65535: 0x10000"},
        BadCase{Type::Int8, "128", true, "Value must be within -128...127: 128"},
        BadCase{Type::Int8, "-129", true, "Value must be within -128...127: -129"},
        BadCase{Type::Int16, "32768", true, "Value must be within -32768...32767: 32768"},
        BadCase{Type::Int16, "-32769", true, "Value must be within -32768...32767: -32769"},
        BadCase{Type::Int32, "2147483648", true,
                "Value must be within -2147483648...2147483647: 2147483648"},
        BadCase{Type::Uint32, "0x100000000", true,
                "Value must be within 0...4294967295: 0x100000000"},
        // Far beyond 64 bits: still a range error, not a wrapped-around value.
        BadCase{Type::Uint32, "184467440737095516160", true,
                "Value must be within 0...4294967295: 184467440737095516160"},
        BadCase{Type::Int16, "-99999999999999999999999", true,
                "Value must be within -32768...32767: -99999999999999999999999"}));

INSTANTIATE_TEST_SUITE_P(
    Syntax, NumberParserBadTest,
    ::testing::Values(BadCase{Type::Int8, "", false, "Not a valid integer: "},
                      BadCase{Type::Int8, "1A", false, "Not a valid integer: 1A"},
                      BadCase{Type::Int16, "0x10", false, "Not a valid integer: 0x10"},
                      BadCase{Type::Int16, "12 3", false, "Not a valid integer: 12 3"},
                      BadCase{Type::Int16, "-", false, "Not a valid integer: -"},
                      BadCase{Type::Int32, "1.5", false, "Not a valid integer: 1.5"},
                      BadCase{Type::Uint8, "", false, "Not a valid integer or hex integer"},
                      BadCase{Type::Uint8, "0x", false, "Not a valid integer or hex integer0x"},
                      BadCase{Type::Uint8, "$", false, "Not a valid integer or hex integer$"},
                      BadCase{Type::Uint8, "G1", false, "Not a valid integer or hex integerG1"},
                      BadCase{Type::Uint8, "1 2", false, "Not a valid integer or hex integer1 2"},
                      BadCase{Type::Uint16, "0x$FF", false,
                              "Not a valid integer or hex integer0x$FF"},
                      BadCase{Type::Uint16, "+FF", false, "Not a valid integer or hex integer+FF"},
                      BadCase{Type::Uint32, "-", false, "Not a valid integer or hex integer-"}));

TEST(NumberParserTest, GeneralFormsUseTheGivenLimits) {
    // Limits are inclusive: $7 passes with a maximum of 7 while 8 fails, and -3 passes within
    // -5..5 while 6 fails.
    EXPECT_EQ(NumberParser::parseSigned("-3", -5, 5), -3);
    EXPECT_EQ(NumberParser::parseUnsigned("$7", 7), 7u);
    EXPECT_THROW(NumberParser::parseSigned("6", -5, 5), orn::RangeException);
    EXPECT_THROW(NumberParser::parseUnsigned("8", 7), orn::RangeException);
}

} // namespace
