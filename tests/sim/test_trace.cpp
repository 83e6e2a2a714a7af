#include "SimClock.h"
#include "SimCore.h"
#include "SimTrace.h"
#include "SimValues.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class FakeClock : public SimClock {
public:
    int64_t now = 1'700'000'000'000'000;
    int64_t nowMicros() override { return now; }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Trace : public testing::Test {
protected:
    std::string path;
    std::string other;
    int64_t a = 5;
    int64_t b = -7;

    void SetUp() override {
        std::string base = testing::TempDir() + "k730_trace_" + std::to_string(::getpid()) + "_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name();
        path = base + ".csv";
        other = base + "_other.csv";
        sim_value_register("test.a", [this] { return a; });
        sim_value_register("test.b", [this] { return b; });
    }
    void TearDown() override {
        std::string ignored;
        sim_trace.stop(ignored);
        std::remove(path.c_str());
        std::remove(other.c_str());
    }
};

TEST_F(Trace, HeaderThenOneRowPerSecondWithTheValuesOfThatMoment) {
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"test.a", "test.b", "test.a"}, error)) << error;
    EXPECT_EQ(ReadFile(path), "time,test.a,test.b,test.a\n");
    sim_trace.sample(3);
    a = 6;
    b = 123456789012;
    sim_trace.sample(4);
    // Every row is on disk as soon as it is written.
    EXPECT_EQ(ReadFile(path), "time,test.a,test.b,test.a\n3,5,-7,5\n4,6,123456789012,6\n");
    EXPECT_EQ(sim_trace.rows(), 2u);
    ASSERT_TRUE(sim_trace.stop(error)) << error;
    EXPECT_FALSE(sim_trace.active());
    sim_trace.sample(5);
    EXPECT_EQ(ReadFile(path), "time,test.a,test.b,test.a\n3,5,-7,5\n4,6,123456789012,6\n");
}

TEST_F(Trace, RefusalsNameTheProblemAndLeaveTheRunningTraceAlone) {
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"test.a"}, error)) << error;
    struct Case {
        std::string file;
        std::vector<std::string> names;
        std::string error;
    } cases[] = {
        {other,
         {"test.a", "no.such", "test.b", "nor.this"},
         "Unknown value: no.such, nor.this (get lists the names)"},
        {other, {}, "No values to trace (get lists the names)"},
        {"", {"test.a"}, "No trace file given"},
        {"/nonexistent-dir/t.csv",
         {"test.a"},
         "Cannot open trace file /nonexistent-dir/t.csv: No such file or directory"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(sim_trace.start(c.file, c.names, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // Nothing was created for a refused name list, and the first trace goes on.
    EXPECT_NE(access(other.c_str(), F_OK), 0);
    EXPECT_EQ(sim_trace.path(), path);
    sim_trace.sample(1);
    EXPECT_EQ(ReadFile(path), "time,test.a\n1,5\n");
}

TEST_F(Trace, ANewTraceEndsTheRunningOne) {
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"test.a"}, error)) << error;
    sim_trace.sample(1);
    ASSERT_TRUE(sim_trace.start(other, {"test.b"}, error)) << error;
    sim_trace.sample(2);
    EXPECT_EQ(ReadFile(path), "time,test.a\n1,5\n");
    EXPECT_EQ(ReadFile(other), "time,test.b\n2,-7\n");
    EXPECT_EQ(sim_trace.rows(), 1u);
}

TEST_F(Trace, ATargetThatIsNoWritableFileOrTakesNoHeaderIsRefused) {
    std::string error;
    // A device is never written as a trace, nor is a read-only file (by its
    // permission bits, which root would pass by).
    EXPECT_FALSE(sim_trace.start("/dev/full", {"test.a"}, error));
    EXPECT_EQ(error, "Cannot open trace file /dev/full: not a regular file");
    std::fclose(std::fopen(other.c_str(), "w"));
    ASSERT_EQ(chmod(other.c_str(), 0444), 0);
    EXPECT_FALSE(sim_trace.start(other, {"test.a"}, error));
    EXPECT_EQ(error, "Cannot open trace file " + other + ": read-only file");
    // The header fits the stream buffer; the file refuses it on the flush.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limit = saved;
    limit.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool started = sim_trace.start(path, {"test.a"}, error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(started);
    EXPECT_EQ(error, "Cannot write trace file " + path + ": File too large");
    EXPECT_FALSE(sim_trace.active());
}

TEST_F(Trace, ARowThatCannotBeWrittenEndsTheTraceWithAMessage) {
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"test.a"}, error)) << error;
    // Room for the header (12 bytes) and two rows of 4 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20, 20};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The message is read through a pipe, which the file size limit leaves alone.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(2);
    dup2(fds[1], 2);
    for (uint64_t s = 1; s <= 4; s++)
        sim_trace.sample(s);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fds[1]);
    char buf[512];
    ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    std::string err(buf, n > 0 ? (size_t)n : 0);
    EXPECT_FALSE(sim_trace.active());
    EXPECT_EQ(sim_trace.rows(), 2u);
    EXPECT_EQ(err, "Trace to " + path + " stopped: cannot write: File too large\n");
    EXPECT_EQ(ReadFile(path), "time,test.a\n1,5\n2,5\n");
}

