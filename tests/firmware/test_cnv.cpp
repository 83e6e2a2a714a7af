/*
 * Checks the firmware's conversion library: saturating 16-bit arithmetic, conversions between ADC
 * counts, a 0 to 10000 norm and readouts, lookup tables of 17, 9 and 33+33 points, compensation
 * modes, smoothing filters, bit helpers, name tables, the LEL lookup and string routines. Most
 * tests loop over a table of cases and put the inputs into the failure message. LogCapture
 * collects the firmware's log, where each division by zero leaves one kZeroDivisor line; tests
 * expect an empty log where no such division occurs. The globals sprache and device.lel_standard
 * select language and region and are set back to 0 after tests that change them.
 */
#include "GasNames.h"
#include "LogCapture.h"
#include "cnv.h"
#include "dsp.h"
#include "main.h"
#include "sensor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The exact line MulDiv logs on a zero divisor; comparing the whole captured text also checks that
// it appears once per division.
const char kZeroDivisor[] = "*** MulDiv: c = 0 ***\n";

// ---------------------------------------------------------------------------
// Core arithmetic

TEST(CnvMulDiv, RoundsHalvesAwayFromZeroAndSaturates) {
    struct Case {
        s16 a, b, c, q;
    };
    // a*b/c with halves rounded away from zero: 3*1/2 = 1.5 gives 2 and -3*1/2 gives -2, while
    // 5*5/7 = 3.57 gives 4. Results are clipped to ±32767, so -32768*1/1 gives -32767 and
    // -32768*1/-1 gives 32767. No case here logs anything.
    const Case cases[] = {
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, 2, 1},
        {1, 1, -2, -1},
        {3, 1, 2, 2},
        {-3, 1, 2, -2},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {-2, 1, 3, -1},
        {5, 5, 7, 4},
        {0, -7, 3, 0},
        {100, 100, 3, 3333},
        {300, 300, 1, 32767},
        {-300, 300, 1, -32767},
        {-32768, -32768, 1, 32767},
        {-32768, 1, 1, -32767},
        {-32768, -32768, -32768, -32767},
        {32767, 32767, 32767, 32767},
        {-32768, 1, -1, 32767},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.q) << c.a << " * " << c.b << " / " << c.c;
    EXPECT_EQ(log.text, "");
}

TEST(CnvMulDiv, ZeroDivisorLogsAndSaturatesBySignOfProduct) {
    struct Case {
        s16 a, b, q;
    };
    // With c = 0 the sign of a*b alone decides between 32767 and -32767.
    const Case cases[] = {{5, 5, 32767}, {-5, 5, -32767}, {5, -5, -32767}, {-5, -5, 32767}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(MulDiv(c.a, c.b, 0), c.q) << c.a << " * " << c.b;
        EXPECT_EQ(log.text, kZeroDivisor);
    }
}

// Computes in 64 bits, so nothing overflows before rounding. (2|p|/|c| + 1)/2 rounds the magnitude
// half up, e.g. |p| = 3, |c| = 2 gives (3 + 1)/2 = 2. The result is clamped to 32767 and then
// signed from p and c, so it never reaches -32768.
s16 ReferenceMulDiv(s16 a, s16 b, s16 c) {
    int64_t p = (int64_t)a * b;
    int64_t q = (2 * std::llabs(p) / std::llabs((int64_t)c) + 1) / 2;
    if (q > 32767)
        q = 32767;
    return (s16)(((p < 0) != (c < 0)) ? -q : q);
}

TEST(CnvMulDiv, MatchesWideReferenceForRandomOperands) {
    std::mt19937 rng(730);
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::uniform_int_distribution<int> small(-40, 40); // many exact halves
    LogCapture log;
    for (int i = 0; i < 200000; i++) {
        // Even rounds use small a and b, which makes many exact halves; every third round uses a
        // small c. Zero divisors are skipped because they log.
        bool narrow = i % 2 == 0;
        s16 a = (s16)(narrow ? small(rng) : full(rng));
        s16 b = (s16)(narrow ? small(rng) : full(rng));
        s16 c = (s16)(i % 3 == 0 ? small(rng) : full(rng));
        if (c == 0)
            continue;
        ASSERT_EQ(MulDiv(a, b, c), ReferenceMulDiv(a, b, c)) << a << " * " << b << " / " << c;
    }
    EXPECT_EQ(log.text, "");
}

TEST(CnvArithmetic, SaturatingAddSubAbsLimit) {
    // Add and Sub saturate at ±32767, so -32768 never comes out; Abs(-32768) is likewise 32767.
    EXPECT_EQ(Add(32000, 767), 32767);
    EXPECT_EQ(Add(32000, 768), 32767);
    EXPECT_EQ(Add(-32000, -768), -32767);
    EXPECT_EQ(Add(-5, 3), -2);
    EXPECT_EQ(Sub(-32000, 1000), -32767);
    EXPECT_EQ(Sub(32000, -1000), 32767);
    EXPECT_EQ(Sub(0, -32768), 32767);
    EXPECT_EQ(Sub(5, 8), -3);
    EXPECT_EQ(Abs(-32768), 32767);
    EXPECT_EQ(Abs(-5), 5);
    EXPECT_EQ(Abs(7), 7);
    EXPECT_EQ(Limit(5, 0, 10), 5);
    EXPECT_EQ(Limit(-1, 0, 10), 0);
    EXPECT_EQ(Limit(11, 0, 10), 10);
    EXPECT_EQ(Limit(5, 10, 0), 0); // lo first, then hi wins
}

