#include "SimClock.h"
#include "SimCore.h"
#include "Timestamp.h"
#include "hardware.h"
#include "ioavr.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class FakeClock : public SimClock {
public:
    int64_t now = 1'700'000'000'000'000;
    int64_t nowMicros() override { return now; }
};

class CatchUp : public testing::Test {
protected:
    FakeClock clock;
    void SetUp() override {
        sim_set_clock(&clock);
        sim_core.running = 1;
        Sim_HandleTimerInterrupt(); // first call only takes the clock
    }
    void TearDown() override { sim_set_clock(nullptr); }
    uint64_t Run(int64_t advance_us) {
        clock.now += advance_us;
        uint64_t before = sim_core.interrupts_run;
        Sim_HandleTimerInterrupt();
        return sim_core.interrupts_run - before;
    }
};

TEST_F(CatchUp, FirstCallOnlyTakesTheClock) {
    EXPECT_EQ(sim_core.interrupts_run, 0u);
    EXPECT_EQ(sim_core.time_of_last_int, clock.now);
}

TEST_F(CatchUp, OneMillisecondRunsOneInterruptAndCarriesTheRest) {
    int64_t start = sim_core.time_of_last_int;
    EXPECT_EQ(Run(1000), 1u);
    EXPECT_EQ(sim_core.time_of_last_int, start + 694); // 306 us carried over
    EXPECT_EQ(Run(388), 0u);                           // 306 + 388 = 694 us is just short of a tick
    EXPECT_EQ(Run(1), 1u);
    EXPECT_EQ(GetTimerTickCount(), 2u);
}

TEST_F(CatchUp, TableOfGaps) {
    struct Case {
        int64_t gap_us;
        uint64_t interrupts;
    } cases[] = {// gaps add up: each row starts from the carry the row before left
                 {0, 0},
                 {694, 0},
                 {1, 1},
                 {10000, 14},
                 {900'000, 1296}};
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.gap_us), c.interrupts) << "gap " << c.gap_us;
}

TEST_F(CatchUp, FiveSecondJumpRunsOneSecondAndRestartsFromNow) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(5'000'000), 1440u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Too many interrupts: 7200\n");
    EXPECT_EQ(sim_core.time_of_last_int, clock.now);
    EXPECT_EQ(Run(1000), 1u);
}

TEST_F(CatchUp, ClockSetBackRestartsWithoutInterrupts) {
    Run(500);
    EXPECT_EQ(Run(-60'000'000), 0u);
    EXPECT_EQ(sim_core.time_of_last_int, clock.now);
    EXPECT_EQ(Run(2000), 2u);
}

