/*
 * Drives the firmware time base by calling Timebase_Interrupt directly, 1440 ticks to the second,
 * and checks what is derived from it. These are the 100 Hz steps, the 4 Hz phases with their flags
 * and second counters, key sampling, the down counters, the pending slow-timer counts and the
 * bridge duty ramp. All counters are globals shared by every test in the process, so most tests
 * read their starting values instead of resetting them. Slow timers only move when
 * SlowTimerCountAll is called with the counts taken by GetAndResetSlowtimerCounts, as the main
 * loop would do.
 */
#include "adc.h"
#include "com.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "mon.h"
#include "msr.h"
#include "sensor_pl.h"
#include "slow_timer.h"
#include "startstop.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// 1440 ticks make ten 100 Hz steps every 144 ticks, 14.4 ticks a step on average.
const int kTicksPerSecond = 1440;
const int kTicksPerMinute = 60 * kTicksPerSecond;

// Runs the handler n times in a row; no main-loop work happens in between.
void RunTicks(int n) {
    for (int i = 0; i < n; i++)
        Timebase_Interrupt();
}

void RunSeconds(int s) {
    RunTicks(s * kTicksPerSecond);
}

TEST(TimeBase, FirstStepsAfterPowerOn) {
    // Runs only while all three counters are still 0, which in practice means before any other
    // time-base test in the same process.
    if (timer_ticks != 0 || HardwareCtimebase() != 0 || HardwareC100Hz() != 0)
        GTEST_SKIP() << "needs the time base as it is at start-up (one case per process)";
    // The divider needs 15 ticks to reach its first 100 Hz step, and that
    // first step is a second step because the 4 Hz divider starts at 0.
    RunTicks(14);
    EXPECT_EQ(ms100, 0);
    EXPECT_EQ(sec, 0u);
    RunTicks(1);
    EXPECT_EQ(ms100, 1);
    EXPECT_EQ(sec, 1u);
    EXPECT_EQ(sensor_timing, 1);
    EXPECT_EQ(HardwarePhase4Hz(), 1);
    // After its step C100Hz holds 24, so a 4 Hz step takes 25 steps of 100 Hz.
    EXPECT_EQ(HardwareC100Hz(), 24);
    // The next 4 Hz step comes 25 steps (360 ticks) later.
    RunTicks(359);
    EXPECT_EQ(HardwarePhase4Hz(), 1);
    RunTicks(1);
    EXPECT_EQ(HardwarePhase4Hz(), 2);
}

TEST(TimeBase, TickCountersSaturateOrWrap) {
    // ticks stops at 255 while timer_ticks wraps: 250 + 3 = 253 and 0xFFFFFFFE + 3 = 1. A further
    // 10 ticks would give 263, but ticks holds at 255.
    ticks = 250;
    timer_ticks = 0xFFFFFFFEu;
    RunTicks(3);
    EXPECT_EQ(ticks, 253);
    EXPECT_EQ(timer_ticks, 1u); // wraps like the 32-bit counter it is
    EXPECT_EQ(GetTimerTickCount(), 1u);
    RunTicks(10);
    EXPECT_EQ(ticks, 255); // users reset it; it must not wrap to a short span
}

// Over one minute every ms100 change is exactly +1. Steps come 14 or 15 ticks apart, and every
// 144-tick block counted from the test's start holds exactly ten of them.
TEST(TimeBase, HundredHertzIsExactOverAMinute) {
    u32 t0 = timer_ticks;
    u8 c0 = HardwareCtimebase();
    u8 m0 = ms100;
    int steps = 0, in_block = 0, last_step = -1;
    for (int t = 1; t <= kTicksPerMinute; t++) {
        u8 before = ms100;
        Timebase_Interrupt();
        if (ms100 != before) {
            ASSERT_EQ((u8)(before + 1), ms100) << "tick " << t;
            if (last_step >= 0) {
                int gap = t - last_step;
                ASSERT_TRUE(gap == 14 || gap == 15) << "gap " << gap << " at tick " << t;
            }
            last_step = t;
            steps++;
            in_block++;
        }
        if (t % 144 == 0) {
            ASSERT_EQ(in_block, 10) << "block ending at tick " << t;
            in_block = 0;
        }
    }
    EXPECT_EQ(steps, 6000);
    EXPECT_EQ(timer_ticks - t0, (u32)kTicksPerMinute);
    // ms100 is a byte, so 6000 steps move it by 6000 mod 256 = 112.
    EXPECT_EQ(ms100, (u8)(m0 + 6000));
    EXPECT_EQ(HardwareCtimebase(), c0); // the divider's cycle is exactly 144 ticks
}