TEST(CnvArithmetic, RoundToMultiple) {
    struct Case {
        s16 x, n, r;
    };
    // Rounds to the nearest multiple of n with halves toward zero: 15 gives 10, 16 gives 20, -15
    // gives -10. n of 0 or 1 leaves x unchanged. A multiple beyond ±32767 is replaced by the one
    // inside, so 32766 gives 32760.
    const Case cases[] = {
        {15, 10, 10},         {16, 10, 20},         {-15, 10, -10},       {-16, 10, -20},
        {14, 10, 10},         {-14, 10, -10},       {0, 10, 0},           {7, 5, 5},
        {8, 5, 10},           {123, 0, 123},        {-123, 1, -123},      {32756, 10, 32760},
        {32766, 10, 32760}, // rounding up would leave the range
        {-32756, 10, -32760}, {-32766, 10, -32760}, {-32758, 10, -32760},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Round(c.x, c.n), c.r) << c.x << " to " << c.n;
}

TEST(CnvArithmetic, ChangePotBothWays) {
    struct Case {
        s16 v;
        s8 from, to;
        s16 r;
    };
    // Rescales a value from 10^from to 10^to. Scaling up saturates, e.g. 3277*10 gives 32767.
    // Scaling down truncates toward zero: 12345 from -3 to -1 gives 123, and -19 from 0 to 1 gives
    // -1.
    const Case cases[] = {
        {12345, -1, -3, 32767}, {12345, -3, -1, 123},    {-12345, -1, -3, -32767},
        {-12345, -3, -1, -123}, {3276, 0, -1, 32760},    {3277, 0, -1, 32767},
        {-3276, 0, -1, -32760}, {-3277, 0, -1, -32767},  {1, 0, -4, 10000},
        {1, 0, -5, 32767},      {-19, 0, 1, -1},         {19, 0, 1, 1},
        {5, 2, 2, 5},           {-32768, 0, -1, -32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangePot(c.v, c.from, c.to), c.r)
            << c.v << " from " << (int)c.from << " to " << (int)c.to;
}

TEST(CnvArithmetic, ComparePotVal) {
    struct Case {
        s16 a;
        s8 pa;
        s16 b;
        s8 pb;
        s8 r;
    };
    // Compares a·10^pa with b·10^pb and returns -1, 0 or 1; e.g. 1e1 equals 10 and 12e-1 = 1.2 is
    // greater than 1. Values far outside 16 or 32 bits, such as 3e9, still compare correctly.
    const Case cases[] = {
        {1, 1, 10, 0, 0},
        {1, 1, 9, 0, 1},
        {1, 1, 11, 0, -1},
        {12, -1, 1, 0, 1},
        {10, -1, 1, 0, 0},
        {-1, 2, -99, 0, -1},
        {5, 0, 5, 0, 0},
        {0, 5, 0, -3, 0},
        {0, 5, 1, 0, -1},
        {1, 10, 32767, 0, 1},
        {-1, 10, -32767, 0, -1},
        {32767, 0, 1, 10, -1},
        {-32768, 1, -32768, 0, -1},
        {-32768, 0, -32768, 0, 0},
        {32767, 3, -32768, 0, 1},
        {3, 9, 1, 0, 1}, // 3e9 does not fit 32 bits
        {-3, 9, -1, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComparePotVal(c.a, c.pa, c.b, c.pb), c.r)
            << c.a << "e" << (int)c.pa << " vs " << c.b << "e" << (int)c.pb;
}

// ---------------------------------------------------------------------------
// Norm conversions

TEST(CnvNorm, AdcToNormAndReadoutRoundTrip) {
    LogCapture log;
    // (adc - zero)*10000/span, rounded: 600 - 100 = 500 of 1000 gives 5000; 1/3 of the span gives
    // 3333 and 2/3 gives 6667.
    EXPECT_EQ(ADC2Norm(600, 100, 1000), 5000);
    EXPECT_EQ(ADC2Norm(100, 100, 1000), 0);
    EXPECT_EQ(ADC2Norm(50, 100, 1000), -500);
    EXPECT_EQ(ADC2Norm(1, 0, 3), 3333);
    EXPECT_EQ(ADC2Norm(2, 0, 3), 6667);
    EXPECT_EQ(ADC2Norm(-32768, 32767, 1), -32767); // difference beyond 16 bits
    EXPECT_EQ(ADC2Norm(3, 1, 0), 20000);           // span 0 counts as 1, no log
    EXPECT_EQ(log.text, "");

    // Maps the norm 0 to 10000 onto the readout range lo to hi: 5000 on -20 to 20 gives 0, 3333 on
    // 0 to 100 gives 33.
    EXPECT_EQ(Norm2Readout(5000, 0, 100), 50);
    EXPECT_EQ(Norm2Readout(5000, -20, 20), 0);
    EXPECT_EQ(Norm2Readout(3333, 0, 100), 33);
    EXPECT_EQ(Norm2Readout(5000, 0, 1), 1); // the half goes up
    EXPECT_EQ(Norm2Readout(10000, 100, 0), 0);

    // The readout is first rounded to a multiple of the last argument, as Round does, then mapped
    // back onto 0 to 10000; a step of 0 leaves it unrounded.
    EXPECT_EQ(Readout2Norm(50, 0, 100, 1), 5000);
    EXPECT_EQ(Readout2Norm(55, 0, 100, 10), 5000); // 55 rounds to 50
    EXPECT_EQ(Readout2Norm(56, 0, 100, 10), 6000);
    EXPECT_EQ(Readout2Norm(0, -20, 20, 0), 5000);
    EXPECT_EQ(log.text, "");
}

TEST(CnvNorm, ReadoutToNormOnEmptyRangeLogs) {
    LogCapture log;
    // An empty range divides by zero, so the call logs and saturates.
    EXPECT_EQ(Readout2Norm(20, 20, 20, 1), 32767);
    EXPECT_EQ(log.text, kZeroDivisor);
}

TEST(CnvNorm, AmplifiedToNorm) {
    LogCapture log;
    // Unit gain is the plain conversion; twice the gain on twice the signal
    // gives the same norm.
    EXPECT_EQ(Amplified2Norm(600, 100, 100, 1000), ADC2Norm(600, 100, 1000));
    EXPECT_EQ(Amplified2Norm(1200, 200, 100, 1000), 5000);
    EXPECT_EQ(Amplified2Norm(1000, 400, 0, 500), 5000);
    EXPECT_EQ(Amplified2Norm(0, 250, 100, 1000), -1000);
    EXPECT_EQ(log.text, "");
}

TEST(CnvNorm, AmplifiedToNormWithVanishingSpanLogs) {
    struct Case {
        s16 zero, r;
    };
    // s = 1 * 100 / 1000 rounds to 0: t1 saturates, the difference wraps.
    const Case cases[] = {{0, 32767}, {50, 27767}, {-100, -22769}};
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(Amplified2Norm(10, 1, c.zero, 100), c.r) << c.zero;
        EXPECT_EQ(log.text, kZeroDivisor);
    }
}

// ---------------------------------------------------------------------------
// Tables

// Slope 100 per interval in the lower half, 200 in the upper half.
const s16 kAsc16[17] = {0,    100,  200,  300,  400,  500,  600,  700, 800,
                        1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400};
const s16 kDesc16[17] = {2400, 2300, 2200, 2100, 2000, 1900, 1800, 1700, 1600,
                         1400, 1200, 1000, 800,  600,  400,  200,  0};
// Dead band at the bottom: three points at 0.
const s16 kDead16[17] = {0,   0,   0,   100,  200,  300,  400,  500, 600,
                         700, 800, 900, 1000, 1100, 1200, 1300, 1400};
const s16 kSteep16[17] = {0,     2000,  4000,  6000,  8000,  10000, 12000, 14000, 16000,
                          18000, 20000, 22000, 24000, 26000, 28000, 30000, 32000};
// All zeros: every interval is flat, which forces zero divisors in inverse lookups and zero
// compensation factors.
const s16 kFlat16[17] = {};
// Nine points 1250 norm apart, with growing slope.
const s16 kAsc8[9] = {0, 100, 300, 600, 1000, 1500, 2100, 2800, 3600};
const s16 kDesc8[9] = {3600, 2800, 2100, 1500, 1000, 600, 300, 100, 0};

// Seventeen points 625 norm apart, interpolated with rounding. 312 is 0.4992 of the first
// interval, 49.92, giving 50; 5312 is 312 past point 8 on slope 200, giving 900. Beyond the ends
// the end interval is extended: 32767 gives 2400 + 22767*200/625 = 9685. Results are clipped to
// ±32767. InvLinearize must agree on every case.
TEST(CnvTable, NormToValue17) {
    struct Case {
        const s16* T;
        s16 x, y;
    };
    const Case cases[] = {
        {kAsc16, 0, 0},           {kAsc16, 625, 100},         {kAsc16, 312, 50},
        {kAsc16, 313, 50},        {kAsc16, 5000, 800},        {kAsc16, 5312, 900},
        {kAsc16, 10000, 2400},    {kAsc16, 9999, 2400},       {kAsc16, -5, -1}, // extrapolated
        {kAsc16, -625, -100},     {kAsc16, 10625, 2600},      {kAsc16, 32767, 9685},
        {kDesc16, 312, 2350},     {kDesc16, 10000, 0},        {kDesc16, -625, 2500},
        {kSteep16, 32767, 32767}, {kSteep16, -32768, -32767},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(x2y_16(c.x, c.T), c.y) << c.x;
        EXPECT_EQ(InvLinearize(c.x, c.T), c.y) << c.x;
    }
}

TEST(CnvTable, ValueToNorm17) {
    struct Case {
        const s16* T;
        s16 y, x;
    };
    // The inverse searches the table for the value and interpolates back to the norm, rounding
    // 312.5 up to 313. Below the first or past the last point it extends the end interval, giving
    // negative norms or norms above 10000.
    const Case cases[] = {
        {kAsc16, 0, 0},        {kAsc16, 100, 625},
        {kAsc16, 50, 313}, // half up
        {kAsc16, 900, 5313},   {kAsc16, 2400, 10000},
        {kAsc16, 2600, 10625}, {kAsc16, -10, -63}, // below the table: negative norm
        {kDesc16, 2350, 313},  {kDesc16, 0, 10000},
        {kDesc16, 2500, -625}, {kDesc16, -200, 10625},
        {kDesc16, 1500, 5313}, {kDead16, 0, 1250}, // the end of the dead band, not a flat interval
        {kDead16, 50, 1563},
    };
    LogCapture log;
    for (const Case& c : cases) {
        EXPECT_EQ(y2x_16(c.y, c.T), c.x) << c.y;
        EXPECT_EQ(Linearize(c.y, c.T), c.x) << c.y;
    }
    EXPECT_EQ(log.text, "");
}

TEST(CnvTable, ValueToNormOnFlatIntervalLogs) {
    LogCapture log;
    // A value inside a flat interval needs a division by zero; y2x_16 logs it and returns 32767.
    EXPECT_EQ(y2x_16(5, kFlat16), 32767);
    EXPECT_EQ(log.text, kZeroDivisor);
}

TEST(CnvTable, NinePointTables) {
    struct Case {
        s16 x, y;
    };
    // At 1250 norm per interval, 625 is half of 0 to 100, giving 50, and 3125 is half way between
    // 300 and 600, giving 450. The same pairs must hold in both directions.
    const Case forward[] = {{0, 0},        {625, 50},     {1250, 100},  {3125, 450},
                            {10000, 3600}, {11250, 4400}, {-1250, -100}};
    for (const Case& c : forward) {
        EXPECT_EQ(x2y_8(c.x, kAsc8), c.y) << c.x;
        EXPECT_EQ(y2x_8(c.y, kAsc8), c.x) << c.y;
    }
    EXPECT_EQ(x2y_8(1250, kDesc8), 2800);
    EXPECT_EQ(y2x_8(2450, kDesc8), 1875);
    EXPECT_EQ(y2x_8(-100, kDesc8), 11250);
}

// yx table: y_k = 10 k over x_k = k * k.
struct YxTable {
    s16 v[66];
    YxTable() {
        for (int k = 0; k < 33; k++) {
            v[k] = (s16)(10 * k);
            v[33 + k] = (s16)(k * k);
        }
    }
};

TEST(CnvTable, YxTablesBothWays) {
    const YxTable t;
    struct Case {
        s16 x, y;
    };
    const Case forward[] = {
        {0, 0},     {4, 20},     {6, 24},     // 20 + 2 * 10 / 5
        {-2, -20},  {1024, 320}, {1100, 332}, // first and last interval extended
        {961, 310},
    };
    // Past x = 1024 the last interval 961 to 1024 is extended: 320 + 76*10/63 = 332.06 gives 332.
    for (const Case& c : forward)
        EXPECT_EQ(x2y_yx(c.x, t.v), c.y) << c.x;
    const Case inverse[] = {
        {0, 0},    {4, 20},     {7, 25}, // 4 + 5 * 5 / 10 = 6.5 rounds up
        {-1, -10}, {1024, 320}, {1087, 330},
    };
    // Below y = 0 the first interval (x 0 to 1, y 0 to 10) is extended, so y = -10 gives x = -1.
    for (const Case& c : inverse)
        EXPECT_EQ(y2x_yx(c.y, t.v), c.x) << c.y;
}

// Two equal x values make an interval of zero width. At x = 25 the lookup gives the lower y, 50,
// without dividing by that width, so nothing is logged.
TEST(CnvTable, YxVerticalStepTakesTheLowerBranch) {
    YxTable t;
    t.v[33 + 6] = t.v[33 + 5]; // x5 = x6 = 25: y jumps from 50 to 60
    LogCapture log;
    EXPECT_EQ(x2y_yx(25, t.v), 50);
    EXPECT_EQ(x2y_yx(37, t.v), 65); // 60 + 12 * 10 / 24
    EXPECT_EQ(log.text, "");
}

// In these cases mode 0 or -1 reads the table forward, and mode 1 or 5 inverts it as y2x_16 does.
// Forward, the offset from the interval's first point is truncated toward zero, so kDesc16 at 312
// gives 2400 - 49 = 2351.
TEST(CnvTable, LinearisierungTruncatesForwardAndRoundsInverse) {
    struct Case {
        s8 mode;
        const s16* T;
        s16 in, out;
    };
    const Case cases[] = {
        {0, kAsc16, 312, 49}, // x2y_16 gives 50
        {0, kAsc16, -5, 0},   // truncated toward zero; x2y_16 gives -1
        {-1, kAsc16, 625, 100},  {0, kAsc16, 10000, 2400},    {0, kAsc16, 10625, 2600},
        {0, kDesc16, 312, 2351}, {0, kSteep16, 32767, 32767}, {0, kSteep16, -32768, -32767},
        {1, kAsc16, 50, 313},    {1, kAsc16, -10, -63},       {5, kDesc16, 2350, 313},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Linearisierung(c.mode, c.in, c.T), c.out)
            << "mode " << (int)c.mode << " in " << c.in;
}

// ---------------------------------------------------------------------------
// Compensation

const s16 kFactor16[17] = {10000, 10500, 11000, 11500, 12000, 12500, 13000, 13500, 14000,
                           14500, 15000, 15500, 16000, 16500, 17000, 17500, 18000};
const s16 kFactor8[9] = {10000, 11000, 12000, 13000, 14000, 15000, 16000, 17000, 18000};

TEST(CnvCompensation, ModesPickTableAndOperation) {
    struct Case {
        char mode;
        const s16* T;
        s16 v, x, komp, infl;
    };
    // In these cases 'a' subtracts the table value at x and 'A' does the same reading only nine
    // points. Their Influence adds it, e.g. 1000 at 1250 gives 800 and 1200 with 17 points. 'm'
    // and 'M' divide v by factor/10000 and Influence multiplies: factor 11000 gives
    // 1000*10000/11000 = 909 and 1100. Results saturate at ±32767.
    const Case cases[] = {
        // The same 17-point table read as 17 or as 9 points.
        {'a', kAsc16, 1000, 1250, 800, 1200},         {'A', kAsc16, 1000, 1250, 900, 1100},
        {'a', kAsc16, -32000, 10000, -32767, -29600}, {'A', kAsc8, 32000, 10000, 28400, 32767},
        {'m', kFactor16, 1000, 0, 1000, 1000},        {'m', kFactor16, 1000, 1250, 909, 1100},
        {'M', kFactor8, 1000, 1250, 909, 1100},       {'x', kFactor8, -1000, 2500, -833, -1200},
        {'m', kFactor16, 30000, 10000, 16667, 32767},
    };
    LogCapture log;
    for (const Case& c : cases) {
        EXPECT_EQ(Kompensation(c.mode, c.v, c.x, c.T), c.komp) << c.mode << " " << c.v;
        EXPECT_EQ(Compensate(c.mode, c.v, c.x, c.T), c.komp) << c.mode << " " << c.v;
        EXPECT_EQ(Influence(c.mode, c.v, c.x, c.T), c.infl) << c.mode << " " << c.v;
    }
    EXPECT_EQ(log.text, "");
    // For these arguments Kompensation_Quergase gives its input back unchanged.
    EXPECT_EQ(Kompensation_Quergase(1234, 2), 1234);
}

TEST(CnvCompensation, ZeroFactorLogs) {
    LogCapture log;
    // A zero factor makes the division by zero that logs and saturates by sign. Influence
    // multiplies by zero and logs nothing, so two log lines are expected.
    EXPECT_EQ(Kompensation('m', 100, 5000, kFlat16), 32767);
    EXPECT_EQ(Kompensation('M', -100, 5000, kFlat16), -32767);
    EXPECT_EQ(Influence('m', 100, 5000, kFlat16), 0);
    EXPECT_EQ(log.text, std::string(kZeroDivisor) + kZeroDivisor);
}

// ---------------------------------------------------------------------------
// Filters

TEST(CnvFilter, AverageAndShifts) {
    const s16 pos[] = {1, 2, 4};
    const s16 neg[] = {-1, -2, -4};
    // (1 + 2 + 4)/3 = 2.33 gives 2. The three 32767 values give 32767, so their sum is not held in
    // 16 bits.
    EXPECT_EQ(Average(pos, 3), 2);
    EXPECT_EQ(Average(neg, 3), -2);
    const s16 big[] = {32767, 32767, 32767};
    EXPECT_EQ(Average(big, 3), 32767);

    s16 l[4] = {1, 2, 3, 4};
    // ShiftList drops the first entry and appends at the end: {1, 2, 3, 4} with 9 becomes {2, 3,
    // 4, 9}. RShiftList inserts at the front and drops the last; with n = 1 only entry 0 changes.
    ShiftList(l, 9, 4);
    EXPECT_EQ(l[0], 2);
    EXPECT_EQ(l[3], 9);
    EXPECT_EQ(l[2], 4);
    RShiftList(l, 7, 4);
    EXPECT_EQ(l[0], 7);
    EXPECT_EQ(l[1], 2);
    EXPECT_EQ(l[3], 4);
    RShiftList(l, 5, 1);
    EXPECT_EQ(l[0], 5);
    EXPECT_EQ(l[1], 2);
}

TEST(CnvFilter, AveragingFilterSlidesOverTheLastSamples) {
    s16 one[1] = {0};
    EXPECT_EQ(AveragingFilter(one, 42, 1), 42);
    EXPECT_EQ(one[0], 42);

    s16 buf[4] = {0, 0, 0, 99}; // the fourth entry is outside the window
    const s16 in[] = {3, 6, 9, 12};
    // The window holds the newest n samples: 3 alone averages to 1, then 9/3 = 3 and 18/3 = 6; at
    // 12 the oldest drops out, (6 + 9 + 12)/3 = 9. Entries past n are never touched.
    const s16 out[] = {1, 3, 6, 9};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(AveragingFilter(buf, in[k], 3), out[k]) << k;
    EXPECT_EQ(buf[3], 99);
}

TEST(CnvFilter, DynamicAveragingDropsOldSamplesWhileMoving) {
    struct Case {
        s16 before[4];
        u8 n;
        s16 band, x, out;
    };
    // A new sample far from the stored ones shrinks the averaging window to the newest samples.
    // With band 10 a step to 120 keeps three of four, (120 + 200)/3 gives 106, and a step to 160
    // keeps two, (160 + 100)/2 = 130.
    const Case cases[] = {
        {{100, 100, 100, 100}, 4, 10, 104, 101}, // steady: plain average
        {{100, 100, 100, 100}, 4, 10, 120, 106}, // flag 1: newest three
        {{100, 100, 100, 100}, 4, 10, 160, 130}, // flag 2: newest two
        {{100, 100, 100, 100}, 2, 10, 125, 125}, // flag 1: newest one
        {{100, 100, 100, 100}, 2, 10, 160, 130}, // flag 2 needs three samples
        {{0, 0, 0, 0}, 1, 0, 77, 77},
        // 16-bit differences: -32768 - 0 counts as 32767, within the band.
        {{32767, 0, 0, 0}, 2, 32767, -32768, 0},
    };
    for (const Case& c : cases) {
        s16 buf[4] = {c.before[0], c.before[1], c.before[2], c.before[3]};
        EXPECT_EQ(DynamicAveragingFilter(buf, c.x, c.n, c.band), c.out) << c.x << " n " << (int)c.n;
        EXPECT_EQ(buf[0], c.x); // newest first
    }
}

TEST(CnvFilter, DynamicAveragingFollowsAStepFasterThanPlainAveraging) {
    s16 dyn[4] = {100, 100, 100, 100};
    s16 plain[4] = {100, 100, 100, 100};
    // After a step from 100 to 200 the dynamic filter reaches the new level on the second sample,
    // while the plain average needs all four.
    const s16 dyn_out[] = {150, 200, 200, 200};
    const s16 plain_out[] = {125, 150, 175, 200};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(DynamicAveragingFilter(dyn, 200, 4, 10), dyn_out[k]) << k;
        EXPECT_EQ(AveragingFilter(plain, 200, 4), plain_out[k]) << k;
    }
}

