/*
 * Tests DateTime's date parsing. parseDate reads "d.m.yyyy" or "yyyy-m-d" as seconds counted from
 * midnight of 1.1.1980 to noon of that date, and the literal "0" as 0. parseDays gives whole days
 * on the same scale. Text of the wrong shape throws SyntaxException with "Date format unknown". A
 * well-formed but impossible date, or one out of range, throws RangeException with "Illegal date".
 */
#include "DateTime.h"
#include "Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using orn::DateTime;

// Seconds in a day. kNoon is half of it, because each date maps to noon of its day.
const uint32_t kDay = 86400;
const uint32_t kNoon = 43200;

struct DateCase {
    const char* text;
    uint32_t seconds;
};

TEST(DateTimeTest, ParsesBothFormsAtNoon) {
    // Worked values: 1.3.1980 lies 31 + 29 = 60 days in. 2000-01-01 is 20 × 365 + 5 leap days =
    // 7305. For 6.2.2116, 49709 × 86400 + 43200 = 4294900800, under the 32-bit limit of
    // 4294967295; one more day would exceed it.
    const DateCase cases[] = {
        {"0", 0},
        {" 0 ", 0},
        {"1.1.1980", kNoon},
        {"1980-01-01", kNoon},
        {"2.1.1980", kDay + kNoon},
        {"29.2.1980", 59 * kDay + kNoon}, // leap day
        {"1.3.1980", 60 * kDay + kNoon},
        {"01.01.2000", 7305 * kDay + kNoon},
        {"2000-1-1", 7305 * kDay + kNoon},
        {"29.02.2000", (7305 + 59) * kDay + kNoon}, // divisible by 400: leap year
        {"14.3.2026", 16874 * kDay + kNoon},
        {"6.2.2116", 49709 * kDay + kNoon}, // last day that fits 32 bits
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(DateTime::parseDate(c.text), c.seconds) << c.text;
    }
}

// 7.2.2116 is rejected by parseDate but gives 49710 here. 6.6.2159 gives 65535, the largest day
// count that fits 16 bits.
TEST(DateTimeTest, DaysAreSecondsDividedByADay) {
    EXPECT_EQ(DateTime::parseDays("0"), 0);
    EXPECT_EQ(DateTime::parseDays("1.1.1980"), 0);
    EXPECT_EQ(DateTime::parseDays("2000-01-01"), 7305);
    // Days reach further than 32-bit seconds.
    EXPECT_EQ(DateTime::parseDays("7.2.2116"), 49710);
    EXPECT_EQ(DateTime::parseDays("6.6.2159"), 65535);
}

struct BadDateCase {
    const char* text;
    bool formatError; // else "Illegal date"
};

TEST(DateTimeTest, RejectsUnknownFormsAndIllegalDates) {
    const BadDateCase cases[] = {
        {"", true},
        {"abc", true},
        {"2000/01/01", true},
        {"1.1", true},
        {"1.1.2000x", true},
        {"1..2000", true},
        {"1.1-2000", true},
        {"-1.1.2000", true},
        {"00", true}, // only the literal "0" stands for no date
        {"31.12.1979", false},
        {"1979-12-31", false},
        {"29.2.1981", false},
        {"29.2.1900", false},
        {"31.4.2000", false},
        {"32.1.2000", false},
        {"1.13.2000", false},
        {"0.1.2000", false},
        {"1.0.2000", false},
        {"01-01-2000", false}, // read as year 1, month 1, day 2000
        {"7.2.2116", false},   // beyond 32-bit seconds
        {"1.1.99999999999", false},
    };
    for (const BadDateCase& c : cases) {
        // A parse that returns normally fails the case. The exception type tells a shape error
        // from a range error, and each must carry its own message.
        try {
            DateTime::parseDate(c.text);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const orn::SyntaxException& e) {
            EXPECT_TRUE(c.formatError) << c.text;
            EXPECT_EQ(e.message(), "Date format unknown");
        } catch (const orn::RangeException& e) {
            EXPECT_FALSE(c.formatError) << c.text;
            EXPECT_EQ(e.message(), "Illegal date");
        }
    }
}

// One day past 6.6.2159 would be 65536, which no longer fits 16 bits.
TEST(DateTimeTest, DaysBeyondSixteenBitsAreIllegal) {
    EXPECT_THROW(DateTime::parseDays("7.6.2159"), orn::RangeException);
}

} // namespace
