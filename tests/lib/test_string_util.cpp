/*
 * Checks the orn string helpers against fixed inputs: tokenize through a parameterised suite,
 * format and vformat against printf-style output, and trim, iequals and escapeControl through
 * table loops. Each table loop puts the failing input into its message so that one failed row can
 * be told from the others. formatTwice hands a single va_list to vformat two times, so its test
 * holds only if vformat leaves that list usable for the second call.
 */
#include "StringUtil.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testprint::PrintText;

// One tokenize row: the text, a set of delimiter characters that each split on their own (as the
// ", ;" row shows), and the words expected in order; an empty list means no words at all.
struct TokenizeCase {
    const char* text;
    const char* delimiters;
    std::vector<std::string> words;
};

// gtest finds this through argument-dependent lookup in this namespace, so a failing case is shown
// as its text, then " at ", then its delimiters, instead of a raw dump of the struct's bytes.
void PrintTo(const TokenizeCase& c, std::ostream* os) {
    PrintText(c.text, os);
    *os << " at ";
    PrintText(c.delimiters, os);
}

class TokenizeTest : public ::testing::TestWithParam<TokenizeCase> {};

TEST_P(TokenizeTest, SplitsAtRunsOfDelimiters) {
    const TokenizeCase& c = GetParam();
    EXPECT_EQ(orn::tokenize(c.text, c.delimiters), c.words) << "text: '" << c.text << "'";
}

// The rows pin the run rules: leading, trailing and repeated delimiters give no empty words
// (",,a,,b," gives a and b), an empty delimiter set returns the whole text as one word, and empty
// or all-delimiter text gives an empty vector.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeTest,
    ::testing::Values(TokenizeCase{"EC1,CH4,ppm,50", ",", {"EC1", "CH4", "ppm", "50"}},
                      TokenizeCase{"  gas   ec1  50 ", " ", {"gas", "ec1", "50"}},
                      TokenizeCase{",,a,,b,", ",", {"a", "b"}},
                      TokenizeCase{"a, b;c", ", ;", {"a", "b", "c"}},
                      TokenizeCase{"single", ",", {"single"}},
                      TokenizeCase{"no delimiters given", "", {"no delimiters given"}},
                      TokenizeCase{"", ",", {}}, TokenizeCase{",,,", ",", {}},
                      TokenizeCase{"a,,", ",", {"a"}}));

TEST(FormatTest, FormatsLikePrintf) {
    // %02X pads 10 to two upper-case hex digits, giving 0A; the %% call checks a format that has
    // no arguments at all.
    EXPECT_EQ(orn::format("%d-%02X-%s", -7, 10, "ok"), "-7-0A-ok");
    EXPECT_EQ(orn::format("%s", ""), "");
    EXPECT_EQ(orn::format("100%%"), "100%");
}

TEST(FormatTest, HasNoLengthLimit) {
    // The 5000 characters plus the brackets and 42 make a 5004-character result, so any fixed
    // buffer shorter than that would cut or fail.
    const std::string longText(5000, 'x');
    const std::string result = orn::format("[%s]%d", longText.c_str(), 42);
    EXPECT_EQ(result, "[" + longText + "]42");
}

// Calls vformat twice on the same list: only works if vformat leaves the
// caller's va_list untouched.
std::string formatTwice(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string first = orn::vformat(fmt, ap);
    // Both halves must match; if the first call had used up ap, the second would not start at the
    // first argument.
    std::string second = orn::vformat(fmt, ap);
    va_end(ap);
    return first + "|" + second;
}

TEST(FormatTest, VformatLeavesTheCallersListUnconsumed) {
    EXPECT_EQ(formatTwice("%s=%d", "len", 3), "len=3|len=3");
}

struct TrimCase {
    const char* text;
    const char* expected;
};

TEST(TrimTest, RemovesSurroundingWhiteSpaceOnly) {
    // Only the ends are stripped: the inner double space of "  a  b " survives, and tab, CR and LF
    // count as white space just like the space.
    const TrimCase cases[] = {
        {"  abc  ", "abc"}, {"\t\r\nabc\n", "abc"}, {"a b", "a b"}, {"  a  b ", "a  b"},
        {"", ""},           {" \t ", ""},           {"abc", "abc"},
    };
    for (const TrimCase& c : cases) {
        EXPECT_EQ(orn::trim(c.text), c.expected) << "text: '" << c.text << "'";
    }
}

struct IequalsCase {
    const char* a;
    const char* b;
    bool equal;
};

TEST(IequalsTest, IgnoresAsciiCaseOnly) {
    // Lengths must match ("ppm " differs from "ppm"), and folding covers only A to Z against a to
    // z; the bytes next to those ranges and the Latin-1 pair stay distinct.
    const IequalsCase cases[] = {
        {"ppm", "PPM", true},    {"Vol%", "vOL%", true}, {"", "", true},
        {"ppm", "ppb", false},   {"ppm", "ppm ", false}, {"a", "", false},
        {"\xC4", "\xE4", false},                    // Latin-1 umlauts are not folded
        {"[", "{", false},       {"@", "`", false}, // neighbours of the letter ranges
    };
    for (const IequalsCase& c : cases) {
        EXPECT_EQ(orn::iequals(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
    }
}

TEST(EscapeControlTest, ShowsControlBytesAndKeepsTheRest) {
    // std::string keeps the row with an embedded NUL at three bytes; a plain char pointer would
    // end at the zero byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"set gas 5", "set gas 5"},          {"\x1b[2J", "\\x1B[2J"},
        {std::string("a\0b", 3), "a\\x00b"}, {"\r\n\t\x7f", "\\x0D\\x0A\\x09\\x7F"},
        {"\xC3\xA4 ~", "\xC3\xA4 ~"}, // UTF-8 text and the last printable byte stay
    };
    // Bytes below 0x20 and 0x7F become \x with two upper-case hex digits; ~ (0x7E) and bytes above
    // 0x7F, such as the UTF-8 pair, pass through unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(orn::escapeControl(c.in), c.out);
}

} // namespace