TEST(CnvFilter, ToleranzbandHoldsAndCatchesUp) {
    // old 100, band 10, f 2: held from 80 to 110.
    struct Case {
        s16 x, shown;
        bool counted;
    };
    const Case cases[] = {
        {100, 100, false}, {80, 100, false}, {110, 100, false},  {95, 100, false}, {79, 97, true},
        {75, 85, true},    {70, 70, true},   {69, 69, true},     {111, 102, true}, {115, 110, true},
        {120, 120, true},  {121, 121, true}, {-500, -500, true},
    };
    for (const Case& c : cases) {
        // count starts at 3; inputs outside the held range set it to 10, inputs inside leave it at
        // 3.
        u8 count = 3;
        EXPECT_EQ(Toleranzband(c.x, 100, 10, 2, &count), c.shown) << c.x;
        EXPECT_EQ(count, c.counted ? 10 : 3) << c.x;
    }
    u8 count = 0;
    EXPECT_EQ(Toleranzband(99, 100, 10, 0, &count), 99); // f 0: nothing held below
    EXPECT_EQ(count, 10);
}

// ---------------------------------------------------------------------------
// Bits

TEST(CnvBits, MasksAndRangeChecks) {
    // Positions past the type's width are ignored: GetBit8 at 8 reads 0, and setting bit 8,
    // clearing bit 9 or setting bit 16 leaves the value as it was.
    EXPECT_EQ(GetBitMask(0), 1);
    EXPECT_EQ(GetBitMask(15), 0x8000);
    EXPECT_EQ(GetBit8(0x80, 7), 1);
    EXPECT_EQ(GetBit8(0x7F, 7), 0);
    EXPECT_EQ(GetBit8(0xFF, 8), 0);
    u8 v = 0;
    SetBit8(&v, 3);
    SetBit8(&v, 8);
    EXPECT_EQ(v, 0x08);
    v = 0xFF;
    ClearBit8(&v, 0);
    ClearBit8(&v, 9);
    EXPECT_EQ(v, 0xFE);
    u16 w = 0;
    SetBit16(&w, 15);
    SetBit16(&w, 16);
    EXPECT_EQ(w, 0x8000);
}

