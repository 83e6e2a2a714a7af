/*
 * Fixed-point helpers for the measuring chain, built around one rounded, saturating a * b / c
 * routine that the norm conversions, table interpolation and compensation all call, so every
 * result stays within -32767..32767. ADC2Norm, Norm2Readout and Readout2Norm move values between
 * raw counts, the 0..NORM_FULL norm scale and a lo..hi readout range, and the lookup tables and
 * compensation curves work on that norm scale. Averaging and tolerance-band filters keep their
 * history in caller-owned buffers. The global sprache picks the name column of the unit and gas
 * tables, and device.lel_standard picks the column of the LEL table. The string routines never
 * touch more than STRING_MAX bytes.
 */
#include "cnv.h"

#include "dsp.h"
#include "main.h"
#include "sensor.h"
#include "sim_hooks.h"

// 0 selects the first column of every name table; any other value selects the second (see
// Variant).
u8 sprache;

// ---------------------------------------------------------------------------
// Core arithmetic

static s16 Saturate(s32 v) {
    // The clamp is symmetric, so -32768 is never produced and negating any result stays in range.
    if (v > 32767)
        return 32767;
    if (v < -32767)
        return -32767;
    return (s16)v;
}

static u32 Magnitude(s32 v) {
    // Gives the unsigned magnitude, so two magnitudes of up to 65535 can be multiplied in u32.
    return v < 0 ? (u32)(-v) : (u32)v;
}

// a * b / c on magnitudes, rounded half away from zero, limited to 32767 and
// signed like a * b / c. Operands come from 16-bit values or their
// differences (at most 65535 in magnitude), so the product fits in 32 bits;
// the remainder test equals (2 * a * b / c + 1) / 2 without doubling it.
static s16 RoundedQuotient(s32 a, s32 b, s32 c) {
    // The sign is worked out before the magnitudes drop it; a zero operand counts as not negative.
    bool product_negative = (a < 0 && b > 0) || (a > 0 && b < 0);
    if (c == 0) {
        sim_log("*** MulDiv: c = 0 ***\n");
        // A zero divisor is logged and saturates toward the sign of the product: (-5, 3, 0) gives
        // -32767, and (0, x, 0) gives +32767.
        return product_negative ? -32767 : 32767;
    }
    u32 p = Magnitude(a) * Magnitude(b);
    u32 d = Magnitude(c);
    u32 q = p / d;
    // Rounds up when 2 * remainder >= d. For 7 * 1 / 2: q = 3 and r = 1, and 1 >= 1, so the result
    // is 4. With a = -7 the result becomes -4, away from zero.
    if (p % d >= d - p % d)
        q++;
    // The clamp comes before the sign is applied, so the negative limit is -32767.
    if (q > 32767)
        q = 32767;
    // The result is negative when exactly one of the product and c is negative.
    return product_negative != (c < 0) ? (s16)(-(s32)q) : (s16)q;
}

s16 MulDiv(s16 a, s16 b, s16 c) {
    return RoundedQuotient(a, b, c);
}

s16 Add(s16 a, s16 b) {
    // Widened to 32 bits before clamping: 30000 + 5000 gives 32767 rather than wrapping.
    return Saturate((s32)a + b);
}

s16 Sub(s16 a, s16 b) {
    return Saturate((s32)a - b);
}

s16 Abs(s16 a) {
    // Abs(-32768) gives 32767.
    return Saturate(a < 0 ? -(s32)a : a);
}

// Expects lo <= hi; if lo > hi, every x comes back as hi.
s16 Limit(s16 x, s16 lo, s16 hi) {
    if (x < lo)
        x = lo;
    if (x > hi)
        x = hi;
    return x;
}

// Halves go toward zero, and a step that would leave the 16-bit range is not
// taken.
s16 Round(s16 x, s16 n) {
    // n == 0 is treated as a step of 1, which returns x unchanged.
    s32 step = n == 0 ? 1 : n;
    // C division truncates toward zero, so m is the multiple on the zero side and r has the sign
    // of x.
    s32 m = step * (x / step);
    s32 r = x - m;
    if (r >= 0) {
        // An exact half stays: x = 15, n = 10 gives 10, while 16 gives 20. The guard keeps 32766
        // at 32760 for n = 10, because 32760 < 32757 fails.
        if (2 * r > step && m < 32767 - step)
            m += step;
    } else {
        // Mirror case: x = -16, n = 10 gives m = -10 and r = -6; 12 > 10, so the result is -20.
        if (-2 * r > step && m - step >= -32766)
            m -= step;
    }
    return (s16)m;
}

// Moves v from decimal exponent from to exponent to. Going up divides and truncates (1234 from -2
// to 0 gives 12). Going down multiplies, and any |x| above 3276 saturates at ±32767 instead of
// multiplying.
s16 ChangePot(s16 v, s8 from, s8 to) {
    s32 x = v;
    while (from < to) {
        x /= 10;
        from++;
    }
    while (from > to) {
        if (x > 3276)
            x = 32767;
        else if (x < -3276)
            x = -32767;
        else
            x *= 10;
        from--;
    }
    return (s16)x;
}

