// The Trend window's store of readings: the time span it keeps, sensors that
// come and go, the vertical range and the alarm text.
#include "TrendHistory.h"

#include <gtest/gtest.h>

namespace {

const double kH2sThresholds[3] = {5, 10, 15};

trend::History H2sHistory(int64_t span) {
    trend::History h(span);
    h.describe(1, "H2S", "ppm", 0, kH2sThresholds);
    return h;
}

} // namespace

// With a span of 60, adding one reading per second from 100 to 200 keeps 140 to 200, so a sample
// exactly 60 seconds older than the newest stays, and now() is the time of the latest add.
TEST(TrendHistory, KeepsOnlyTheSpan) {
    trend::History h = H2sHistory(60);
    for (int t = 100; t <= 200; t++)
        h.add(1, t, t - 100, 0);
    const auto& d = h.series(1).samples;
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d.front().t_s, 140);
    EXPECT_EQ(d.back().t_s, 200);
    EXPECT_EQ(h.now(), 200);
}

TEST(TrendHistory, UnfittedSensorsTakeNoSamples) {
    trend::History h = H2sHistory(60);
    // Sensors 2 and 7 were never described, so their readings are dropped and only sensor 1 counts
    // as fitted.
    h.add(2, 10, 5, 0);
    h.add(7, 10, 5, 0);
    EXPECT_TRUE(h.series(2).samples.empty());
    EXPECT_EQ(h.fittedCount(), 1);
    h.unfit(1);
    EXPECT_EQ(h.fittedCount(), 0);
    // Unfitting a sensor also drops its samples.
    EXPECT_TRUE(h.series(1).samples.empty());
}

TEST(TrendHistory, AnotherGasOrAClockGoingBackStartsAnew) {
    trend::History h = H2sHistory(300);
    h.add(1, 10, 3, 0);
    // Describing sensor 1 again with the same gas keeps its samples; the next describe, with
    // another gas, clears them.
    h.describe(1, "H2S", "ppm", 0, kH2sThresholds);
    EXPECT_EQ(h.series(1).samples.size(), 1u) << "the same gas keeps its line";
    h.describe(1, "CO", "ppm", 0, kH2sThresholds);
    EXPECT_TRUE(h.series(1).samples.empty());
    h.add(1, 20, 3, 0);
    // A time of 5 after 20 empties the series and starts it again with that one sample.
    h.add(1, 5, 3, 0);
    EXPECT_EQ(h.series(1).samples.size(), 1u);
    EXPECT_EQ(h.series(1).samples.front().t_s, 5);
}

TEST(TrendHistory, RangeCoversReadingsThresholdsAndZero) {
    trend::History h = H2sHistory(300);
    h.add(1, 1, 20, 0);
    // A single reading of 20 must give a range reaching below 0 and above 20.
    auto r = trend::ValueRange(h.series(1));
    EXPECT_LT(r.first, 0);
    EXPECT_GT(r.second, 20);
    trend::Series flat;
    // A series with no samples still yields a range whose lower end is below its upper end.
    auto f = trend::ValueRange(flat);
    EXPECT_LT(f.first, f.second) << "never an empty range";
}

TEST(TrendHistory, AlarmTextAndSummary) {
    struct Case {
        uint16_t status;
        const char* text;
    } cases[] = {{0, ""}, {0x0001, "AL1"}, {0x0003, "AL1 AL2"}, {0x0018, "STEL TWA"}, {0x1000, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(trend::AlarmText(c.status), c.text) << c.status;

    trend::History h = H2sHistory(300);
    const double o2[3] = {19, 17, 23};
    h.describe(3, "O2", "Vol%", 1, o2);
    // Before any reading, each described sensor's line shows "-" in place of a value.
    EXPECT_EQ(trend::Summary(h), "H2S - ppm\nO2 - Vol%\n");
    h.add(1, 1, 12, 0x0003);
    h.add(3, 1, 20.9, 0);
    // Values print without trailing zeros (12, 20.9), and the alarm names follow the unit only
    // when the status has named bits.
    EXPECT_EQ(trend::Summary(h), "H2S 12 ppm AL1 AL2\nO2 20.9 Vol%\n");
}