TEST(TimeBase, KeysAreSampledEveryFourthStep) {
    kbd = kbd_t{};
    // Sets the two PINE bits and clears PIND bit 0x20, which the firmware reads as the right key
    // held.
    PINE.hostSetBits(0x03, true);
    PIND.hostSetBits(0x20, false); // right key held
    // The first second lets the key be recognised; only the second second is measured.
    RunSeconds(1);
    ASSERT_EQ(kbd.pressed, KEY_RIGHT);
    s16 t0 = kbd.time;
    RunSeconds(1);
    EXPECT_EQ(kbd.time - t0, 1000); // 25 samples of 40 ms
}

// What each 4 Hz step does, by the phase it starts in.
struct PhaseEffect {
    u8 phase;
    u8 sensor_timing;
    u8 flag1Hz;
    u8 flag2Hz;
    bool blink_toggles;
    bool refresh;
    u32 sec_step;
    bool clears_stel_twa;
};

// Phase 0 is the whole second: both flags, sensor_timing 1, blink toggle, refresh and one second
// counted. Phase 2 gives only flag2Hz, sensor_timing 3, blink and refresh. Phase 3 only clears
// calc_stel_twa_timimg.
const PhaseEffect kPhases[4] = {
    {0, 1, 1, 1, true, true, 1, false},   // the second
    {1, 0, 0, 0, false, false, 0, false}, // counters
    {2, 3, 0, 1, true, true, 0, false},   // the half second
    {3, 0, 0, 0, false, false, 0, true},
};

TEST(TimeBase, FourHertzPhasesOverAMinute) {
    u32 sec0 = sec, opsec0 = opsec;
    u8 sec80 = sec8;
    int per_phase[4] = {0, 0, 0, 0};
    int last_step = -1;
    for (int t = 1; t <= kTicksPerMinute; t++) {
        // Resetting these before every tick ties any change seen afterwards to that single tick.
        flag1Hz = flag2Hz = sensor_timing = 0;
        mon_refresh = 0;
        calc_stel_twa_timimg = 1;
        u8 phase = HardwarePhase4Hz();
        u8 c100 = HardwareC100Hz();
        u8 ms = ms100;
        u8 blink = blk2Hz;
        u32 s = sec, os = opsec;
        u8 s8 = sec8;
        Timebase_Interrupt();

        // A tick without a 4 Hz step must leave every flag, the blink state, sec and the STEL/TWA
        // marker untouched.
        if (HardwarePhase4Hz() == phase) {
            ASSERT_EQ(flag1Hz | flag2Hz | sensor_timing | mon_refresh, 0) << "tick " << t;
            ASSERT_EQ(blk2Hz, blink);
            ASSERT_EQ(sec, s);
            ASSERT_EQ(calc_stel_twa_timimg, 1);
            continue;
        }
        // A 4 Hz step is the 100 Hz step that finds C100Hz at 0.
        ASSERT_EQ(c100, 0) << "tick " << t;
        ASSERT_NE(ms100, ms);
        ASSERT_EQ(HardwarePhase4Hz(), (phase + 1) % 4);
        if (last_step >= 0) {
            // Consecutive 4 Hz steps are exactly 360 ticks apart, 25 steps of 14.4 ticks.
            ASSERT_EQ(t - last_step, 360) << "tick " << t;
        }
        last_step = t;
        per_phase[phase]++;

        const PhaseEffect& e = kPhases[phase];
        SCOPED_TRACE(testing::Message() << "phase " << (int)phase << " at tick " << t);
        EXPECT_EQ(sensor_timing, e.sensor_timing);
        EXPECT_EQ(flag1Hz, e.flag1Hz);
        EXPECT_EQ(flag2Hz, e.flag2Hz);
        EXPECT_EQ(blk2Hz != blink, e.blink_toggles);
        EXPECT_EQ(mon_refresh != 0, e.refresh);
        EXPECT_EQ(sec - s, e.sec_step);
        EXPECT_EQ(opsec - os, e.sec_step);
        EXPECT_EQ((u8)(sec8 - s8), e.sec_step);
        EXPECT_EQ(calc_stel_twa_timimg == 0, e.clears_stel_twa);
    }
    // 240 steps a minute, 60 in each phase; only phase 0 counts seconds, so sec advances by 60.
    for (int p = 0; p < 4; p++)
        EXPECT_EQ(per_phase[p], 60) << "phase " << p;
    EXPECT_EQ(sec - sec0, 60u);
    EXPECT_EQ(opsec - opsec0, 60u);
    EXPECT_EQ((u8)(sec8 - sec80), 60);
}

