/*
 * Drives the firmware's device state machine and its once-per-minute housekeeping through their
 * globals, and checks the results in those globals and in the captured log. Most tests set
 * device.state as the source state and call ChangeDeviceState with a target. They then look at
 * horn_sound, gas status and counters, sensor states, srv, peak_hold and the log text.
 * HandleBasicTasks is tested for minute counting on the 8-bit sec8 counter, and for the clock-chip
 * sync under a virtual clock with the simulated I2C devices. The MainLoop tests run the whole
 * device in simulated time to time the charger switch-off and the display reinitialisation.
 */
#include "DeviceHarness.h"
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "Timestamp.h"
#include "adc.h"
#include "backlight.h"
#include "clk.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "i2c.h"
#include "log.h"
#include "main.h"
#include "sensor.h"
#include "srv.h"

#include <gtest/gtest.h>

namespace {

// Seeds each global a state change may touch with marker values, so each test can tell an
// untouched value from a reset one. The log member collects the text logged during the test.
class DeviceStates : public testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        // Leaving a visit saves it through the bus to the memory chips.
        sim_core.init();
        sim_i2c_create_devices();
        for (int i = 0; i < NSENSORS; i++) {
            // 0x1234 and 7 are non-zero markers. A test that expects them proves the status and
            // counter were kept, and one that expects 0 proves they were cleared.
            gas.status[i] = 0x1234;
            gas.tb_count[i] = 7;
            // State 2 and flags 0x03 let the error tests see whether the state and flag bit 0 get
            // reset.
            sensors[i].state = 2;
            sensors[i].flags = 0x03;
        }
        para_lt_loaded = 1;
        peak_hold = 1;
        // 0xEE is not a sound any state here requests. A test still seeing it knows no sound was
        // requested, and 0 means the sound was explicitly cleared.
        horn_sound = 0xEE;
        // The sensor enable mask that entering the menu or docked copies into
        // srv.saved_sensor_mask.
        i2c_int[INT_SENSOR_ENABLE] = 0x1D;
    }
};

// Requesting the current state returns before any action: no sound, no status change, not even the
// state log line.
TEST_F(DeviceStates, SameStateChangesNothingAndLogsNothing) {
    device.state = DEVICE_MEASURING;
    ChangeDeviceState(DEVICE_MEASURING);
    EXPECT_EQ(horn_sound, 0xEE); // no second measuring sound
    EXPECT_EQ(gas.status[0], 0x1234);
    EXPECT_EQ(log.text, "");
}

// The alarms ran in the menu, so what latched there stays for the middle key
// on the monitor; after AutoCal the status starts afresh.
TEST_F(DeviceStates, MeasuringEndsTheServiceVisitAndKeepsOnlyAlarmsOfTheMenu) {
    struct Row {
        DeviceState_t from;
        u16 status;
    };
    // Coming from the menu, the latched alarm status stays as it was; coming from AutoCal, it is
    // cleared to 0. The counters are cleared in both cases.
    const Row rows[] = {{DEVICE_MENU, 0x1234}, {DEVICE_AUTOCAL, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.from);
        for (int i = 0; i < NSENSORS; i++) {
            gas.status[i] = 0x1234;
            gas.tb_count[i] = 7;
        }
        // Cleared per row so the log checks below see only this row's output.
        log.text.clear();
        device.state = r.from;
        srv.service_active = 1;
        srv.super_request = 2;
        ChangeDeviceState(DEVICE_MEASURING);
        EXPECT_EQ(device.state, DEVICE_MEASURING);
        EXPECT_EQ(horn_sound, 4); // the measuring sound, forced
        EXPECT_EQ(srv.service_active, 0);
        EXPECT_EQ(srv.super_request, 0);
        for (int i = 0; i < NSENSORS; i++) {
            EXPECT_EQ(gas.status[i], r.status) << i;
            EXPECT_EQ(gas.tb_count[i], 0) << i;
        }
        // The next logger block is marked with the service visit.
        EXPECT_TRUE(log.contains("LoggerInit: Service\n"));
        EXPECT_EQ(RecIn.mode & LOG_EVENT_SERVICE, LOG_EVENT_SERVICE);
        // Taking the text from the last New makes the state line the last thing logged, after the
        // logger's service line. 6 is how DEVICE_MEASURING prints, as the to_string check of the
        // entry-less states shows.
        EXPECT_EQ(log.text.substr(log.text.rfind("New")), "New device state: 6\n");
    }
}