TEST_F(CatchUp, StoppedTimeBaseRunsNothing) {
    sim_core.running = 0;
    EXPECT_EQ(Run(100'000), 0u);
}

TEST_F(CatchUp, FrequentCallsKeepTheRateWithinOnePercent) {
    for (int i = 0; i < 100'000; i++) // 10 s in 100 us steps
        Run(100);
    double rate = sim_core.interrupts_run / 10.0;
    EXPECT_NEAR(rate, 1440.0, 14.4);
    EXPECT_EQ(sec, (uint32_t)(sim_core.interrupts_run / 1440)); // the firmware's own seconds
}

TEST(CatchUpHelpers, MicrosToNextTick) {
    SimCore core;
    EXPECT_EQ(core.microsToNextTick(5), 0);
    core.time_of_last_int = 1000;
    EXPECT_EQ(core.microsToNextTick(1000), 695);
    EXPECT_EQ(core.microsToNextTick(1695), 0);
}

TEST(CatchUpHelpers, PerformanceStimulusHoldsFiftyTicks) {
    SimCore core;
    PORTD.hostSet(0x10);
    core.executeTimebaseInterrupt(1);
    EXPECT_EQ(core.perf_hold, 50);
    PORTD.hostSet(0x00);
    core.executeTimebaseInterrupt(10);
    EXPECT_EQ(core.perf_hold, 40);
    core.executeTimebaseInterrupt(60);
    EXPECT_EQ(core.perf_hold, 0);
}

TEST(CatchUpHelpers, LanguageGroups) {
    SimCore core;
    const int expected[8][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 0}, {2, 0}, {2, 0}, {2, 0}};
    for (int i = 0; i < 8; i++) {
        core.setLanguage(i);
        EXPECT_EQ(core.language_group, expected[i][0]) << i;
        EXPECT_EQ(core.language_variant, expected[i][1]) << i;
    }
}

TEST(VirtualTime, OneTickPerWaitingPoint) {
    sim_use_virtual_clock(1'000'000);
    sim_core.running = 1;
    VirtualClock* vc = sim_virtual_clock();
    ASSERT_NE(vc, nullptr);
    for (int i = 0; i < 1440; i++) {
        vc->advanceTicks(1);
        Sim_HandleTimerInterrupt();
    }
    EXPECT_EQ(sim_core.interrupts_run, 1440u);
    EXPECT_EQ(sim_timestamp(), 2'000'000);
    EXPECT_EQ(sec, 1u);
    sim_use_wall_clock();
}

} // namespace

namespace {

// A start time on the wall clock moves the calendar, not the pace.
TEST(WallTime, StartsAtTheGivenCalendarTime) {
    const int64_t start = 1'765'353'600'000'000; // 2025-12-10 08:00 UTC
    sim_use_wall_clock(start);
    int64_t first = sim_timestamp();
    EXPECT_GE(first, start);
    EXPECT_LT(first, start + 5'000'000);
    int64_t later = sim_timestamp();
    EXPECT_GE(later, first);
    EXPECT_EQ(sim_virtual_clock(), nullptr);
    sim_use_wall_clock();
    EXPECT_GT(sim_timestamp(), start + 300'000'000'000); // the host's time again (2026 on)
}

} // namespace

namespace {

// --speed: every simulated microsecond lasts 1/FACTOR of a real one.
TEST(WallTime, RunsFactorTimesRealTime) {
    const int64_t start = 1'765'353'600'000'000;
    sim_use_wall_clock(start, 10.0);
    EXPECT_EQ(sim_clock_speed(), 10.0);
    int64_t s0 = sim_timestamp();
    int64_t r0 = orn::Timestamp::now().micros();
    usleep(20000);
    int64_t r1 = orn::Timestamp::now().micros();
    int64_t s1 = sim_timestamp();
    // The simulated span holds the real one read inside it, ten times over.
    EXPECT_GE(s1 - s0, 10 * (r1 - r0) - 10);
    EXPECT_GE(s0, start);
    sim_use_wall_clock();
    EXPECT_EQ(sim_clock_speed(), 1.0);
}

TEST(WallTime, SleepsShrinkWithTheSpeed) {
    struct Case {
        double speed;
        int64_t sim_us;
        int64_t real_us;
    };
    for (Case c : {Case{1, 10000, 10000}, Case{10, 10000, 1000}, Case{0.5, 10000, 20000},
                   Case{1000, 695, 1}, Case{10, 0, 0}, Case{10, -5, -5}}) {
        sim_use_wall_clock(0, c.speed);
        EXPECT_EQ(sim_real_span_us(c.sim_us), c.real_us) << c.speed << " " << c.sim_us;
    }
    // Virtual time has no real pace.
    sim_use_virtual_clock(0);
    EXPECT_EQ(sim_clock_speed(), 1.0);
    EXPECT_EQ(sim_real_span_us(10000), 10000);
    sim_use_wall_clock();
}

// While nothing runs, virtual time jumps to the first tick at or after the
// next due moment, exactly the tick that stepping one by one would reach.
TEST(VirtualTime, TicksUntilReachTheFirstTickAtOrAfter) {
    const struct {
        uint64_t from;
        int64_t due; // microseconds after the start
        uint64_t ticks;
    } cases[] = {
        {0, 0, 1}, // due now or past: one tick
        {10, -5, 1},
        {0, 694, 1},                // tick 1 reads 694 us
        {0, 695, 2},                // 695 us is first read at tick 2 (1388 us)
        {0, 10000, 15},             // 14 ticks read 9722 us, 15 read 10416 us
        {1440, 1000000, 1},         // a second is one tick back: one tick
        {0, 18000000000, 25920000}, // five hours
    };
    for (const auto& c : cases) {
        VirtualClock vc(1'000'000);
        vc.advanceTicks(c.from);
        uint64_t n = vc.ticksUntil(1'000'000 + c.due);
        EXPECT_EQ(n, c.ticks) << c.from << " " << c.due;
        // Stepping tick by tick reaches the same tick first.
        VirtualClock step(1'000'000);
        step.advanceTicks(c.from + 1);
        uint64_t k = 1;
        while (step.nowMicros() < 1'000'000 + c.due) {
            step.advanceTicks(1);
            k++;
        }
        EXPECT_EQ(k, c.ticks) << c.from << " " << c.due;
    }
}

} // namespace
