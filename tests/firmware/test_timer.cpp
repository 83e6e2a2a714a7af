#include "SimClock.h"
#include "SimCore.h"
#include "hardware.h"
#include "ioavr.h"
#include "timer.h"

#include <gtest/gtest.h>

namespace {

TEST(Timer, StartComputesTheEndTick) {
    struct Case {
        u32 ms;
        bool started;
        u32 ticks; // end tick minus now
    };
    const Case cases[] = {
        {0, true, 0},
        {1, true, 1}, // 1.44 ticks, truncated
        {999, true, 1438},
        {1000, true, 1440},
        {100000, true, 144000}, // last value of the exact formula
        {100001, true, 144000}, // coarse: whole seconds only
        {100999, true, 144000}, // (the exact one would give 145438)
        {101000, true, 145440},
        {0x7FFFFFFFu, true, 2147483u * 1440u},
        {0x80000000u, false, 0}, // negative as a signed value
        {0xFFFFFFFFu, false, 0},
    };
    for (const Case& c : cases) {
        timer_ticks = 5000;
        Timer t;
        TimerInit(&t);
        t.running = 1;
        EXPECT_EQ(TimerStart(&t, c.ms), c.started) << c.ms;
        EXPECT_EQ(t.running, c.started ? 1 : 0) << c.ms;
        if (c.started) {
            EXPECT_EQ(t.end_tick - 5000u, c.ticks) << c.ms;
        }
    }
}

TEST(Timer, ZeroMillisecondsStartsButIsNotRunning) {
    Timer t;
    EXPECT_TRUE(TimerStart(&t, 0));
    EXPECT_FALSE(TimerRunning(&t));
    EXPECT_EQ(TimerGetValue(&t), 0u);
}

TEST(Timer, RemainingTimeByTicksLeft) {
    struct Case {
        s32 ticks_left;
        bool running;
        u32 ms;
        u8 still_marked_running;
    };
    const Case cases[] = {
        {-1, false, 0, 0},         // expired: the timer stops itself
        {-100000, false, 0, 0},    // long expired
        {0, false, 0, 1},          // rounds to 0 ms but is not expired yet
        {1, true, 1, 1},           // 0.69 ms rounds up
        {720, true, 500, 1},       // half a second
        {1440, true, 1000, 1},     // one second
        {100000, true, 69444, 1},  // last value of the exact formula
        {100001, true, 69000, 1},  // coarse: whole seconds only
        {144000, true, 100000, 1}, // 100 s
        {145439, true, 100000, 1}, // 100.999 s left still reads 100 s
    };
    for (const Case& c : cases) {
        timer_ticks = 0xFFFFFF00u; // across the wrap of the tick counter
        Timer t;
        t.running = 1;
        t.end_tick = timer_ticks + (u32)c.ticks_left;
        EXPECT_EQ(TimerGetValue(&t), c.ms) << c.ticks_left;
        t.running = 1;
        EXPECT_EQ(TimerRunning(&t), c.running) << c.ticks_left;
        EXPECT_EQ(t.running, c.still_marked_running) << c.ticks_left;
    }
}

TEST(Timer, StoppedTimerReadsZero) {
    timer_ticks = 100;
    Timer t;
    TimerStart(&t, 5000);
    TimerStop(&t);
    EXPECT_FALSE(TimerRunning(&t));
    EXPECT_EQ(TimerGetValue(&t), 0u);
}

TEST(Timer, RunsOutWithTheTimeBase) {
    timer_ticks = 0;
    Timer t;
    TimerStart(&t, 100); // 144 ticks
    for (int i = 0; i < 143; i++)
        Timebase_Interrupt();
    EXPECT_TRUE(TimerRunning(&t)); // 1 tick = 0.69 ms left
    Timebase_Interrupt();
    EXPECT_FALSE(TimerRunning(&t)); // at the end tick: 0 ms left
    Timebase_Interrupt();
    EXPECT_FALSE(TimerRunning(&t));
    EXPECT_EQ(t.running, 0); // past it: stopped
}

TEST(Timer, MsDosTimerIsHundredthsOfTheTwoSecondStep) {
    int last = -1, distinct = 0;
    for (u32 x = 0; x < 2880; x++) {
        timer_ticks = 2880u * 1000u + x;
        int v = GetMsDosTimer();
        ASSERT_LE(v, 199) << x;
        ASSERT_GE(v, last) << x;
        ASSERT_EQ(v, (int)(x * 100 / 1440)) << x; // whole hundredths elapsed
        if (v != last)
            distinct++;
        last = v;
    }
    EXPECT_EQ(distinct, 200);
    timer_ticks = 2880u * 1001u;
    EXPECT_EQ(GetMsDosTimer(), 0);
}

TEST(Hardware, TestAndSetReturnsTheOldBit) {
    struct Case {
        u8 byte;
        u8 bit;
        u8 old;
        u8 after;
    };
    const Case cases[] = {
        {0x00, 0, 0x00, 0x01}, {0x01, 0, 0x01, 0x01}, {0xF7, 3, 0x00, 0xFF},
        {0x08, 3, 0x08, 0x08}, {0x7F, 7, 0x00, 0xFF}, {0x80, 7, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        u8 b = c.byte;
        EXPECT_EQ(TAS8(&b, c.bit), c.old) << (int)c.byte << " bit " << (int)c.bit;
        EXPECT_EQ(b, c.after) << (int)c.byte << " bit " << (int)c.bit;
    }
}

// Ticker clicks are counted by the tone stops that end them.
int ClicksInOneSecond() {
    for (int i = 0; i < 1440; i++) // settle into the rhythm first
        Timebase_Interrupt();
    int stops = 0;
    for (int i = 0; i < 1440; i++) {
        bool sounding = TCCR0.value != 0;
        Timebase_Interrupt();
        if (sounding && TCCR0.value == 0)
            stops++;
    }
    return stops;
}

TEST(Hardware, TickerRateIsClampedToOneHundred) {
    struct Case {
        u8 rate;
        int clicks;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {7, 7}, {50, 50}, {100, 100}, {101, 100}, {255, 100}};
    for (const Case& c : cases) {
        SetTicker(c.rate);
        EXPECT_EQ(ClicksInOneSecond(), c.clicks) << (int)c.rate;
    }
    SetTicker(0);
}

TEST(Hardware, TickerPulseDrivesTheLedsForThreeTicks) {
    PORTC.hostSet(0x06); // both LEDs off (active low)
    SetTicker(100);      // a click at every 100 Hz step
    u8 c = HardwareCtimebase();
    while (HardwareCtimebase() >= c) { // run up to the tick after a step
        c = HardwareCtimebase();
        Timebase_Interrupt();
    }
    SetTicker(0);
    TCCR0 = 0x1A; // the click's tone, as HornTick starts it
    const u8 expected[] = {0x04, 0x02, 0x06};
    for (u8 e : expected) {
        EXPECT_EQ(TCCR0.value, 0x1A);
        Timebase_Interrupt();
        EXPECT_EQ(PORTC.value & 0x06, e);
    }
    EXPECT_EQ(TCCR0.value, 0); // the tone ends with the pulse
    Timebase_Interrupt();
    EXPECT_EQ(PORTC.value & 0x06, 0x06);
}

// Delay needs the time base to run at its waiting points.
class DelayTest : public testing::Test {
protected:
    void SetUp() override {
        sim_use_virtual_clock(0);
        sim_core.running = 1;
    }
    void TearDown() override {
        sim_core.running = 0;
        sim_use_wall_clock();
    }
};

TEST_F(DelayTest, WaitsWholeHundredHertzSteps) {
    struct Case {
        u16 ms;
        int steps;
    };
    const Case cases[] = {{0, 0}, {9, 0}, {10, 1}, {19, 1}, {25, 2}, {100, 10}};
    for (const Case& c : cases) {
        // Every start within the divider's 144-tick cycle, counted from a step.
        for (int phase = 0; phase < 144; phase++) {
            Delay(10);
            for (int i = 0; i < phase; i++)
                Timebase_Interrupt();
            u8 m = ms100;
            u32 t = timer_ticks;
            bool wd = PORTB.Bit0;
            Delay(c.ms);
            SCOPED_TRACE(testing::Message() << "Delay(" << c.ms << ") at phase " << phase);
            ASSERT_EQ((u8)(ms100 - m), c.steps);
            ASSERT_EQ((bool)PORTB.Bit0, wd != (c.steps % 2 == 1)); // one toggle per step
            if (c.steps == 0) {
                ASSERT_EQ(timer_ticks, t); // returns at once
            } else {
                ASSERT_LT(HardwareCtimebase(), 10); // returned right at the step
                ASSERT_LE(timer_ticks - t, (u32)(15 * c.steps));
            }
        }
    }
}

} // namespace
