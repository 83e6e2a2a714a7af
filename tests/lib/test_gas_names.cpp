/*
 * Tests the orn tables that map gas types and gas units between numeric codes and names. Name
 * lookups trim surrounding whitespace and ignore case. They accept only whole names and give -1
 * for an unknown name, an empty or blank name, or null. Name getters take a code and a variant;
 * variant 0 picks the first spelling and any other variant picks the second. The final test feeds
 * every name back through the lookup. Each must land on a code no higher than its own that carries
 * the same name.
 */
#include "GasNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One lookup case: the text to look up and the code it must give, where -1 means no match.
struct NameCase {
    const char* name;
    int code;
};

TEST(GasNamesTest, GasTypeFromName) {
    // Where two codes share a name, as C2H6O does for 36 and 40, the lookup returns the lower
    // code.
    const NameCase cases[] = {
        {"CH4", 59},
        {"ch4", 59},
        {"  CH4\t", 59},
        {"Aceton", 1},  // long, first variant
        {"Acetone", 1}, // long, second variant
        {"Act", 1},     // short
        {"ACETONE", 1},
        {"Pro", 81},
        {"C3H8", 81},
        {"Gsl", 9}, // short, second variant only
        {"Cmb.Mix", 12},
        {"n-Hexan", 51},
        {"nHexane", 51},
        {"C2H6O", 36}, // shared with 40: the
                       // lower code wins
        {"Eol", 40},   // but the short name is 40's own
        {"O2", 89},
        {"CO", 56},
        {"H2S", 92},
        {"Temp", 253},
        {"Tmp", 253},
        {"Ethanol", -1},
        {"CH", -1}, // prefixes do not match
        {"CH4O2", -1},
        {"C H4", -1},
        {"", -1},
        {"   ", -1},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(orn::gasTypeFromCString(c.name), c.code) << "'" << c.name << "'";
    }
    // A null pointer gives -1, the same answer as an unknown name.
    EXPECT_EQ(orn::gasTypeFromCString(nullptr), -1);
}

TEST(GasNamesTest, GasUnitFromName) {
    // Unit names follow the same rules as gas names: abbreviations such as "LEL" or "dig" resolve,
    // the lowest of several codes sharing a name wins, and partial names such as "mg/m" give -1.
    const NameCase cases[] = {
        {"ppm", 1},                             // also 17 and 19
        {"PPM", 1},  {"Vol%", 2},   {"Vol", 2}, // also 18 and 20
        {"%LEL", 3}, {"LEL", 3},    {"%UEG", 3},  {"ueg", 3},     {"ppb", 4},  {"ug/l", 5},
        {"ug", 5},   {" ug ", 5},   {"mg/m3", 6}, {"mg", 6},      {"%", 7},    {"%%", 8},
        {"m/s", 9},  {"`C", 10},    {"mV", 11},   {"V", 12},      {"mA", 13},  {"A", 14},
        {"Ohm", 15}, {"Digit", 16}, {"dig", 16},  {"counts", 21}, {"cnt", 21}, {"mg/m", -1},
        {"%%%", -1}, {"", -1},      {"  ", -1},   {"degC", -1},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(orn::gasUnitFromCString(c.name), c.code) << "'" << c.name << "'";
    }
    EXPECT_EQ(orn::gasUnitFromCString(nullptr), -1);
}

TEST(GasNamesTest, NamesByCodeAndVariant) {
    EXPECT_STREQ(orn::gasLongName(1, 0), "Aceton");
    EXPECT_STREQ(orn::gasLongName(1, 1), "Acetone");
    EXPECT_STREQ(orn::gasLongName(1, 7), "Acetone"); // every non-zero variant is the second
    EXPECT_STREQ(orn::gasShortName(9, 0), "Bzn");
    EXPECT_STREQ(orn::gasShortName(9, 1), "Gsl");
    EXPECT_STREQ(orn::gasTypeToCString(98), "Toluene");
    EXPECT_STREQ(orn::gasUnitName(3, 0), "%UEG");
    EXPECT_STREQ(orn::gasUnitName(3, 1), "%LEL");
    EXPECT_STREQ(orn::gasUnitShortName(21, 1), "cnt");
    EXPECT_STREQ(orn::gasUnitToCString(21), "counts");
    // The list mixes negative values, codes without a name and values past 255. Each must give an
    // empty string, not null, because EXPECT_STREQ compares against "".
    for (int code : {-1, 0, 2, 254, 255, 256}) {
        EXPECT_STREQ(orn::gasLongName(code, 0), "") << code;
        EXPECT_STREQ(orn::gasShortName(code, 1), "") << code;
    }
    for (int code : {-1, 0, 22}) {
        EXPECT_STREQ(orn::gasUnitName(code, 0), "") << code;
    }
}

// Every name that can be shown must lead back to a code with that name, and
// never to a higher code than the one it came from.
TEST(GasNamesTest, EveryShownNameIsFoundAgain) {
    // Counts the non-empty names met, checked against the expected total below.
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        for (int variant = 0; variant < 2; ++variant) {
            for (const char* name :
                 {orn::gasLongName(code, variant), orn::gasShortName(code, variant)}) {
                if (*name == '\0') {
                    continue;
                }
                ++named;
                const int found = orn::gasTypeFromCString(name);
                // A shown name must resolve to some code. Because shared names resolve to the
                // lowest code, the result can be below the code the name came from but never above
                // it.
                ASSERT_GE(found, 1) << name;
                EXPECT_LE(found, code) << name;
                EXPECT_TRUE(std::strcmp(orn::gasLongName(found, 0), name) == 0 ||
                            std::strcmp(orn::gasLongName(found, 1), name) == 0 ||
                            std::strcmp(orn::gasShortName(found, 0), name) == 0 ||
                            std::strcmp(orn::gasShortName(found, 1), name) == 0)
                    << name << " -> " << found;
            }
        }
        // Only the first long spelling and the second short spelling are length-checked: at most 7
        // and 3 characters.
        EXPECT_LE(std::strlen(orn::gasLongName(code, 0)), 7u) << code;
        EXPECT_LE(std::strlen(orn::gasShortName(code, 1)), 3u) << code;
    }
    // 67 × 2 × 2 = 268, so each named gas has all four names non-empty.
    EXPECT_EQ(named, 67 * 4); // 67 named gases, two lengths in two variants
    // Unit codes 1 to 21 all carry both spellings. Any of them may resolve to a lower code that
    // shares the name, as ppm does for 17 and 19.
    for (int code = 1; code <= 21; ++code) {
        for (int variant = 0; variant < 2; ++variant) {
            const int found = orn::gasUnitFromCString(orn::gasUnitName(code, variant));
            EXPECT_GE(found, 1) << code;
            EXPECT_LE(found, code) << code;
        }
    }
}

} // namespace