// With the restart flag set, horn_sound goes from the 0xEE marker to 0, so this entry clears the
// sound instead of requesting the measuring one.
TEST_F(DeviceStates, MeasuringAfterRestartRequestIsSilent) {
    device.state = DEVICE_RESTART;
    device.flags = DEV_FLAG_RESTART;
    ChangeDeviceState(DEVICE_MEASURING);
    EXPECT_EQ(horn_sound, 0);
}

// Both targets start from measuring, and the values are set again per pass because the first pass
// changes them. Direction 0 is set first, so the expected 1 shows that the entry wrote it.
TEST_F(DeviceStates, MenuAndDockedOpenAServiceVisit) {
    for (DeviceState_t target : {DEVICE_MENU, DEVICE_DOCKED}) {
        device.state = DEVICE_MEASURING;
        srv.service_active = 0;
        peak_hold = 1;
        SetDisplayDirection(0);
        gas.status[3] = 9;
        ChangeDeviceState(target);
        EXPECT_EQ(device.state, target);
        EXPECT_EQ(srv.service_active, 1);
        // 0x1D is the INT_SENSOR_ENABLE value from SetUp.
        EXPECT_EQ(srv.saved_sensor_mask, 0x1D);
        EXPECT_EQ(peak_hold, 0);
        EXPECT_EQ(GetDisplayDirection(), 1);
        // The alarms go on in the menu; docked, the station judges them.
        EXPECT_EQ(gas.status[3], target == DEVICE_MENU ? 9 : 0);
        EXPECT_EQ(horn_sound, 0);
    }
}

// Restart ends the service visit and peak hold and clears the sound, but leaves the alarm status
// marker in place.
TEST_F(DeviceStates, RestartEndsServiceVisitAndPeak) {
    device.state = DEVICE_MEASURING;
    srv.service_active = 1;
    ChangeDeviceState(DEVICE_RESTART);
    EXPECT_EQ(srv.service_active, 0);
    EXPECT_EQ(peak_hold, 0);
    EXPECT_EQ(horn_sound, 0);
    EXPECT_EQ(gas.status[0], 0x1234); // restart keeps the alarm status
}

// AutoCal requests sound 16 and ends peak hold.
TEST_F(DeviceStates, AutocalSoundAndPeak) {
    device.state = DEVICE_MEASURING;
    ChangeDeviceState(DEVICE_AUTOCAL);
    EXPECT_EQ(horn_sound, 16);
    EXPECT_EQ(peak_hold, 0);
}

// A parameter error puts each sensor in state 0 and clears only bit 0 of its flags, so 0x03
// becomes 0x02. It also marks the parameters as not loaded.
TEST_F(DeviceStates, ParameterErrorTakesEverySensorDown) {
    device.state = DEVICE_MEASURING;
    ChangeDeviceState(DEVICE_PARA_ERROR);
    for (int i = 0; i < NSENSORS; i++) {
        EXPECT_EQ(sensors[i].state, 0) << i;
        EXPECT_EQ(sensors[i].flags, 0x02) << i; // only bit 0 is cleared
    }
    EXPECT_EQ(para_lt_loaded, 0);
    EXPECT_EQ(horn_sound, 0);
}

// A critical error also puts each sensor in state 0, but leaves flags 0x03 and para_lt_loaded
// alone, and requests sound 6.
TEST_F(DeviceStates, CriticalErrorTakesSensorsDownButKeepsTheirFlags) {
    device.state = DEVICE_MEASURING;
    ChangeDeviceState(DEVICE_CRITICAL_ERROR);
    for (int i = 0; i < NSENSORS; i++) {
        EXPECT_EQ(sensors[i].state, 0) << i;
        EXPECT_EQ(sensors[i].flags, 0x03) << i;
    }
    EXPECT_EQ(para_lt_loaded, 1);
    EXPECT_EQ(horn_sound, 6);
}