// Compares a * 10^pa with b * 10^pb by bringing the larger exponent down to the smaller one. a =
// 5, pa = 0 against b = 49, pb = -1 compares 50 with 49 and returns 1.
s8 ComparePotVal(s16 a, s8 pa, s16 b, s8 pb) {
    s32 x = a;
    s32 y = b;
    // Once an operand is past any 16-bit magnitude its sign alone decides,
    // so scaling stops there and stays inside 32 bits.
    while (pa > pb && x >= -32768 && x <= 32768) {
        x *= 10;
        pa--;
    }
    while (pb > pa && y >= -32768 && y <= 32768) {
        y *= 10;
        pb--;
    }
    if (x > y)
        return 1;
    if (x < y)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Norm conversions

s16 ADC2Norm(s16 x, s16 zero, s16 span) {
    // Computes (x - zero) * 10000 / span. With x = 1500, zero = 500 and span = 2000 this gives
    // 5000, i.e. 50 %. A zero span is replaced by 1, so any offset saturates.
    return RoundedQuotient((s32)x - zero, NORM_FULL, span == 0 ? 1 : span);
}

s16 Norm2Readout(s16 n, s16 lo, s16 hi) {
    // Computes lo + n * (hi - lo) / 10000, with the span taken in 32 bits. n = 5000 over 0..200
    // gives 100.
    return Add(lo, RoundedQuotient(n, (s32)hi - lo, NORM_FULL));
}

s16 Readout2Norm(s16 r, s16 lo, s16 hi, s16 step) {
    // Inverse of Norm2Readout, with the offset snapped to step first. r = 103, lo = 0, hi = 200,
    // step = 5: Round gives 105, then 105 * 10000 / 200 = 5250. hi == lo goes to the logged
    // zero-divisor case.
    return RoundedQuotient(Round(Sub(r, lo), step), NORM_FULL, (s32)hi - lo);
}

// The amplified channel's span is gain/100 times the stored one; raw and zero
// are scaled separately so that neither product leaves 32 bits.
s16 Amplified2Norm(s16 raw, s16 gain, s16 zero, s16 span) {
    // A gain of 100 is unity, so the plain conversion applies.
    if (gain == 100)
        return ADC2Norm(raw, zero, span);
    // s holds gain * span / 1000, so raw * 1000 / s equals raw * 10000 * 100 / (gain * span). The
    // zero is subtracted on the unamplified scale: gain 200, span 1000, raw 600 and zero 100 give
    // 3000 - 1000 = 2000.
    s16 s = RoundedQuotient(gain, span, 1000);
    s16 t1 = RoundedQuotient(raw, 1000, s);
    s16 t2 = RoundedQuotient(zero, NORM_FULL, span);
    return (s16)(t1 - t2);
}

// ---------------------------------------------------------------------------
// Table interpolation

#define STEP_16 625
// 8 intervals of 1250 and 16 of 625 both span exactly NORM_FULL, so the tables have 9 and 17
// points.
#define STEP_8 1250
// A yx table holds 33 y-values followed by 33 x-values, 66 entries in all.
#define YX_POINTS 33

// Any x below 1 uses interval 0, and x past the end uses the last interval, so outside values
// extrapolate. x = 10000 with step 625 gives 16, clamped to 15, which lands exactly on T[16].
static u8 NormInterval(s16 x, s16 step, u8 last) {
    if (x < 1)
        return 0;
    s16 i = x / step;
    return i > last ? last : (u8)i;
}

static s16 NormToValue(s16 x, const s16* T, s16 step, u8 last) {
    u8 i = NormInterval(x, step, last);
    // Computes T[i] + (x - step * i) * (T[i + 1] - T[i]) / step. For x = 1000, T[1] = 100, T[2] =
    // 300: 375 * 200 / 625 = 120, so the result is 220. T needs last + 2 entries.
    return Add(T[i], RoundedQuotient((s32)x - step * i, (s32)T[i + 1] - T[i], step));
}

// Interval i with v between T[i] and T[i + 1]; values beyond either end get
// the outermost interval so that they extrapolate.
static u8 BisectInterval(s16 v, const s16* T, u8 intervals) {
    // The direction comes from the two end points, so falling curves work too, but the table must
    // be monotonic.
    bool ascending = T[0] < T[intervals];
    u8 lo = 0;
    u8 hi = intervals;
    // The loop narrows [lo, hi] until hi = lo + 1. v below T[0] keeps lo at 0, and v past the far
    // end ends at intervals - 1.
    while (hi - lo > 1) {
        u8 mid = (u8)((lo + hi) / 2);
        if (ascending ? v >= T[mid] : v <= T[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Inverse of NormToValue: step * i + (y - T[i]) * step / dy.
static s16 ValueToNorm(s16 y, const s16* T, s16 step, u8 intervals) {
    u8 i = BisectInterval(y, T, intervals);
    s32 dy = (s32)T[i + 1] - T[i];
    if (dy == 0) {
        // Called only for its log line; the result is discarded.
        RoundedQuotient(1, 1, 0); // logs the zero divisor
        return 32767;
    }
    return Add((s16)(step * i), RoundedQuotient((s32)y - T[i], step, dy));
}

// 15 is the index of the last interval, while the y2x functions pass the interval count (16) to
// BisectInterval.
s16 x2y_16(s16 x, const s16* T) {
    return NormToValue(x, T, STEP_16, 15);
}

// Same lookup as x2y_16: table value from norm.
s16 InvLinearize(s16 x, const s16* T) {
    return x2y_16(x, T);
}

s16 y2x_16(s16 y, const s16* T) {
    return ValueToNorm(y, T, STEP_16, 16);
}

// Same lookup as y2x_16: norm from table value.
s16 Linearize(s16 y, const s16* T) {
    return y2x_16(y, T);
}

s16 x2y_8(s16 x, const s16* T) {
    return NormToValue(x, T, STEP_8, 7);
}

s16 y2x_8(s16 y, const s16* T) {
    return ValueToNorm(y, T, STEP_8, 8);
}

// The x-values must ascend. The search finds the smallest index in 1..32 with xs[index] >= x, or
// 32 if there is none, so x at or below xs[1] uses interval 0 and x past xs[32] uses interval 31.
// Equal neighbouring x-values hit the logged zero divisor.
s16 x2y_yx(s16 x, const s16* T) {
    const s16* ys = T;
    const s16* xs = T + YX_POINTS;
    // First interval whose upper x reaches x: x[i] < x <= x[i + 1].
    u8 lo = 1;
    u8 hi = YX_POINTS - 1;
    while (lo < hi) {
        u8 mid = (u8)((lo + hi) / 2);
        if (xs[mid] >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    u8 i = (u8)(lo - 1);
    return Add(ys[i],
               RoundedQuotient((s32)x - xs[i], (s32)ys[i + 1] - ys[i], (s32)xs[i + 1] - xs[i]));
}

// The y-values may run either way; the x-value is interpolated between the two x-values next to
// the bisected interval.
s16 y2x_yx(s16 y, const s16* T) {
    const s16* ys = T;
    const s16* xs = T + YX_POINTS;
    u8 i = BisectInterval(y, ys, YX_POINTS - 1);
    s32 dy = (s32)ys[i + 1] - ys[i];
    if (dy == 0) {
        RoundedQuotient(1, 1, 0); // logs the zero divisor
        return 32767;
    }
    return Add(xs[i], RoundedQuotient((s32)y - ys[i], (s32)xs[i + 1] - xs[i], dy));
}

// The older linearisation: truncating forward direction, rounding inverse.
s16 Linearisierung(s8 mode, s16 x, const s16* T) {
    // mode >= 1 takes the rounded inverse lookup; lower modes take the forward lookup below with
    // truncating division.
    if (mode >= 1)
        return y2x_16(x, T);
    u8 i = NormInterval(x, STEP_16, 15);
    // At most 65535 * 32768 in magnitude: still inside 32 bits.
    s32 y = T[i] + ((s32)T[i + 1] - T[i]) * ((s32)x - STEP_16 * i) / STEP_16;
    // The sum is clamped, because T[i] plus the step can pass the 16-bit range.
    return Saturate(y);
}

// ---------------------------------------------------------------------------
// Compensation

static s16 CurveValue(char mode, s16 x, const s16* T) {
    // Only 'a' and 'm' pick the 17-point table; every other mode, 'A' included, uses the 9-point
    // table.
    if (mode == 'a' || mode == 'm')
        return x2y_16(x, T);
    return x2y_8(x, T);
}

static bool Additive(char mode) {
    return mode == 'a' || mode == 'A';
}

// Additive modes subtract the curve value. Multiplicative modes divide by c / 10000: c = 8000 and
// v = 4000 give 5000. c = 0 goes to the logged saturation.
s16 Kompensation(char mode, s16 v, s16 x, const s16* T) {
    s16 c = CurveValue(mode, x, T);
    if (Additive(mode))
        return Sub(v, c);
    return RoundedQuotient(v, NORM_FULL, c);
}

s16 Compensate(char mode, s16 v, s16 x, const s16* T) {
    return Kompensation(mode, v, x, T);
}

// Reverse of Kompensation: adds c, or multiplies by c / 10000 (v = 5000, c = 8000 gives 4000), so
// Influence undoes Kompensation up to rounding.
s16 Influence(char mode, s16 v, s16 x, const s16* T) {
    s16 c = CurveValue(mode, x, T);
    if (Additive(mode))
        return Add(v, c);
    return RoundedQuotient(v, c, NORM_FULL);
}

// Cross-gas compensation is not applied by this instrument.
s16 Kompensation_Quergase(s16 v, u8) {
    // Returns v unchanged; the second argument is ignored.
    return v;
}

// ---------------------------------------------------------------------------
// Filters and lists

s16 Average(const s16* list, u8 n) {
    // n == 0 returns 0 instead of dividing. 255 values of 32767 still fit in the s32 sum, and the
    // mean truncates toward zero.
    if (n == 0)
        return 0;
    s32 sum = 0;
    for (u8 k = 0; k < n; k++)
        sum += list[k];
    return (s16)(sum / n);
}

// Oldest sample at index 0: list[0] is dropped and x is appended at n - 1.
void ShiftList(s16* list, s16 x, u8 n) {
    if (n == 0)
        return;
    for (u8 k = 1; k < n; k++)
        list[k - 1] = list[k];
    list[n - 1] = x;
}

// Newest sample at index 0: x goes in front and list[n - 1] is dropped.
void RShiftList(s16* list, s16 x, u8 n) {
    if (n == 0)
        return;
    for (u8 k = (u8)(n - 1); k > 0; k--)
        list[k] = list[k - 1];
    list[0] = x;
}

s16 AveragingFilter(s16* buf, s16 x, u8 n) {
    // With a window of 0 or 1, x is stored and returned unfiltered; otherwise buf must hold n
    // samples.
    if (n <= 1) {
        buf[0] = x;
        return x;
    }
    ShiftList(buf, x, n);
    return Average(buf, n);
}

// While the signal moves, the oldest samples are dropped so the average keeps
// up with it.
s16 DynamicAveragingFilter(s16* buf, s16 x, u8 n, s16 band) {
    if (n == 0)
        return x;
    // The newest sample is at index 0, so averaging n - 1 or n - 2 entries drops the one or two
    // oldest.
    RShiftList(buf, x, n);
    s16 avg = Average(buf, n);
    // Ends at 2 if any sample is more than 2 * band from the mean, at 1 if any is more than band,
    // and at 0 otherwise; 1 can be raised to 2, never the reverse. Example: n = 4, band = 10, buf
    // {40, 0, 0, 0}: mean 10 and deviation 30 > 20, so the result is the mean of the two newest,
    // 20.
    u8 flag = 0;
    for (u8 k = 0; k < n; k++) {
        s16 d = Abs((s16)(buf[k] - avg));
        if (d > 2 * (s32)band)
            flag = 2;
        else if (d > band && flag == 0)
            flag = 1;
    }
    if (flag == 1 && n > 1)
        return Average(buf, (u8)(n - 1));
    // With flag 2 and n = 2, neither shortened mean applies and the full mean is returned.
    if (flag == 2 && n >= 3)
        return Average(buf, (u8)(n - 2));
    return avg;
}

// Display counter restarted whenever the shown value moves.
#define TOLERANZ_COUNT 10

// The shown value holds while x stays within f * band below and band above it,
// and catches up with a steeper slope in the band beyond.
s16 Toleranzband(s16 x, s16 old, s16 band, u8 f, u8* count) {
    // Example: old = 100, band = 5, f = 2 gives lower 90 and upper 105. x = 88 gives 100 + 3 *
    // (-2) = 94, x = 108 gives 106, and x = 112 jumps to 112. At the outer edges (85 and 110) the
    // slope meets x, so the value does not step.
    s16 lower = (s16)(old - f * band);
    s16 upper = (s16)(old + band);
    if (x < lower - band || x > upper + band) {
        *count = TOLERANZ_COUNT;
        return x;
    }
    if (x < lower) {
        *count = TOLERANZ_COUNT;
        return (s16)(old + (f + 1) * (x - lower));
    }
    // Holding leaves *count untouched; each branch that changes the shown value resets it to
    // TOLERANZ_COUNT.
    if (x <= upper)
        return old;
    *count = TOLERANZ_COUNT;
    return (s16)(old + 2 * (x - upper));
}

// ---------------------------------------------------------------------------
// Bits

u16 GetBitMask(u8 b) {
    // Bits beyond 15 give an empty mask; GetBit8 reads them as 0, and the setters ignore them.
    return b > 15 ? 0 : (u16)(1u << b);
}

u8 GetBit8(u8 v, u8 b) {
    return b > 7 ? 0 : (u8)((v >> b) & 1);
}

void SetBit8(u8* p, u8 b) {
    if (b <= 7)
        *p = (u8)(*p | (1u << b));
}

void ClearBit8(u8* p, u8 b) {
    if (b <= 7)
        *p = (u8)(*p & ~(1u << b));
}

void SetBit16(u16* p, u8 b) {
    if (b <= 15)
        *p = (u16)(*p | (1u << b));
}

// ---------------------------------------------------------------------------
// Units and gas names

static u8 Variant() {
    return sprache == 0 ? 0 : 1;
}

// The sensor's gas and unit codes from its parameters.
static u8 SensorGa(u8 s) {
    return SensorGasCode(s);
}
static u8 SensorGe(u8 s) {
    return SensorUnitCode(s);
}

// Unit texts by unit code.
const char ge_lang[GE_UNITS][2][7] = {
    {"      ", "      "}, // 0
    {"ppm", "ppm"},       // 1
    {"Vol%", "Vol%"},     // 2
    {"%UEG", "%LEL"},     // 3
    {"ppb", "ppb"},       // 4
    {"ug/l", "ug/l"},     // 5
    {"mg/m3", "mg/m3"},   // 6
    {"%", "%"},           // 7
    {"%%", "%%"},         // 8
    {"m/s", "m/s"},       // 9
    {"`C", "`C"},         // 10
    {"mV", "mV"},         // 11
    {"V", "V"},           // 12
    {"mA", "mA"},         // 13
    {"A", "A"},           // 14
    {"Ohm", "Ohm"},       // 15
    {"Digit", "digit"},   // 16
    {"ppm", "ppm"},       // 17
    {"Vol", "Vol"},       // 18
    {"ppm", "ppm"},       // 19
    {"Vol", "Vol"},       // 20
    {"Digit", "counts"},  // 21
};

// Short unit texts, at most 3 characters plus terminator, with rows indexed by unit code like
// ge_lang.
const char ge_kurz[GE_UNITS][2][4] = {
    {"   ", "   "}, // 0
    {"ppm", "ppm"}, // 1
    {"Vol", "Vol"}, // 2
    {"UEG", "LEL"}, // 3
    {"ppb", "ppb"}, // 4
    {"ug ", "ug "}, // 5
    {"mg ", "mg "}, // 6
    {"%", "%"},     // 7
    {"%%", "%%"},   // 8
    {"m/s", "m/s"}, // 9
    {"`C", "`C"},   // 10
    {"mV", "mV"},   // 11
    {"V", "V"},     // 12
    {"mA", "mA"},   // 13
    {"A", "A"},     // 14
    {"Ohm", "Ohm"}, // 15
    {"Dig", "dig"}, // 16
    {"ppm", "ppm"}, // 17
    {"Vol", "Vol"}, // 18
    {"ppm", "ppm"}, // 19
    {"Vol", "Vol"}, // 20
    {"Dig", "cnt"}, // 21
};

u8 GeTableIdx(u8 u) {
    // Unit codes outside the table fall back to row 0, the blank text.
    return u < GE_UNITS ? u : 0;
}

const char* ge_string_long_from_ge(u8 u) {
    return ge_lang[GeTableIdx(u)][Variant()];
}

const char* ge_string_long(u8 s) {
    return ge_string_long_from_ge(SensorGe(s));
}

const char* ge_string_short(u8 s) {
    return ge_kurz[GeTableIdx(SensorGe(s))][Variant()];
}

// Name index of every gas code; 0 is the unnamed gas.
// clang-format off
const u8 ga_map[256] = {
     0,  1,  0,  2,  0,  0,  3,  0,  0,  4,  0,  5,  6,  0,  0,  7, // 0
     0,  8,  9, 10,  0,  0, 11, 12, 13, 14, 15, 16,  0,  0,  0,  0, // 16
     0,  0,  0,  0, 17,  0, 18, 19, 20, 21,  0, 22, 23,  0,  0,  0, // 32
     0,  0, 24, 25,  0,  0,  0, 26, 27,  0,  0, 28, 29, 30,  0,  0, // 48
     0,  0, 31,  0,  0,  0,  0,  0, 32,  0, 33,  0, 34,  0,  0,  0, // 64
     0, 35, 36,  0,  0,  0,  0, 37,  0, 38, 39,  0, 40, 41, 42, 43, // 80
    44,  0, 45,  0, 46,  0,  0, 47, 48,  0, 49, 50, 51, 52, 53,  0, // 96
    54,  0,  0, 55,  0,  0, 56, 57,  0,  0,  0,  0,  0, 58, 59,  0, // 112
     0,  0,  0,  0,  0,  0,  0,  0, 60,  0,  0,  0,  0, 61,  0,  0, // 128
     0,  0, 62,  0, 63, 64, 65,  0, 66,  0,  0,  0,  0,  0,  0,  0, // 144
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 160
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 176
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 192
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 208
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 224
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 67,  0,  0, // 240
};
// clang-format on

const char ga_kurz[GA_NAMES][2][4] = {
    {"   ", "   "}, // unnamed
    {"Act", "Act"}, // 1
    {"Acl", "Acl"}, // 3
    {"NH3", "NH3"}, // 6
    {"Bzn", "Gsl"}, // 9
    {"Bzl", "Bze"}, // 11
    {"Gem", "Mix"}, // 12
    {"But", "But"}, // 15
    {"Bol", "Bol"}, // 17
    {"MEK", "MEK"}, // 18
    {"Bac", "Bac"}, // 19
    {"Byn", "Byn"}, // 22
    {"CL2", "CL2"}, // 23
    {"R40", "R40"}, // 24
    {"HCL", "HCL"}, // 25
    {"HCN", "HCN"}, // 26
    {"cHx", "cHx"}, // 27
    {"Dme", "Dme"}, // 36
    {"Egs", "Ngs"}, // 38
    {"Etn", "Etn"}, // 39
    {"Eol", "Eol"}, // 40
    {"Eac", "Eac"}, // 41
    {"Eyn", "Eyn"}, // 43
    {"Eto", "Eto"}, // 44
    {"Hpn", "Hpn"}, // 50
    {"nHx", "nHx"}, // 51
    {"CO2", "CO2"}, // 55
    {"CO", "CO"},   // 56
    {"CH4", "CH4"}, // 59
    {"Mol", "Mol"}, // 60
    {"Mac", "Mac"}, // 61
    {"MBK", "MBK"}, // 66
    {"Non", "Non"}, // 72
    {"Okn", "Ocn"}, // 74
    {"Ptn", "Ptn"}, // 76
    {"Pro", "Pro"}, // 81
    {"Pol", "Pol"}, // 82
    {"Pen", "Pen"}, // 87
    {"O2", "O2"},   // 89
    {"SO2", "SO2"}, // 90
    {"H2S", "H2S"}, // 92
    {"Sgs", "Tgs"}, // 93
    {"NO2", "NO2"}, // 94
    {"NO", "NO"},   // 95
    {"Sty", "Sty"}, // 96
    {"Tol", "Tol"}, // 98
    {"TCE", "TCE"}, // 100
    {"VC", "VC"},   // 103
    {"H2", "H2"},   // 104
    {"Xol", "Xol"}, // 106
    {"O3", "O3"},   // 107
    {"Pgn", "Pgn"}, // 108
    {"PH3", "PH3"}, // 109
    {"Sil", "Sil"}, // 110
    {"CLO", "CLO"}, // 112
    {"Dee", "Dee"}, // 115
    {"F2", "F2"},   // 118
    {"HF", "HF"},   // 119
    {"THT", "THT"}, // 125
    {"TAL", "TAL"}, // 126
    {"MBr", "MBr"}, // 136
    {"Ker", "JFl"}, // 141
    {"Dsl", "Dsl"}, // 146
    {"Br2", "Br2"}, // 148
    {"VOC", "VOC"}, // 149
    {"PID", "PID"}, // 150
    {"ETF", "ETF"}, // 152
    {"Tmp", "Tmp"}, // 253
};

// Same row order as ga_kurz, so one ga_map index serves both tables; each trailing comment is the
// gas code that maps to that row. Names have at most 7 characters.
const char ga_lang[GA_NAMES][2][8] = {
    {"       ", "       "}, // unnamed
    {"Aceton", "Acetone"},  // 1
    {"C2H2", "C2H2"},       // 3
    {"NH3", "NH3"},         // 6
    {"Benzin", "Gasolin"},  // 9
    {"Benzol", "Benzene"},  // 11
    {"Gemisch", "Cmb.Mix"}, // 12
    {"C4H10", "C4H10"},     // 15
    {"nButnol", "nButnol"}, // 17
    {"MEK", "MEK"},         // 18
    {"C6H12O2", "C6H12O2"}, // 19
    {"iButyln", "iButyln"}, // 22
    {"CL2", "CL2"},         // 23
    {"CH3Cl", "CH3Cl"},     // 24
    {"HCL", "HCL"},         // 25
    {"HCN", "HCN"},         // 26
    {"c-Hexan", "cHexane"}, // 27
    {"C2H6O", "C2H6O"},     // 36
    {"Erdgas", "Natgas"},   // 38
    {"C2H6", "C2H6"},       // 39
    {"C2H6O", "C2H6O"},     // 40
    {"EtActat", "EtActat"}, // 41
    {"C2H4", "C2H4"},       // 43
    {"C2H4O", "C2H4O"},     // 44
    {"Heptan", "Heptane"},  // 50
    {"n-Hexan", "nHexane"}, // 51
    {"CO2", "CO2"},         // 55
    {"CO", "CO"},           // 56
    {"CH4", "CH4"},         // 59
    {"CH4O", "CH4O"},       // 60
    {"C3H6O2", "C3H6O2"},   // 61
    {"MIBK", "MIBK"},       // 66
    {"n-Nonan", "nNonane"}, // 72
    {"Oktan", "Octane"},    // 74
    {"C5H12", "C5H12"},     // 76
    {"C3H8", "C3H8"},       // 81
    {"C3H8O", "C3H8O"},     // 82
    {"Propen", "Propyln"},  // 87
    {"O2", "O2"},           // 89
    {"SO2", "SO2"},         // 90
    {"H2S", "H2S"},         // 92
    {"Stdtgas", "Towngas"}, // 93
    {"NO2", "NO2"},         // 94
    {"NO", "NO"},           // 95
    {"Styrol", "Styrene"},  // 96
    {"Toluol", "Toluene"},  // 98
    {"TrClEyn", "TrClEyn"}, // 100
    {"VyChlrd", "VyChlrd"}, // 103
    {"H2", "H2"},           // 104
    {"Xylol", "Xylene"},    // 106
    {"Ozon", "Ozone"},      // 107
    {"COCL2", "COCL2"},     // 108
    {"PH3", "PH3"},         // 109
    {"SiH4", "SiH4"},       // 110
    {"CLO2", "CLO2"},       // 112
    {"Deether", "Deether"}, // 115
    {"F2", "F2"},           // 118
    {"HF", "HF"},           // 119
    {"THT", "THT"},         // 125
    {"TxAlert", "TxAlert"}, // 126
    {"MeBromd", "MeBromd"}, // 136
    {"Kerosin", "Jetfuel"}, // 141
    {"Diesel", "Diesel"},   // 146
    {"Bromgas", "Bromine"}, // 148
    {"VOC", "VOC"},         // 149
    {"PID", "PID"},         // 150
    {"ETF", "ETF"},         // 152
    {"Temp", "Temp"},       // 253
};

u8 GaTableIdx(u8 g) {
    // Every u8 indexes the 256-entry map, so no bounds check is needed; codes without a name map
    // to 0, the blank row.
    return ga_map[g];
}

const char* ga_string_long_from_ga(u8 g) {
    return ga_lang[GaTableIdx(g)][Variant()];
}

const char* ga_string_long(u8 s) {
    return ga_string_long_from_ga(SensorGa(s));
}

const char* ga_string_short_from_ga(u8 g) {
    return ga_kurz[GaTableIdx(g)][Variant()];
}

const char* ga_string_short(u8 s) {
    return ga_string_short_from_ga(SensorGa(s));
}

const char* ga_string_width(u8 s, u16 w) {
    const char* name = ga_string_long(s);
    // The long name is used when its pixel width fits w; otherwise the short name is used.
    if (Pixlen(name) <= w)
        return name;
    return ga_string_short(s);
}

// ---------------------------------------------------------------------------
// Lower explosion limits

#define LEL_METHANE 59

// Gas code, then the limit under the first and the second standard, in tenths
// of %vol; methane comes first and is answered without a search.
static const u8 lel_table[][3] = {
    {LEL_METHANE, 44, 50}, {104, 40, 40}, {60, 60, 55}, {81, 17, 20},  {3, 23, 23},  {43, 23, 23},
    {39, 24, 25},          {40, 31, 31},  {1, 25, 25},  {82, 20, 20},  {61, 31, 32}, {15, 14, 15},
    {41, 20, 22},          {17, 14, 17},  {76, 11, 14}, {18, 15, 18},  {66, 12, 12}, {51, 10, 10},
    {98, 10, 11},          {50, 9, 11},   {72, 7, 7},   {152, 27, 27}, {0, 0, 0},
};

u16 SearchLEL(u8 g) {
    // A standard value of 1 selects the third column; any other value selects the second.
    u8 column = device.lel_standard == 1 ? 2 : 1;
    if (g == LEL_METHANE)
        return lel_table[0][column];
    // The search stops at the gas code 0 row, so unknown gases give 0. Example: g = 81 under
    // standard 1 gives 20, i.e. 2.0 %vol.
    for (u8 k = 1; lel_table[k][0] != 0; k++) {
        if (lel_table[k][0] == g)
            return lel_table[k][column];
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Bounded strings

u8 String_Len(const char* s) {
    // Gives 0 both for an empty string and when no terminator appears within STRING_MAX bytes.
    for (u16 i = 0; i < STRING_MAX; i++) {
        if (s[i] == 0)
            return (u8)i;
    }
    return 0;
}

// Empty or all-blank strings give 1; the first other character gives 0.
u8 String_IsEmpty(const char* s) {
    for (u16 i = 0; i < STRING_MAX && s[i] != 0; i++) {
        if (s[i] != ' ')
            return 0;
    }
    return 1;
}

s16 String_Compare(const char* a, const char* b) {
    for (u16 i = 0; i < STRING_MAX; i++) {
        if (a[i] != b[i])
            return (s16)((u8)a[i] - (u8)b[i]);
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

u8 String_Pos(const char* s, char c) {
    for (u16 i = 0; i < STRING_MAX - 1 && s[i] != 0; i++) {
        if (s[i] == c)
            return (u8)i;
    }
    // 255 means not found; only the first 255 characters are searched.
    return 255;
}

// n is the size of d: at most n - 1 characters are copied, and d[n - 1] is zeroed even for short
// s, so d needs n bytes (n is capped at 256). s = "abcdef", n = 4 gives "abc". n == 0 writes
// nothing.
char* String_NCopy(char* d, const char* s, u16 n) {
    if (n == 0)
        return d;
    if (n > STRING_MAX)
        n = STRING_MAX;
    u16 i = 0;
    for (; i + 1 < n && s[i] != 0; i++)
        d[i] = s[i];
    d[i] = 0;
    d[n - 1] = 0;
    return d;
}

// n is the total size of d, and one byte is kept for the terminator. d = "ab", s = "cde", n = 4
// gives "abc". If d is already n or more long, nothing is written.
char* String_NCat(char* d, const char* s, u16 n) {
    if (n > STRING_MAX)
        n = STRING_MAX;
    u16 len = String_Len(d);
    for (u16 k = 0; len + 1 < n && s[k] != 0; k++)
        d[len++] = s[k];
    if (len < n)
        d[len] = 0;
    return d;
}

char* String_ToUpper(char* s) {
    for (u16 i = 0; i < STRING_MAX && s[i] != 0; i++) {
        // Only ASCII letters change; other bytes, umlauts included, are kept.
        if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = (char)(s[i] - 'a' + 'A');
    }
    return s;
}

// Unlike String_NCopy, nothing past the terminator is written: d may be
// smaller than the bound.
char* strcpy_g(char* d, const char* s) {
    u16 i = 0;
    for (; i < STRING_MAX - 1 && s[i] != 0; i++)
        d[i] = s[i];
    d[i] = 0;
    return d;
}

char* strcat_g(char* d, const char* s) {
    // d is expected to hold STRING_MAX bytes.
    return String_NCat(d, s, STRING_MAX);
}

// Also safe in place (d == s): the copy runs away from the overlap.
char* String_PrependZero(char* d, const char* s, u8 n) {
    // Keeps the last n characters ("12345", n = 3 gives "345") or pads with '0' on the left ("7"
    // gives "007"); d needs n + 1 bytes.
    u8 len = String_Len(s);
    if (len >= n) {
        for (u8 k = 0; k < n; k++)
            d[k] = s[len - n + k];
    } else {
        u8 pad = (u8)(n - len);
        for (s16 k = (s16)(n - 1); k >= 0; k--)
            d[k] = k >= pad ? s[k - pad] : '0';
    }
    d[n] = 0;
    return d;
}

char* ultoa(u32 v, char* buf) {
    // A u32 has at most 10 decimal digits. They are collected last-first and then reversed; 0
    // gives "0". buf needs 11 bytes.
    char digits[10];
    u8 count = 0;
    do {
        digits[count++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (u8 k = 0; k < count; k++)
        buf[k] = digits[count - 1 - k];
    buf[count] = 0;
    return buf;
}

char* utoa(u16 v, char* buf) {
    return ultoa(v, buf);
}

char* itoa(s16 v, char* buf) {
    if (v < 0) {
        buf[0] = '-';
        // Negation happens in 32 bits, so -32768 prints as "-32768".
        ultoa((u32)(-(s32)v), buf + 1);
        return buf;
    }
    return ultoa((u32)v, buf);
}

// Scales the decimal string in buf by 10^p. p > 0 appends zeros ("12", 2 gives "1200"). p < 0
// inserts a point and pads: "1234", -2 gives "12.34", and "-5", -2 gives "-0.05". A result longer
// than 255 leaves buf unchanged.
char* String_Pot10(s8 p, char* buf) {
    u8 len = String_Len(buf);
    if (p > 0) {
        for (; p > 0 && len < STRING_MAX - 1; p--)
            buf[len++] = '0';
        buf[len] = 0;
        return buf;
    }
    if (p == 0)
        return buf;
    u8 sign = buf[0] == '-' ? 1 : 0;
    u16 digits = (u16)(len - sign);
    u16 frac = (u16)(-p);
    u16 zeros = digits <= frac ? (u16)(frac + 1 - digits) : 0;
    u16 new_len = (u16)(len + zeros + 1);
    if (new_len > STRING_MAX - 1)
        return buf;
    // Built from the end: every write lands at or right of the digit it
    // reads, so the string can be rewritten in place.
    s16 r = (s16)(len - 1);
    s16 w = (s16)(new_len - 1);
    buf[new_len] = 0;
    for (u16 k = 0; k < frac; k++)
        buf[w--] = r >= sign ? buf[r--] : '0';
    buf[w--] = '.';
    while (w >= sign)
        buf[w--] = r >= sign ? buf[r--] : '0';
    return buf;
}

char* str_rebdg(u8 w, char* s) {
    // Right-aligns s in place to width w with blanks ("42", w = 5 gives "   42"); s needs w + 1
    // bytes. A longer s is not changed, and the returned pointer is to its last w characters.
    u8 len = String_Len(s);
    if (len > w)
        return s + (len - w);
    u8 pad = (u8)(w - len);
    for (s16 k = (s16)(w - 1); k >= 0; k--)
        s[k] = k >= pad ? s[k - pad] : ' ';
    s[w] = 0;
    return s;
}

// ---------------------------------------------------------------------------
// Character sets

static const u8 umlaut_display[6] = {0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E};
// Paired by position with umlaut_display: entry k of one set converts to entry k of the other.
static const u8 umlaut_cp125x[6] = {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC};

static bool SameInBothSets(u8 c) {
    // Digits, ASCII letters and the listed punctuation have the same codes in both sets.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    switch (c) {
    case ' ':
    case '!':
    case '%':
    case '&':
    case '+':
    case '-':
    case '.':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

// Characters found in neither the shared set nor from become '?'. Each byte is read before its own
// index is written, so d may equal s. At most 255 characters are converted.
static char* ConvertCharset(char* d, const char* s, const u8* from, const u8* to) {
    u16 i = 0;
    for (; i < STRING_MAX - 1 && s[i] != 0; i++) {
        u8 c = (u8)s[i];
        u8 out = '?';
        if (SameInBothSets(c)) {
            out = c;
        } else {
            for (u8 k = 0; k < 6; k++) {
                if (c == from[k])
                    out = to[k];
            }
        }
        d[i] = (char)out;
    }
    d[i] = 0;
    return d;
}

char* Convert_To_CP125x(char* d, const char* s) {
    return ConvertCharset(d, s, umlaut_display, umlaut_cp125x);
}

char* Convert_From_CP125x(char* d, const char* s) {
    return ConvertCharset(d, s, umlaut_cp125x, umlaut_display);
}