// ---------------------------------------------------------------------------
// Names

class CnvNames : public ::testing::Test {
protected:
    // The tests change the language global, so it goes back to 0 for the tests after them.
    void TearDown() override { sprache = 0; }
};

// The firmware's names are padded with spaces to fixed widths; stripping them lets them compare
// with the host names. An all-space name gives "".
std::string Trimmed(const char* s) {
    std::string t(s);
    size_t end = t.find_last_not_of(' ');
    return end == std::string::npos ? "" : t.substr(0, end + 1);
}

TEST_F(CnvNames, UnitTexts) {
    struct Case {
        u8 code;
        const char* long0;
        const char* long1;
    };
    // Codes past the table, such as 22 and 255, map to index 0, whose text is blanks. Language 0
    // takes the first variant and any other the second.
    const Case cases[] = {
        {0, "      ", "      "},  {1, "ppm", "ppm"},         {3, "%UEG", "%LEL"},
        {6, "mg/m3", "mg/m3"},    {16, "Digit", "digit"},    {21, "Digit", "counts"},
        {22, "      ", "      "}, {255, "      ", "      "},
    };
    for (const Case& c : cases) {
        sprache = 0;
        EXPECT_STREQ(ge_string_long_from_ge(c.code), c.long0) << (int)c.code;
        sprache = 1;
        EXPECT_STREQ(ge_string_long_from_ge(c.code), c.long1) << (int)c.code;
        sprache = 7; // any other language takes the second variant
        EXPECT_STREQ(ge_string_long_from_ge(c.code), c.long1) << (int)c.code;
    }
    EXPECT_EQ(GeTableIdx(21), 21);
    EXPECT_EQ(GeTableIdx(22), 0);
    EXPECT_STREQ(ge_kurz[5][0], "ug ");
    EXPECT_STREQ(ge_kurz[21][1], "cnt");
}