// For these targets the whole effect is the stored state and one log line holding the target's
// number.
TEST_F(DeviceStates, StatesWithoutEntryActionsOnlyStoreAndLog) {
    for (DeviceState_t target : {DEVICE_OFF, DEVICE_STARTUP, DEVICE_AUTOZERO}) {
        device.state = DEVICE_MEASURING;
        log.text.clear();
        ChangeDeviceState(target);
        EXPECT_EQ(device.state, target);
        EXPECT_EQ(horn_sound, 0xEE);
        EXPECT_EQ(sensors[0].state, 2);
        EXPECT_EQ(log.text, "New device state: " + std::to_string(target) + "\n");
    }
}

// The exit actions of docked run when measuring is entered: the service visit ends, and its logger
// line comes before the state line.
TEST_F(DeviceStates, LeavingDockedRunsExitActionsBeforeEntry) {
    device.state = DEVICE_DOCKED;
    srv.service_active = 1;
    ChangeDeviceState(DEVICE_MEASURING);
    EXPECT_EQ(srv.service_active, 0);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
    EXPECT_TRUE(log.contains("LoggerInit: Service\n"));
    EXPECT_EQ(log.text.substr(log.text.rfind("New")), "New device state: 6\n");
}

// No fixture here. RUN_NO_RTC_SYNC keeps the minute tick from reading the clock chip. The first
// call counts no minute, and moving sec8 on by 60 makes the next call count one in both minute
// counters.
TEST(OncePerMinute, CountsMinutesAndSurvivesAStall) {
    LogCapture log;
    device.run_flags = RUN_NO_RTC_SYNC;
    HandleBasicTasks();
    EXPECT_EQ(device.operating_minutes, 0u);
    sec8 = 60;
    HandleBasicTasks();
    EXPECT_EQ(device.operating_minutes, 1u);
    EXPECT_EQ(device.sen_operating_minutes, 1u);
    HandleBasicTasks(); // same second: nothing more
    EXPECT_EQ(device.operating_minutes, 1u);

    // 60 + 120 = 180 still fits the u8. The three calls together must count both missed minutes,
    // ending at 3 and logging that value.
    sec8 = (u8)(sec8 + 120); // the loop stalled for two minutes
    HandleBasicTasks();
    HandleBasicTasks();
    HandleBasicTasks();
    EXPECT_EQ(device.operating_minutes, 3u);
    EXPECT_TRUE(log.contains("operating_minutes = 3\n"));
    EXPECT_FALSE(log.contains("Synchronizing clock"));
}

// The (u8) cast keeps each step at 60 modulo 256, so the counter wraps: for example, 240 + 60
// gives 44. Each call must still count exactly one minute.
TEST(OncePerMinute, WrapsWithTheEightBitSecondCounter) {
    LogCapture log;
    device.run_flags = RUN_NO_RTC_SYNC;
    for (int minute = 1; minute <= 10; minute++) {
        sec8 = (u8)(sec8 + 60);
        HandleBasicTasks();
        EXPECT_EQ(device.operating_minutes, (u32)minute);
    }
}

