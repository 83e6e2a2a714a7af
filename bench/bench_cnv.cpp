// Conversion routines of the measuring chain, timed for regressions: the
// fixed-point quotient, the table interpolations and the check sums the
// serial protocol and the memories use.
#include "Crc.h"
#include "cnv.h"
#include "crc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Operands spread over the 16-bit range, both signs, some exact halves.
std::vector<s16> Operands(int n, uint32_t seed) {
    std::vector<s16> v(n);
    for (int i = 0; i < n; i++) {
        // Linear congruential step; the upper 16 bits are taken because the low bits of such a
        // generator repeat quickly. Example: seed 1 becomes 1103527590, whose top half 16838 is
        // the first operand.
        seed = seed * 1103515245u + 12345u;
        v[i] = (s16)(seed >> 16);
    }
    return v;
}

// A gently curved sensor characteristic: 17 points over the norm range.
struct Tables {
    s16 t17[17];
    s16 t9[9];
    s16 yx[66]; // 33 y-values, then 33 ascending x-values
    Tables() {
        for (int i = 0; i < 17; i++)
            t17[i] = (s16)(i * 625 + (i * (16 - i)) * 20);
        for (int i = 0; i < 9; i++)
            t9[i] = (s16)(9000 + i * 250 - i * i * 10);
        for (int i = 0; i < 33; i++) {
            // The y-values reach 9600 + 3072 = 12672 and the x-values 9920 at i = 32, which sets
            // the sweep limits of the two yx benchmarks.
            yx[i] = (s16)(i * 300 + i * i * 3);
            yx[33 + i] = (s16)(i * 310);
        }
    }
};
const Tables tables;

void BM_MulDiv(benchmark::State& state) {
    std::vector<s16> a = Operands(1024, 1), b = Operands(1024, 2), c = Operands(1024, 3);
    // Zero divisors are replaced so no MulDiv call divides by zero.
    for (s16& x : c)
        if (x == 0)
            x = 7;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MulDiv(a[i], b[i], c[i]));
        // The mask wraps the index over the 1024 entries; this only works because 1024 is a power
        // of two.
        i = (i + 1) & 1023;
    }
}
BENCHMARK(BM_MulDiv);

// The converter model's call: millivolts to 10-bit digits at a 3000 mV reference.
void BM_MulDivAdcDigits(benchmark::State& state) {
    s16 mv = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MulDiv(mv, 1023, 3000));
        // Sweeps 0..2999 mV in 7 mV steps.
        mv = (s16)((mv + 7) % 3000);
    }
}
BENCHMARK(BM_MulDivAdcDigits);

template <s16 (*F)(s16, const s16*)>
void Table(benchmark::State& state, const s16* T, s16 lo, s16 hi, s16 step) {
    s16 x = lo;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(x, T));
        // The sum x + step is computed in int, so it cannot wrap in s16 before the comparison with
        // hi.
        x = (s16)(x + step > hi ? lo : x + step);
    }
}

void BM_x2y_16(benchmark::State& s) {
    // The sweep runs 500 below 0 and 500 above 10000, so inputs outside the table's values are
    // timed as well.
    Table<x2y_16>(s, tables.t17, -500, 10500, 37);
}
void BM_y2x_16(benchmark::State& s) {
    Table<y2x_16>(s, tables.t17, -500, 10500, 37);
}
void BM_x2y_8(benchmark::State& s) {
    Table<x2y_8>(s, tables.t9, 0, 10000, 41);
}
void BM_y2x_8(benchmark::State& s) {
    // Brackets the table's values of 9000..10360 on both sides.
    Table<y2x_8>(s, tables.t9, 8500, 11000, 13);
}
void BM_x2y_yx(benchmark::State& s) {
    Table<x2y_yx>(s, tables.yx, 0, 9920, 29);
}
void BM_y2x_yx(benchmark::State& s) {
    Table<y2x_yx>(s, tables.yx, 0, 12600, 31);
}
BENCHMARK(BM_x2y_16);
BENCHMARK(BM_y2x_16);
BENCHMARK(BM_x2y_8);
BENCHMARK(BM_y2x_8);
BENCHMARK(BM_x2y_yx);
BENCHMARK(BM_y2x_yx);

void BM_Linearisierung(benchmark::State& state) {
    // The benchmark argument selects the mode; it is registered with 0 and 1.
    s8 mode = (s8)state.range(0);
    s16 x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Linearisierung(mode, x, tables.t17));
        x = (s16)((x + 53) % 10000);
    }
}
BENCHMARK(BM_Linearisierung)->Arg(0)->Arg(1);

void BM_Kompensation(benchmark::State& state, char mode) {
    // Lower-case modes take the 17-point table and upper-case modes the 9-point one, matching the
    // capture names.
    const s16* T = (mode == 'a' || mode == 'm') ? tables.t17 : tables.t9;
    s16 v = -3000, x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Kompensation(mode, v, x, T));
        x = (s16)((x + 61) % 10000);
        // v sweeps -3000..9000 in steps of 17 while x sweeps 0..9999 in steps of 61, so the two
        // inputs keep changing against each other.
        v = (s16)(v + 17 > 9000 ? -3000 : v + 17);
    }
}
BENCHMARK_CAPTURE(BM_Kompensation, additive_17, 'a');
BENCHMARK_CAPTURE(BM_Kompensation, factor_17, 'm');
BENCHMARK_CAPTURE(BM_Kompensation, additive_9, 'A');
BENCHMARK_CAPTURE(BM_Kompensation, factor_9, 'M');

void BM_AveragingFilter(benchmark::State& state) {
    // The zeroed 16-entry history persists across all iterations.
    s16 buf[16] = {};
    s16 x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AveragingFilter(buf, x, 16));
        x = (s16)((x + 101) % 4000);
    }
}
BENCHMARK(BM_AveragingFilter);

// A logger block reply's worth of bytes through the firmware's and the PC
// side's check sum.
void BM_CRC16ORN_Firmware(benchmark::State& state) {
    std::vector<s16> data = Operands(148, 9);
    for (auto _ : state) {
        // Each word is fed low byte first, and 148 words make the 296 bytes reported below.
        u16 crc = 0x3418;
        for (s16 w : data) {
            crc = CRC16ORN(crc, (u8)w);
            crc = CRC16ORN(crc, (u8)(w >> 8));
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * 296);
}
BENCHMARK(BM_CRC16ORN_Firmware);

void BM_crc16Orn_Lib(benchmark::State& state) {
    std::vector<uint8_t> data(296);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 37 + 11);
    for (auto _ : state)
        benchmark::DoNotOptimize(orn::crc16Orn(data));
    state.SetBytesProcessed(state.iterations() * (int64_t)data.size());
}
BENCHMARK(BM_crc16Orn_Lib);

} // namespace

BENCHMARK_MAIN();