TEST(TimeBase, SetSecondsMovesTheClockOnly) {
    u32 op = GetOperatingSeconds();
    // Only the wall clock is set; the operating seconds keep their own count.
    SetSeconds(1000000);
    sec8 = 254;
    RunSeconds(3);
    EXPECT_EQ(GetSeconds(), 1000003u);
    EXPECT_EQ(GetOperatingSeconds() - op, 3u);
    // 254 + 3 wraps to 1 in the byte.
    EXPECT_EQ(sec8, 1); // free-running byte for differences
}

TEST(TimeBase, PendingSlowTimerStepsSaturate) {
    struct Case {
        int seconds;
        u8 n1Hz, n4Hz;
    };
    // Pending counts cap at 2 for 1 Hz and 8 for 4 Hz. After 5 s they show the same 2 and 8 as
    // after 2 s.
    const Case cases[] = {{0, 0, 0}, {1, 1, 4}, {2, 2, 8}, {5, 2, 8}};
    u8 n1, n4;
    // Discards whatever earlier tests left pending, so each case counts only its own seconds.
    GetAndResetSlowtimerCounts(&n1, &n4);
    for (const Case& c : cases) {
        RunSeconds(c.seconds);
        GetAndResetSlowtimerCounts(&n1, &n4);
        EXPECT_EQ(n1, c.n1Hz) << c.seconds << " s";
        EXPECT_EQ(n4, c.n4Hz) << c.seconds << " s";
        EXPECT_EQ(slow_timer_1Hz, 0);
        EXPECT_EQ(slow_timer_4Hz, 0);
    }
}

TEST(TimeBase, SlowTimersCountOnlyInTheMainLoop) {
    u8 n1, n4;
    GetAndResetSlowtimerCounts(&n1, &n4);
    SlowTimerStart(SLOWTIMER_LAMP, 60);
    SlowTimerStart(SLOWTIMER_CHARGE, 16);
    RunSeconds(10);
    // Interrupts alone leave slow_timers unchanged.
    EXPECT_EQ(slow_timers[SLOWTIMER_LAMP], 60);
    EXPECT_EQ(slow_timers[SLOWTIMER_CHARGE], 16);
    // Ten seconds late, the pass counts only what saturation kept: 2 s.
    GetAndResetSlowtimerCounts(&n1, &n4);
    SlowTimerCountAll(n1, n4);
    // Of ten seconds only the capped 2 and 8 counts arrive. LAMP counts at 1 Hz (60 - 2 = 58) and
    // CHARGE at 4 Hz (16 - 8 = 8).
    EXPECT_EQ(slow_timers[SLOWTIMER_LAMP], 58);
    EXPECT_EQ(slow_timers[SLOWTIMER_CHARGE], 8);
}