TEST_F(CnvNames, UnitTablesAgreeWithTheHostNames) {
    for (int v = 0; v < 2; v++) {
        for (int code = 0; code < GE_UNITS; code++) {
            EXPECT_EQ(Trimmed(ge_lang[code][v]), orn::gasUnitName(code, v)) << code;
            EXPECT_EQ(Trimmed(ge_kurz[code][v]), orn::gasUnitShortName(code, v)) << code;
        }
    }
}

TEST_F(CnvNames, GasNamesByCode) {
    struct Case {
        u8 code;
        const char *short0, *short1, *long0, *long1;
    };
    const Case cases[] = {
        {59, "CH4", "CH4", "CH4", "CH4"},         {104, "H2", "H2", "H2", "H2"},
        {81, "Pro", "Pro", "C3H8", "C3H8"},       {1, "Act", "Act", "Aceton", "Acetone"},
        {12, "Gem", "Mix", "Gemisch", "Cmb.Mix"}, {98, "Tol", "Tol", "Toluol", "Toluene"},
        {51, "nHx", "nHx", "n-Hexan", "nHexane"}, {253, "Tmp", "Tmp", "Temp", "Temp"},
        {2, "   ", "   ", "       ", "       "},  {255, "   ", "   ", "       ", "       "},
    };
    for (const Case& c : cases) {
        sprache = 0;
        EXPECT_STREQ(ga_string_short_from_ga(c.code), c.short0) << (int)c.code;
        EXPECT_STREQ(ga_string_long_from_ga(c.code), c.long0) << (int)c.code;
        sprache = 1;
        EXPECT_STREQ(ga_string_short_from_ga(c.code), c.short1) << (int)c.code;
        EXPECT_STREQ(ga_string_long_from_ga(c.code), c.long1) << (int)c.code;
    }
    // Gas codes map to compact name indexes; codes without a name, such as 2 and 255, give blank
    // names.
    EXPECT_EQ(GaTableIdx(0), 0);
    EXPECT_EQ(GaTableIdx(1), 1);
    EXPECT_EQ(GaTableIdx(253), 67);
}

