/*
 * Tests the simulator's host hook functions: event notification and dump requests with their error
 * messages, sensor state reporting, assertion logging, the log file with its refusal rules, and
 * the start-up config freeze. Each test catches log output with a LogCapture object that lives for
 * its scope and compares the exact text. Some tests set shared globals such as sensors,
 * sim_switches and sim_core directly. The freeze test puts the running flag and the wall clock
 * back at its end.
 */
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "SimHost.h"
#include "sensor.h"
#include "sim_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// kind 0 drives sim_notify and kind 1 drives sim_dump. An empty expected log means the call must
// print nothing at all.
TEST(HostHooks, NotifyAndDumpRejectBadNumbers) {
    const struct {
        int kind, what, sensor;
        const char* log;
    } cases[] = {
        {0, 10, 0, "sim_notify: unknown event: 10\n"},
        {0, -1, 0, "sim_notify: unknown event: -1\n"},
        {0, 3, 5, "sim_notify: invalid sensor index: 5\n"},
        {0, 5, 9, "sim_notify: invalid sensor index: 9\n"},
        {0, 6, 99, ""}, // ignored events do not check the sensor
        {1, 0, 5, "sim_dump: SIM_DUMP_GASTABLE: invalid sensor idx 5\n"},
        {1, 1, 0, "sim_dump: unknown dump: 1\n"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so each expectation sees only the output of that one
        // call.
        LogCapture log;
        if (c.kind == 0)
            sim_notify(c.what, c.sensor);
        else
            sim_dump(c.what, c.sensor);
        EXPECT_EQ(log.text, c.log) << c.kind << " " << c.what << " " << c.sensor;
    }
}

TEST(HostHooks, SensorStateNames) {
    const char* const expected[] = {"down\n", "warm-up: 0 seconds\n", "run\n",    "zero\n",
                                    "cal\n",  "defective\n",          "UNKNOWN\n"};
    // States 0 to 5 have names and 6 falls outside them, so it prints UNKNOWN. Event 4 reports the
    // state of the sensor given as the second argument.
    for (int st = 0; st <= 6; st++) {
        LogCapture log;
        sensors[2].state = (u8)st;
        sim_notify(4, 2);
        EXPECT_EQ(log.text, std::string("New state for Sensor 2: ") + expected[st]);
    }
}

TEST(HostHooks, AssertionLogsAndContinues) {
    LogCapture log;
    // The hook only logs; the test going on past the call shows that it returns.
    _SimAssert("x > 1", "mon.cpp", 42);
    EXPECT_EQ(log.text, "x > 1: assertion failed at mon.cpp:42\n");
}

TEST(HostHooks, LogFileReceivesLinesWhole) {
    std::string path = testing::TempDir() + "k730_hooks_" + std::to_string(::getpid()) + ".log";
    std::string error;
    ASSERT_TRUE(sim_log_open_file(path, error)) << error;
    // The first call has no newline, so the file must hold one line built from both calls. It is
    // read only after sim_log_close has finished writing.
    sim_log("value %d", 7);
    sim_log(" and %s\n", "more");
    sim_log_close();
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(std::string(buf, n), "value 7 and more\n");
}

// A log that cannot be written is refused at the start, with the reason,
// instead of losing every line; a pipe with a reader is a log's place too.
TEST(HostHooks, ALogThatCannotBeWrittenIsRefusedWithTheReason) {
    const std::string dir = testing::TempDir() + "k730_logs_" + std::to_string(::getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/unread").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir + "/read").c_str(), 0644), 0);
    // The reader is opened non-blocking so this open does not wait for a writer. With a reader
    // present, opening "read" for the log can succeed, while "unread" has no reader and is refused
    // with ENXIO instead of waiting.
    const int reader = ::open((dir + "/read").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Creates the file empty and then makes it read-only, so the refusal comes from its mode
    // rather than from its absence.
    std::fclose(std::fopen((dir + "/ro.log").c_str(), "w"));
    ASSERT_EQ(chmod((dir + "/ro.log").c_str(), 0444), 0);
    const struct {
        std::string path;
        const char* error; // null: taken
    } cases[] = {
        {"/dev/full", "not a regular file, pipe or terminal"},
        {dir + "/no/such.log", "No such file or directory"},
        {dir + "/ro.log", "read-only file"},
        {dir, "not a regular file, pipe or terminal"},
        {dir + "/unread", "No such device or address"}, // no reader: not waited on
        {dir + "/read", nullptr},
        {dir + "/new.log", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(sim_log_open_file(c.path, error), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        // Closes after every case, including a refused one, so no log stays open into the next
        // case.
        sim_log_close();
    }
    ::close(reader);
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

namespace {

// Unticks "Startup config freeze" at the given event pass, as the user would.
class FreezeRelease : public LogCapture {
public:
    int passes = 0;
    int release_at = 0;
    // Runs once per event pass while start-up is held. Counting the passes makes the release land
    // on exactly the release_at-th one.
    void eventPass(int64_t) override {
        if (++passes == release_at)
            sim_switches.startup_config_freeze = false;
    }
};

} // namespace

TEST(HostHooks, ConfigFreezeHoldsStartUpUntilUnticked) {
    sim_use_virtual_clock(0);
    sim_core.running = 1;
    LCDInit(0, 8);
    SetDisplayDirection(1);
    ClrScr();
    const Picture blank = TakePicture();
    const Picture frozen = Reference([] {
        SetFont(33);
        Print(122, 66, 0, "CONFIG");
        Print(122, 66, 2, "FREEZE");
    });
    {
        FreezeRelease fe;
        fe.release_at = 30;
        // With the switch clear, this notify returns without running any event pass, and the
        // screen stays blank.
        sim_notify(1, 0); // box not ticked: start-up goes on at once
        EXPECT_EQ(fe.passes, 0);
        EXPECT_EQ(TakePicture(), blank);

        sim_switches.startup_config_freeze = true;
        uint64_t ticks = sim_core.interrupts_run;
        // With the switch set, this call keeps running event passes until FreezeRelease clears the
        // switch on pass 30.
        sim_notify(1, 0);
        EXPECT_EQ(fe.passes, 30);
        EXPECT_FALSE(sim_switches.startup_config_freeze);
        // The interrupt count grows by one per held pass: 30 passes give 30 interrupts.
        EXPECT_EQ(sim_core.interrupts_run - ticks, 30u); // the time base keeps running
        Picture shown = TakePicture();
        EXPECT_EQ(shown, frozen);
        // Rows 0 to 2 and 2 to 4 carry the two words, and rows 4 to 8 must still match the blank
        // picture.
        EXPECT_NE(Region(shown, 0, DSP_COLUMNS, 0, 2), Region(blank, 0, DSP_COLUMNS, 0, 2));
        EXPECT_NE(Region(shown, 0, DSP_COLUMNS, 2, 4), Region(blank, 0, DSP_COLUMNS, 2, 4));
        EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 4, 8), Region(blank, 0, DSP_COLUMNS, 4, 8));
    }
    sim_core.running = 0;
    sim_use_wall_clock();
}
