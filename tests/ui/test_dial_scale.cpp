// The gas dials' scale and text, from the sensor's gas record.
#include "DialScale.h"

#include <gtest/gtest.h>

using dial::Scale;

TEST(DialScale, RangeAndDecimalsFollowTheRecord) {
    struct Case {
        const char* gas;
        const char* unit;
        int pot, mbb, mbe;
        double lo, hi, min, max;
        int decimals;
    } cases[] = {
        {"O2", "Vol%", -1, 0, 250, 0, 25, -2.5, 27.5, 1},
        {"H2S", "ppm", 0, 0, 100, 0, 100, -10, 110, 0},
        {"CO", "ppm", 0, 0, 500, 0, 500, -50, 550, 0},
        {"CH4", "%LEL", -1, 0, 1000, 0, 100, -10, 110, 1},
        {"X", "ppm", -2, -100, 100, -1, 1, -1.2, 1.2, 2},
        {"Y", "ppm", 1, 0, 50, 0, 500, -50, 550, 0},
    };
    for (const Case& c : cases) {
        Scale s = dial::FromGasRecord(Scale{}, c.gas, c.unit, c.pot, c.mbb, c.mbe);
        EXPECT_EQ(s.gas, c.gas);
        EXPECT_EQ(s.unit, c.unit);
        EXPECT_DOUBLE_EQ(s.lo, c.lo) << c.gas;
        EXPECT_DOUBLE_EQ(s.hi, c.hi) << c.gas;
        EXPECT_DOUBLE_EQ(s.min(), c.min) << c.gas;
        EXPECT_DOUBLE_EQ(s.max(), c.max) << c.gas;
        EXPECT_EQ(s.decimals, c.decimals) << c.gas;
    }
}

// An end of zero or below gives no usable range, so the fallback comes back unchanged.
TEST(DialScale, RecordWithoutRangeKeepsTheFallback) {
    Scale fallback;
    fallback.lo = 0;
    fallback.hi = 300;
    for (int mbe : {0, -5}) {
        Scale s = dial::FromGasRecord(fallback, "CO", "ppm", 0, 0, mbe);
        EXPECT_EQ(s, fallback);
    }
}

// outside tests the record's lo..hi, not the stretched min..max: 25.1 lies below max 27.5 yet
// counts as outside.
TEST(DialScale, StretchBeyondTheEndsIsOutside) {
    Scale s = dial::FromGasRecord(Scale{}, "O2", "Vol%", -1, 0, 250);
    EXPECT_TRUE(s.outside(-0.1));
    EXPECT_FALSE(s.outside(0));
    EXPECT_FALSE(s.outside(25));
    EXPECT_TRUE(s.outside(25.1));
}

// A value that rounds to -0.0 is shown as 0.0; a scale without a gas is labelled with the channel
// name, the value without decimals and an empty unit line.
TEST(DialScale, ValueTextAndLabel) {
    Scale o2 = dial::FromGasRecord(Scale{}, "O2", "Vol%", -1, 0, 250);
    EXPECT_EQ(dial::FormatValue(o2, 20.94), "20.9");
    EXPECT_EQ(dial::FormatValue(o2, -0.04), "0.0") << "no negative zero";
    EXPECT_EQ(dial::FormatValue(o2, -2.5), "-2.5");
    EXPECT_EQ(dial::Label(o2, "EC3", 20.9), "O2\n20.9\nVol%");
    Scale unknown;
    EXPECT_EQ(dial::Label(unknown, "EC1", 12.4), "EC1\n12\n");
}