// Every index must be below GA_NAMES, and each index from 1 up is used by exactly one code. Index
// 0 is left out of that count because several codes share it.
TEST_F(CnvNames, EveryNameIndexUsedOnceAndAgreesWithTheHostNames) {
    int uses[GA_NAMES] = {};
    for (int code = 0; code < 256; code++) {
        u8 idx = GaTableIdx((u8)code);
        ASSERT_LT(idx, GA_NAMES) << code;
        uses[idx]++;
        for (int v = 0; v < 2; v++) {
            EXPECT_EQ(Trimmed(ga_lang[idx][v]), orn::gasLongName(code, v)) << code;
            EXPECT_EQ(Trimmed(ga_kurz[idx][v]), orn::gasShortName(code, v)) << code;
        }
    }
    for (int idx = 1; idx < GA_NAMES; idx++)
        EXPECT_EQ(uses[idx], 1) << idx;
}

TEST_F(CnvNames, PerSensorTextsFollowTheSensorCodes) {
    for (u8 lang = 0; lang < 2; lang++) {
        sprache = lang;
        for (u8 s = 0; s < NSENSORS; s++) {
            u8 ga = SensorGasCode(s);
            u8 ge = SensorUnitCode(s);
            EXPECT_STREQ(ga_string_long(s), ga_string_long_from_ga(ga));
            EXPECT_STREQ(ga_string_short(s), ga_string_short_from_ga(ga));
            EXPECT_STREQ(ge_string_long(s), ge_string_long_from_ge(ge));
            EXPECT_STREQ(ge_string_short(s), ge_kurz[GeTableIdx(ge)][lang]);
            // The long name when it fits, else the short one.
            u16 width = Pixlen(ga_string_long(s));
            EXPECT_STREQ(ga_string_width(s, width), ga_string_long(s));
            EXPECT_STREQ(ga_string_width(s, (u16)(width - 1)), ga_string_short(s));
        }
    }
}