// Seconds since 1980-01-01 of a calendar date and time.
static u32 Since1980(int y, int m, int d, int hh, int mm, int ss) {
    // Counts days with the year starting in March, so a leap day falls at the end of a year. y is
    // lowered by one for January and February, era is a 400-year block of 146097 days, yoe is the
    // year inside it and doy the day from March 1st. For a January 1st, doy = (153 * 10 + 2) / 5 =
    // 306.
    auto days = [](int y, int m, int d) { // days from civil, any epoch
        y -= m <= 2;
        int era = y / 400, yoe = y - era * 400;
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    // Only the difference of two day counts is used, so the epoch of days() cancels out. For
    // example, the epoch day at 01:00:01 gives 3601.
    return (u32)(days(y, m, d) - days(1980, 1, 1)) * 86400u + hh * 3600 + mm * 60 + ss;
}

// Runs HandleBasicTasks on a virtual clock started at a fixed time, so the simulated clock chip
// reads that time.
class ClockSync : public testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        orn::Timestamp start;
        ASSERT_TRUE(orn::Timestamp::parseIso("2026-03-01T10:00:00", start));
        sim_use_virtual_clock(start.micros());
        sim_core.init();
        sim_core.running = 1; // the bus driver times out on the time base
        // run_flags 0 allows the clock sync. sec8 60 makes the first HandleBasicTasks a minute
        // tick, as the minute counts in these tests show.
        device.run_flags = 0;
        sec8 = 60;
    }
    // Back to the wall clock so later tests do not run on the virtual time.
    void TearDown() override { sim_use_wall_clock(); }
};

// The clock chip answers with the virtual time, which ends up in GetSeconds. The 2 s margin covers
// simulated time that passes during the bus transfer.
TEST_F(ClockSync, TakesTheSecondsFromTheClockChip) {
    sim_i2c_create_devices();
    HandleBasicTasks();
    EXPECT_TRUE(log.contains("Synchronizing clock\n"));
    u32 expected = Since1980(2026, 3, 1, 10, 0, 0);
    EXPECT_GE(GetSeconds(), expected);
    EXPECT_LE(GetSeconds(), expected + 2);
}

// The sync is skipped, but the minute is still counted, and the seconds only run on from 1234.
TEST_F(ClockSync, SuppressedSyncLeavesTheSecondsAlone) {
    sim_i2c_create_devices();
    device.run_flags = RUN_NO_RTC_SYNC;
    SetSeconds(1234);
    HandleBasicTasks();
    EXPECT_FALSE(log.contains("Synchronizing clock"));
    EXPECT_LT(GetSeconds(), 1240u);
    EXPECT_EQ(device.operating_minutes, 1u);
}

// The sync is attempted and logged; the failed read leaves the seconds as set, and the minute
// still counts.
TEST_F(ClockSync, MissingClockLeavesTheSecondsAlone) {
    SetSeconds(1234); // no chip on the bus: the read fails
    HandleBasicTasks();
    EXPECT_TRUE(log.contains("Synchronizing clock\n"));
    EXPECT_LT(GetSeconds(), 1240u);
    EXPECT_EQ(device.operating_minutes, 1u);
}

// A valid time is written first, then the chip's registers are overwritten with values the chip
// treats as lost time. The tick must flag DEV_ERR_CLOCK, and by the next minute the device seconds
// and the chip must agree with now within 2 s.
TEST_F(ClockSync, AChipThatLostItsTimeGetsTheDeviceTimeBack) {
    sim_i2c_create_devices();
    const u32 now = Since1980(2026, 3, 1, 10, 0, 0);
    ASSERT_EQ(ClockWrite(now), 0);
    const u8 month13[7] = {0x00, 0x00, 0x12, 0x01, 0x00, 0x13, 0x26}; // invalid: time lost
    ASSERT_EQ(I2C_Write(I2C_RTC, 2, month13, 7, 'W'), 0);
    device.errors = 0;
    SetSeconds(now);
    HandleBasicTasks();
    // Exactly DEV_ERR_CLOCK, since errors was cleared just before.
    EXPECT_EQ(device.errors, DEV_ERR_CLOCK);
    // The next minute reads the device's own time back, not 2000-01-01.
    sec8 = (u8)(sec8 + 60);
    HandleBasicTasks();
    EXPECT_GE(GetSeconds(), now);
    EXPECT_LE(GetSeconds(), now + 2);
    u32 chip = 0;
    // The chip itself was rewritten with the device time.
    EXPECT_EQ(ClockRead(&chip), 0);
    EXPECT_GE(chip, now);
    EXPECT_LE(chip, now + 2);
}

