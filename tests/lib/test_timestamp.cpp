/*
 * Checks orn::Timestamp, a count of microseconds since 1970: parseIso and toIso under fixed TZ
 * zones, now against the system clock, and the comparison operators. Zone-dependent tests use the
 * ZoneTest fixture, where useZone sets TZ and calls tzset, and TearDown restores the zone the
 * process had before, or removes TZ if there was none. parseIso fills its output by reference and
 * must leave it unchanged when it refuses the text.
 */
#include "Timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using orn::Timestamp;

// One second in the microsecond unit returned by micros.
const int64_t kSecond = 1000000;

// Runs each case in a fixed zone, restoring the caller's zone afterwards.
class ZoneTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", savedZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset makes the C library read TZ again; without it the local-time conversions could
        // keep the zone from before.
        tzset();
    }
    void useZone(const char* zone) {
        // Only the first call in a test saves the caller's zone, so a test that switches zones
        // twice still restores the original rather than the one in between.
        if (!saved_) {
            const char* old = std::getenv("TZ");
            hadZone_ = old != nullptr;
            savedZone_ = old != nullptr ? old : "";
            saved_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool saved_ = false;
    bool hadZone_ = false;
    std::string savedZone_;
};

// Central Europe with its daylight-saving rules, given inline so that no
// zone database is needed.
const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct IsoCase {
    const char* text;
    int64_t seconds;
};

TEST_F(ZoneTest, ParsesLocalTime) {
    useZone(kCentralEurope);
    // Each row pairs a local wall time with the UTC seconds it must yield; for example winter noon
    // at UTC+1 is 11:00 UTC. toIso must then give back exactly the same text.
    const IsoCase cases[] = {
        {"2026-01-15T12:00:00", 1768474800}, // winter, UTC+1
        {"2026-07-01T12:00:00", 1782900000}, // summer, UTC+2
        {"2026-03-29T03:00:00", 1774746000}, // first hour of summer time
        {"2024-02-29T00:00:00", 1709161200}, // leap day
    };
    for (const IsoCase& c : cases) {
        Timestamp t;
        ASSERT_TRUE(Timestamp::parseIso(c.text, t)) << c.text;
        EXPECT_EQ(t.micros(), c.seconds * kSecond) << c.text;
        EXPECT_EQ(t.toIso(), c.text);
    }
}

TEST_F(ZoneTest, AroundTheEpochInUtc) {
    useZone("UTC0");
    // Starts at 123 so that a parse which left t alone would not pass for the epoch.
    Timestamp t(123);
    ASSERT_TRUE(Timestamp::parseIso("1970-01-01T00:00:00", t));
    EXPECT_EQ(t.micros(), 0);
    // mktime's error value is also this valid second.
    ASSERT_TRUE(Timestamp::parseIso("1969-12-31T23:59:59", t));
    EXPECT_EQ(t.micros(), -kSecond);

    EXPECT_EQ(Timestamp(0).toIso(), "1970-01-01T00:00:00");
    // Microseconds are dropped on output: 1.999999 s prints as second 1.
    EXPECT_EQ(Timestamp(kSecond + 999999).toIso(), "1970-01-01T00:00:01");
    EXPECT_EQ(Timestamp(-1).toIso(), "1969-12-31T23:59:59"); // rounds to the earlier second
    EXPECT_EQ(Timestamp(-kSecond).toIso(), "1969-12-31T23:59:59");
}

TEST_F(ZoneTest, RejectsMalformedAndImpossibleTimes) {
    useZone(kCentralEurope);
    // Fields out of range, dates that mktime would carry into the next month, the local time
    // skipped when summer time starts, and any change to the exact YYYY-MM-DDTHH:MM:SS layout must
    // all be refused.
    const char* const cases[] = {
        "2026-02-30T00:00:00", // normalised by mktime to 2 March
        "2025-02-29T00:00:00", "2026-13-01T00:00:00", "2026-00-10T00:00:00",  "2026-04-31T00:00:00",
        "2026-01-00T00:00:00", "2026-01-01T24:00:00", "2026-01-01T23:60:00",  "2026-01-01T23:59:60",
        "2026-03-29T02:30:00", // skipped when summer time starts
        "2026-1-01T00:00:00",  "2026-01-01 00:00:00", "2026-01-01T00:00:00Z", "2026-01-01T00:00",
        "20260101T000000",     "2026-01-01T00:00:0x", "+026-01-01T00:00:00",  "",
    };
    for (const char* text : cases) {
        // 42 marks the untouched value that every refused parse must leave in place.
        Timestamp t(42);
        EXPECT_FALSE(Timestamp::parseIso(text, t)) << text;
        EXPECT_EQ(t.micros(), 42) << "changed by " << text;
    }
}

TEST(TimestampTest, NowFollowsTheSystemClock) {
    const auto before = std::chrono::system_clock::now();
    const Timestamp now = Timestamp::now();
    const auto after = std::chrono::system_clock::now();
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    // before and after bracket the call, so now must lie between them once both are counted in
    // microseconds.
    EXPECT_GE(now.micros(), duration_cast<microseconds>(before.time_since_epoch()).count());
    EXPECT_LE(now.micros(), duration_cast<microseconds>(after.time_since_epoch()).count());
    // Seconds since 1970, not some other epoch.
    EXPECT_LE(std::llabs(now.micros() / kSecond - static_cast<int64_t>(std::time(nullptr))), 2);
}

TEST(TimestampTest, ComparesByMicroseconds) {
    const Timestamp a(-5), b(7), b2(7);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(b >= a);
    EXPECT_TRUE(b == b2);
    EXPECT_TRUE(b <= b2);
    EXPECT_TRUE(b >= b2);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(b < b2);
    EXPECT_FALSE(b > b2);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b != b2);
    // A default-constructed Timestamp holds zero microseconds.
    EXPECT_EQ(Timestamp().micros(), 0);
}

} // namespace