TEST(TraceNames, CommasAndBlanksSeparate) {
    EXPECT_EQ(sim_trace_split_names({"a,b", "c", ",d,,e,"}),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(sim_trace_split_names({",", ""}).empty());
}

// The time base takes a row whenever it completes a second, on either clock.
class TraceTimeBase : public Trace {
protected:
    FakeClock clock;
    void TearDown() override {
        Trace::TearDown();
        sim_set_clock(nullptr);
    }
};

TEST_F(TraceTimeBase, VirtualClockRowsAtEveryWholeSecond) {
    sim_use_virtual_clock(clock.now);
    sim_core.running = 1;
    std::string error;
    for (int i = 0; i < 700; i++) // half a second before the trace starts
        Sim_HandleTimerInterrupt();
    sim_value_register("sim.interrupts", [] { return (int64_t)sim_core.interrupts_run; });
    ASSERT_TRUE(sim_trace.start(path, {"sim.interrupts"}, error)) << error;
    for (int i = 700; i < 3 * 1440 + 10; i++)
        Sim_HandleTimerInterrupt();
    EXPECT_EQ(ReadFile(path), "time,sim.interrupts\n1,1440\n2,2880\n3,4320\n");
}

TEST_F(TraceTimeBase, WallClockRowsOncePerSecondWhateverTheBatches) {
    sim_set_clock(&clock);
    sim_core.running = 1;
    sim_value_register("sim.interrupts", [] { return (int64_t)sim_core.interrupts_run; });
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"sim.interrupts"}, error)) << error;
    Sim_HandleTimerInterrupt(); // takes the clock
    // Batches of 0.7 s, then a stall of 5 s, of which one second is caught up.
    for (int64_t gap : {700'000, 700'000, 700'000, 5'000'000, 700'000}) {
        clock.now += gap;
        Sim_HandleTimerInterrupt();
    }
    // 1008 + 1008 = 2016 -> second 1; 3024 -> 2; +1440 = 4464 -> 3; +1008 = 5472 -> no 4th.
    EXPECT_EQ(ReadFile(path), "time,sim.interrupts\n1,2016\n2,3024\n3,4464\n");
}

// Finer intervals: a row at the first interrupt at or after each multiple of
// the interval (1440 interrupts a second, 14.4 a hundredth), with the time in
// the decimals the interval needs.
TEST_F(Trace, FinerIntervalsRowAtTheirOwnTicks) {
    const struct {
        unsigned interval_cs;
        uint64_t before, after;
        std::string rows;
    } cases[] = {
        {10, 0, 440, "0.1,5\n0.2,5\n0.3,5\n"},  // ticks 144, 288, 432
        {10, 144, 288, "0.2,5\n"},              // 144 was the row before
        {1, 0, 44, "0.01,5\n0.02,5\n0.03,5\n"}, // ticks 15, 29, 44
        {1, 44, 57, ""},                        // 0.04 is due at 58 (57.6)
        {1, 1439, 1440, "1.00,5\n"},
        {25, 1439, 2160, "1.00,5\n1.25,5\n1.50,5\n"}, // 1440, 1800, 2160
        {100, 1439, 4320, "1,5\n2,5\n3,5\n"},         // whole seconds as before
        {250, 0, 7199, "2.5,5\n"},                    // 3600; 5.0 is due at 7200
    };
    for (const auto& c : cases) {
        std::string error;
        ASSERT_TRUE(sim_trace.start(path, {"test.a"}, error, c.interval_cs)) << error;
        sim_trace.ticks(c.before, c.after);
        EXPECT_EQ(ReadFile(path), "time,test.a\n" + c.rows)
            << c.interval_cs << " cs, " << c.before << ".." << c.after;
    }
    // Ten rows in every second at 0.1 s.
    std::string error;
    ASSERT_TRUE(sim_trace.start(path, {"test.a"}, error, 10)) << error;
    for (uint64_t t = 0; t < 3 * 1440; t++)
        sim_trace.ticks(t, t + 1);
    EXPECT_EQ(sim_trace.rows(), 30u);
}

TEST(TraceInterval, HundredthsFromPointOneToADay) {
    const struct {
        const char* text;
        bool ok;
        unsigned cs;
    } cases[] = {
        {"0.01", true, 1},        {"0.1", true, 10},      {"1", true, 100},    {"2.5", true, 250},
        {"86400", true, 8640000}, {"0.005", false, 0},    {"0.015", false, 0}, {"0", false, 0},
        {"-1", false, 0},         {"86400.01", false, 0}, {"1s", false, 0},    {"", false, 0},
        {"nan", false, 0},
    };
    for (const auto& c : cases) {
        unsigned cs = 0;
        EXPECT_EQ(sim_trace_parse_interval(c.text, &cs), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(cs, c.cs) << c.text;
        }
    }
}

} // namespace