TEST(CnvLel, BothColumns) {
    struct Case {
        u8 code;
        u16 col1, col2;
    };
    const Case cases[] = {
        {59, 44, 50}, {104, 40, 40}, {60, 60, 55}, {81, 17, 20},
        {50, 9, 11},  {152, 27, 27}, {98, 10, 11}, {56, 0, 0}, // CO: not in the table
        {0, 0, 0},    {255, 0, 0},
    };
    // Codes missing from the table, such as CO, 0 and 255, give 0 in both columns. The region is
    // set back to 0 after the loop.
    for (const Case& c : cases) {
        device.lel_standard = 0;
        EXPECT_EQ(SearchLEL(c.code), c.col1) << (int)c.code;
        device.lel_standard = 2; // only 1 selects the second column
        EXPECT_EQ(SearchLEL(c.code), c.col1) << (int)c.code;
        device.lel_standard = 1;
        EXPECT_EQ(SearchLEL(c.code), c.col2) << (int)c.code;
    }
    device.lel_standard = 0;
}

// ---------------------------------------------------------------------------
// Strings

TEST(CnvString, LengthEmptyCompareAndPosition) {
    // A string with no terminator in its first 256 bytes reads as length 0, while a terminator at
    // index 255 gives 255.
    char unterminated[300];
    for (char& ch : unterminated)
        ch = 'x';
    EXPECT_EQ(String_Len("abc"), 3);
    EXPECT_EQ(String_Len(""), 0);
    EXPECT_EQ(String_Len(unterminated), 0);
    unterminated[255] = 0;
    EXPECT_EQ(String_Len(unterminated), 255);

    EXPECT_TRUE(String_IsEmpty("   "));
    EXPECT_TRUE(String_IsEmpty(""));
    EXPECT_FALSE(String_IsEmpty(" a "));

    // String_Compare returns the difference of the first differing bytes, read unsigned: 'c' - 'd'
    // = -1, and a shorter string gives 0 - 'c'.
    EXPECT_EQ(String_Compare("abc", "abc"), 0);
    EXPECT_EQ(String_Compare("abc", "abd"), -1);
    EXPECT_EQ(String_Compare("ab", "abc"), -'c');
    EXPECT_EQ(String_Compare("\xE4", "a"), 0xE4 - 'a'); // bytes compare unsigned

    // A character not found gives 255.
    EXPECT_EQ(String_Pos("hello", 'l'), 2);
    EXPECT_EQ(String_Pos("hello", 'z'), 255);
}