// The whole device in measuring, with a pack that can charge.
class MainLoop : public DeviceTest {
protected:
    // The parameters must load from the internal image before the device runs; bat.type 0 is the
    // pack that can charge.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(Para_Intern_Read(), 0);
        device.state = DEVICE_MEASURING;
        bat.type = 0;
    }
};

// Each row is a charger plan of up to three segments, plus the time of the expected first
// Shutdown(2) after plugging in.
TEST_F(MainLoop, ChargerPresentFourSecondsSwitchesOffToCharging) {
    struct Segment {
        bool charger;
        double s;
    };
    struct Row {
        const char* name;
        s32 state;
        double uext_mv; // 100 mV: supply sum / 8 = 42, inside 20..124
        bool poll;      // a host poll was seen with the charger present
        Segment plan[3];
        double off_after; // s after plugging in, < 0 never
    };
    const Row rows[] = {
        {"plugged in for 3.5 s", DEVICE_MEASURING, 100, false, {{true, 3.5}, {false, 6}}, -1},
        {"stays", DEVICE_MEASURING, 100, false, {{true, 8}}, 4.0},
        {"stays, in the menu", DEVICE_MENU, 100, false, {{true, 8}}, 4.0},
        {"out before the 4 s resets the tracking",
         DEVICE_MEASURING,
         100,
         false,
         {{true, 3}, {false, 0.5}, {true, 3}},
         -1},
        {"host poll with a charger", DEVICE_MEASURING, 100, true, {{true, 2}}, 0},
        {"supply outside the band", DEVICE_MEASURING, 1000, false, {{true, 8}}, -1},
        {"already charging", DEVICE_CHARGING, 100, true, {{true, 8}}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Charger(false);
        Supply(3000, r.uext_mv);
        device.state = r.state;
        PORTD.Bit6 = 1;
        Idle(1); // the supply channel has its sums; no charger resets the tracking
        run.restart();
        run.text.clear();
        // t0 is taken after the settling second, so off_at is measured from the start of the first
        // segment.
        double t0 = Now();
        double off_at = -1;
        // Runs after each main-loop pass, so off_at holds the time of the first pass whose log
        // contains Shutdown(2).
        run.each_pass = [&] {
            if (off_at < 0 && run.contains("Shutdown(2)\n"))
                off_at = Now() - t0;
        };
        bool off = false;
        // The switch-off ends Idle with a PowerOff exception, and the rest of the plan is skipped.
        try {
            for (const Segment& seg : r.plan) {
                Charger(seg.charger);
                if (r.poll && seg.charger)
                    device.run_flags |= RUN_HOST_POLL;
                Idle(seg.s);
            }
        } catch (const PowerOff&) {
            off = true;
        }
        run.each_pass = nullptr;
        EXPECT_EQ(off, r.off_after >= 0);
        // 0.3 s of tolerance for the pass timing.
        if (r.off_after >= 0)
            EXPECT_NEAR(off_at, r.off_after, 0.3);
        else
            EXPECT_FALSE(run.contains("Shutdown"));
        // The charger and sound are reset so the next row starts from the same point.
        Charger(false);
        SetSound(0);
    }
}

TEST_F(MainLoop, DisplayIsReinitialisedEveryTenSeconds) {
    std::vector<double> at;
    size_t from = 0;
    // Each pass searches for the next display marker after the previous hit and records its time,
    // so each marker is counted once.
    run.each_pass = [&] {
        size_t hit = run.text.find("################### EMV\n", from);
        if (hit != std::string::npos) {
            at.push_back(Now());
            from = hit + 1;
        }
    };
    Idle(35);
    run.each_pass = nullptr;
    // 35 s gives at least three markers, and consecutive ones must lie 10 s apart within 0.1 s.
    ASSERT_GE(at.size(), 3u);
    for (size_t i = 1; i < at.size(); i++)
        EXPECT_NEAR(at[i] - at[i - 1], 10.0, 0.1) << i;
}

} // namespace