TEST(SlowTimers, CountAllByRate) {
    struct Case {
        const char* what;
        u8 n1Hz, n4Hz;
        u8 before[SLOWTIMER_COUNT];
        u8 after[SLOWTIMER_COUNT];
    };
    // Ids 0-8 drop by n1Hz and ids 10-15 by n4Hz. A value below the amount ends at 0 (id 12: 9 - 8
    // = 1, id 11: 8 - 8 = 0), and 255 - 2 = 253 shows no wrap. A timer runs exactly while its
    // value is nonzero.
    const Case cases[] = {
        {"1 Hz ids 0-8, 4 Hz ids 10-15, id 9 never",
         1,
         4,
         {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
         {9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 6, 6, 6, 6, 6, 6}},
        {"fewer counts left than the amount end at 0, stopped ones stay 0",
         2,
         8,
         {1, 2, 3, 0, 255, 1, 0, 0, 0, 1, 7, 8, 9, 0, 1, 60},
         {0, 0, 1, 0, 253, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 52}},
        {"nothing pending",
         0,
         0,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < SLOWTIMER_COUNT; i++)
            SlowTimerStart((SlowTimerId)i, c.before[i]);
        SlowTimerCountAll(c.n1Hz, c.n4Hz);
        for (int i = 0; i < SLOWTIMER_COUNT; i++) {
            EXPECT_EQ(slow_timers[i], c.after[i]) << "id " << i;
            EXPECT_EQ(SlowTimerRunning((SlowTimerId)i), c.after[i] != 0) << "id " << i;
        }
    }
}

TEST(SlowTimers, StartedWithOneExpiresAtTheNextCounting) {
    u8 n1, n4;
    GetAndResetSlowtimerCounts(&n1, &n4);
    RunSeconds(1); // a step is now pending
    SlowTimerStart(SLOWTIMER_SCREEN, 1);
    SlowTimerStart(SLOWTIMER_MONITOR, 10);
    // Stopping sets the value to 0, so the later counting leaves MONITOR at 0.
    SlowTimerStop(SLOWTIMER_MONITOR);
    EXPECT_TRUE(SlowTimerRunning(SLOWTIMER_SCREEN));
    EXPECT_FALSE(SlowTimerRunning(SLOWTIMER_MONITOR));
    GetAndResetSlowtimerCounts(&n1, &n4);
    SlowTimerCountAll(n1, n4);
    EXPECT_FALSE(SlowTimerRunning(SLOWTIMER_SCREEN));
    EXPECT_EQ(slow_timers[SLOWTIMER_MONITOR], 0);
}

// One down-counter row: seconds to run, start value, expected value, and closures that set and
// read the counter.
struct Counter {
    const char* name;
    int seconds;
    int start;
    int expected;
    std::function<void(int)> set;
    std::function<int()> get;
};

// The closures hold the counter by reference and convert through int. The setter casts to T
// without const or volatile, so a negative start such as -2 reaches a signed field unchanged.
template <typename T> Counter Row(const char* name, int seconds, int start, int expected, T& v) {
    return {name,
            seconds,
            start,
            expected,
            [&v](int x) { v = static_cast<std::remove_cv_t<T>>(x); },
            [&v] { return (int)v; }};
}

// 1 Hz counters lose 10 in 10 s, 4 Hz ones lose 40 (200 → 160, 41 → 1), and com_rx_timeout loses
// 50 a second (255 → 155 in 2 s); all stop at 0. Negative starts stay put. startup_seconds climbs
// to 255 and holds.
TEST(TimeBase, DownCountersStopAtZero) {
    const Counter rows[] = {
        Row("backlight_timer 1 Hz", 10, 200, 190, backlight_timer),
        Row("backlight_timer stops", 10, 5, 0, backlight_timer),
        Row("signal_timer stops", 10, 7, 0, signal_timer),
        Row("timeout_ctr 1 Hz", 10, 200, 190, timeout_ctr),
        Row("timeout_ctr at 0 stays", 10, 0, 0, timeout_ctr),
        Row("mon_timers 4 Hz", 10, 200, 160, mon_timers),
        Row("mon_timers stops", 10, 30, 0, mon_timers),
        Row("aux_4Hz_timer 4 Hz", 10, 41, 1, aux_4Hz_timer),
        Row("com_rx_timeout 50 Hz", 2, 255, 155, com_rx_timeout),
        Row("com_rx_timeout stops", 2, 60, 0, com_rx_timeout),
        Row("battery measurement pause 1 Hz", 10, 20, 10, bat.measure_state),
        Row("battery measurement pause stops", 10, 5, 0, bat.measure_state),
        Row("battery samples awaited stay", 10, -2, -2, bat.measure_state),
        Row("pl.cc_hold 1 Hz", 10, 50, 40, pl.cc_hold),
        Row("pl.settle stops", 10, 1, 0, pl.settle),
        Row("startup_seconds counts up", 10, 0, 10, startup_seconds),
        Row("startup_seconds saturates", 10, 250, 255, startup_seconds),
        Row("logger interval, 16 bits", 10, 1000, 990, logger_interval_ctr),
        Row("logger interval stops", 10, 3, 0, logger_interval_ctr),
        Row("mon_message_timer positive", 10, 100, 90, mon_message_timer),
        Row("mon_message_timer stops", 10, 5, 0, mon_message_timer),
        Row("mon_message_timer negative stays", 10, -3, -3, mon_message_timer),
        {"ADC quarter seconds with autorun", 10, 0, 40,
         [](int x) {
             adc_setup.autorun = 1;
             adc_setup.quarter_seconds = (u8)x;
         },
         [] { return (int)adc_setup.quarter_seconds; }},
        Row("ADC quarter seconds without autorun", 10, 7, 7, adc_setup.quarter_seconds),
    };
    for (const Counter& c : rows) {
        // Cleared before each row so autorun is off except in the row whose setter turns it on,
        // where quarter_seconds rises by 4 a second.
        adc_setup = adc_setup_t{};
        c.set(c.start);
        RunSeconds(c.seconds);
        EXPECT_EQ(c.get(), c.expected) << c.name;
    }
}

TEST(TimeBase, BridgeDutyRampsOneStepEveryTenTicks) {
    // With both targets at 0: the first output (OCR3C in mode 0) drops to its
    // target at once, the second walks down by one per step.
    OCR3C.low_byte = 50;
    OCR3B.low_byte = 20;
    int first_change = -1;
    std::vector<int> step_ticks;
    for (int t = 1; t <= 300; t++) {
        u8 before = OCR3B.low_byte;
        Timebase_Interrupt();
        if (OCR3B.low_byte != before) {
            ASSERT_EQ(OCR3B.low_byte, before - 1);
            step_ticks.push_back(t);
        }
        if (first_change < 0 && OCR3C.low_byte != 50)
            first_change = t;
    }
    ASSERT_EQ(step_ticks.size(), 20u);
    // The first step lands within 10 ticks, since the ramp divider's phase at the test's start is
    // not known.
    EXPECT_LE(step_ticks.front(), 10);
    // OCR3C changes on the same tick as OCR3B's first step, so both outputs are updated in the
    // same ramp step.
    EXPECT_EQ(first_change, step_ticks.front());
    EXPECT_EQ(OCR3C.low_byte, 0);
    for (size_t i = 1; i < step_ticks.size(); i++)
        EXPECT_EQ(step_ticks[i] - step_ticks[i - 1], 10) << i;
    EXPECT_EQ(OCR3B.low_byte, 0);
}

} // namespace