TEST(CnvString, BoundedCopyAndConcatenation) {
    char d[8];
    memset(d, 'x', sizeof d);
    // n is the buffer size: at most n - 1 characters are copied, then the terminator, so "abcdef"
    // with 4 gives "abc" and d[4] is untouched; n = 1 leaves an empty string.
    String_NCopy(d, "abcdef", 4);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(d[4], 'x');
    String_NCopy(d, "ab", 1);
    EXPECT_STREQ(d, "");

    memset(d, 'x', sizeof d);
    strcpy_g(d, "ab");
    // n bounds the whole result: "ab" plus "cdef" within 5 bytes gives "abcd" and the terminator,
    // and byte 5 stays 'x'. A full buffer takes nothing more.
    String_NCat(d, "cdef", 5);
    EXPECT_STREQ(d, "abcd");
    EXPECT_EQ(d[5], 'x');
    String_NCat(d, "zz", 5);
    EXPECT_STREQ(d, "abcd");

    char e[16] = "Ab";
    strcat_g(e, "cz9\xE4");
    // Only ASCII letters are changed; the 0xE4 byte stays as it is.
    EXPECT_STREQ(String_ToUpper(e), "ABCZ9\xE4");
}

TEST(CnvString, PrependZero) {
    struct Case {
        const char* s;
        u8 n;
        const char* r;
    };
    // Pads with leading zeros up to n characters, or keeps the last n when the string is longer:
    // "12345" with 3 gives "345". The same cases must pass with source and destination as one
    // buffer.
    const Case cases[] = {
        {"42", 5, "00042"}, {"12345", 3, "345"}, {"7", 1, "7"}, {"", 2, "00"}, {"123", 3, "123"},
    };
    for (const Case& c : cases) {
        char d[16];
        EXPECT_STREQ(String_PrependZero(d, c.s, c.n), c.r) << c.s;
        char in_place[16];
        strcpy_g(in_place, c.s);
        EXPECT_STREQ(String_PrependZero(in_place, in_place, c.n), c.r) << c.s;
    }
}

TEST(CnvString, DecimalConversions) {
    char buf[16];
    // Bounds of each type: itoa handles -32768, utoa 65535 and ultoa the full 32-bit range.
    EXPECT_STREQ(itoa(0, buf), "0");
    EXPECT_STREQ(itoa(-5, buf), "-5");
    EXPECT_STREQ(itoa(32767, buf), "32767");
    EXPECT_STREQ(itoa(-32768, buf), "-32768");
    EXPECT_STREQ(utoa(65535, buf), "65535");
    EXPECT_STREQ(ultoa(0, buf), "0");
    EXPECT_STREQ(ultoa(4294967295u, buf), "4294967295");
}

TEST(CnvString, Pot10) {
    struct Case {
        const char* in;
        s8 p;
        const char* out;
    };
    // Moves the decimal point by p in place. A negative p inserts a point and leading zeros ("5"
    // with -2 gives "0.05"); a positive p appends zeros; a minus sign stays in front. The buffer
    // must hold the longer result.
    const Case cases[] = {
        {"5", -2, "0.05"},   {"123", -1, "12.3"},   {"123", -3, "0.123"},   {"123", -4, "0.0123"},
        {"-5", -2, "-0.05"}, {"-123", -1, "-12.3"}, {"-123", -3, "-0.123"}, {"0", -1, "0.0"},
        {"12", 2, "1200"},   {"-12", 1, "-120"},    {"7", 0, "7"},
    };
    for (const Case& c : cases) {
        char buf[32];
        strcpy_g(buf, c.in);
        EXPECT_STREQ(String_Pot10(c.p, buf), c.out) << c.in << " e" << (int)c.p;
    }
}

TEST(CnvString, RightAlign) {
    char a[8] = "ab";
    // str_rebdg pads the string to width n with leading spaces in place and returns it. A longer
    // string is left unchanged and the pointer to its last n characters is returned, so "abcd"
    // with 2 gives b + 2.
    EXPECT_EQ(str_rebdg(5, a), a);
    EXPECT_STREQ(a, "   ab");
    char b[8] = "abcd";
    EXPECT_EQ(str_rebdg(2, b), b + 2);
    EXPECT_STREQ(b, "abcd");
    char c[8] = "abc";
    EXPECT_STREQ(str_rebdg(3, c), "abc");
}

TEST(CnvString, CodePageConversion) {
    struct Case {
        const char* display;
        const char* cp;
    };
    // Both directions agree on these.
    const Case both[] = {
        {" !%&+-./?09AZaz", " !%&+-./?09AZaz"},
        {"\x89\x8A\x8B\x8C\x8D\x8E", "\xC4\xD6\xDC\xE4\xF6\xFC"},
        {"", ""},
    };
    // Characters outside the supported set become '?' in either direction, and conversion stops at
    // the first terminator.
    char d[32];
    for (const Case& c : both) {
        EXPECT_STREQ(Convert_To_CP125x(d, c.display), c.cp);
        EXPECT_STREQ(Convert_From_CP125x(d, c.cp), c.display);
    }
    EXPECT_STREQ(Convert_From_CP125x(d, "("), "?");
    EXPECT_STREQ(Convert_From_CP125x(d, "a#b_:\x89"), "a?b???");
    EXPECT_STREQ(Convert_To_CP125x(d, "\xC4(\x7F"), "???");
    const char stop[] = {'a', 'b', 0, 'c', 0};
    EXPECT_STREQ(Convert_To_CP125x(d, stop), "ab");
}

} // namespace
