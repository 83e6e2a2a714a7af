// The docking screens on the screen stack: the introduction and its choices,
// the bump test screen that times the test, the report, the error and the
// connection-lost pages, and the way back to the monitor.
#include "ScreenHarness.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "cnv.h"
#include "ds.h"
#include "eep.h"
#include "intervals.h"
#include "sensor.h"
#include "slow_timer.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Index of the one sensor the fixture brings up; it selects the entry in sensors, i2c_gas,
// gas.readout and bump_times.
const u8 kCO = 2;

// Every test starts docked on the introduction: SetUp loads the EEPROM parameters, leaves one
// running sensor and a measuring device on the monitor, reports one station message and enters
// docking.
class DockingScreens : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init(); // the two-wire registers reach the bus
        LCDInit(0, 8);
        SetDisplayDirection(1);
        ClrScr();
        sim_i2c_create_devices();
        // The internal EEPROM image must be loaded before Para_Intern_Read and Para_Gastab_Read;
        // the asserts stop SetUp if the resource is missing or a read fails.
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        err_int = 0;
        ASSERT_EQ(Para_Intern_Read(), 0);
        ASSERT_EQ(Para_Gastab_Read(kCO, &i2c_gas[kCO]), 0);
        sprache = 1;
        // A fixed clock, so the day-based interval checks give the same answer each run.
        SetSeconds(1456826400);
        // With the interval info zeroed, the introduction leads to the bump test;
        // ADueCalibrationReplacesTheBumpTest sets next_cal_day to get calibration instead.
        interval_info = interval_info_t{};
        std::memset(sensors, 0, sizeof sensors);
        sensors[kCO].flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT | SEN_FLAG_MEASURING;
        sensors[kCO].state = SENSOR_RUN;
        sensors[kCO].sgas.ga = 56;
        device.state = DEVICE_MEASURING;
        // The monitor is drawn before docking starts, so leaving docking ends on screen 0.
        HandleScreen(); // on the monitor
        DSMessageReceived();
        // One received message must count as a new detection, or docking is never entered.
        ASSERT_EQ(DSNewDetect(), 1);
        EnterDS();
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }

    // Screen passes with the link task, the station talking while `station`.
    void Run(double seconds, bool station = true) {
        // Run converts seconds at 1440 timer ticks each, so Run(0.1) advances 144 ticks; comparing
        // the signed difference keeps the loop ending correctly even if timer_ticks wraps past its
        // 32-bit range.
        u32 end = timer_ticks + (u32)(seconds * 1440);
        while ((s32)(end - timer_ticks) > 0) {
            u8 n1Hz, n4Hz;
            // The slow-timer counts gathered since the last pass are handed on before the link and
            // screen handlers run, so their timeouts follow the simulated clock.
            GetAndResetSlowtimerCounts(&n1Hz, &n4Hz);
            SlowTimerCountAll(n1Hz, n4Hz);
            // Without this call on each pass the station counts as silent; Run(seconds, false) is
            // how the connection-lost path is reached.
            if (station)
                DSMessageReceived();
            HandleDS();
            HandleScreen();
        }
    }
    void Key(u8 code) {
        // After the key, 0.1 s of passes lets the screen act on it.
        KeyInject(code, 0);
        Run(0.1);
    }
    // Hands a raw telegram to the parser; the tests treat a return of 0 as accepted.
    static u8 Rx(std::vector<u8> t) { return ParseDSTelegram_Rx(t.data(), (u16)t.size()); }
};

TEST_F(DockingScreens, TheIntroductionCountsDownToTheBumpTest) {
    Run(0.1);
    EXPECT_EQ(device.state, DEVICE_DOCKED);
    EXPECT_EQ(current_screen, Screen_DS_Intro);
    EXPECT_EQ(ds.state, DS_INTRO);
    Picture shown = TakePicture();
    Picture head = Reference([] {
        SetFont(17);
        Head(266);
    });
    EXPECT_EQ(shown[0], head[0]) << "\"Docking station\" on top";
    // After 0.1 s plus 9 s the introduction still shows, and after 1.5 s more (10.6 s in all) it
    // has moved on, so the countdown ends between 9.1 s and 10.6 s.
    Run(9);
    EXPECT_EQ(ds.state, DS_INTRO);
    Run(1.5);
    EXPECT_EQ(ds.state, DS_BT_READY);
    EXPECT_EQ(ds.phase, 1);
    EXPECT_EQ(current_screen, Screen_DS_Bumptest);
}

TEST_F(DockingScreens, KeysOfTheIntroduction) {
    Run(0.1);
    // Left opens the info page, right comes back without leaving DS_INTRO, and middle picks
    // calibration instead of the bump test.
    Key(KEY_LEFT | KEY_RELEASED);
    EXPECT_EQ(current_screen, Screen_DS_Info);
    Key(KEY_RIGHT | KEY_RELEASED);
    EXPECT_EQ(current_screen, Screen_DS_Intro);
    EXPECT_EQ(ds.state, DS_INTRO);
    Key(KEY_MIDDLE | KEY_RELEASED);
    EXPECT_EQ(ds.state, DS_CAL_READY);
    EXPECT_EQ(ds.phase, 2);
    EXPECT_EQ(current_screen, Screen_DS_Cal);
}

TEST_F(DockingScreens, AnOfferedFirmwareIsAcceptedWithTheRightKey) {
    Run(0.1);
    ASSERT_EQ(Rx({11, 0x59, 0x01}), 0); // 3.45
    Run(0.1);
    Key(KEY_RIGHT | KEY_RELEASED);
    EXPECT_EQ(ds.state, DS_UPDATE);
    EXPECT_EQ(current_screen, Screen_DS_Update);
}

TEST_F(DockingScreens, ADueCalibrationReplacesTheBumpTest) {
    // Docking is entered again from an empty stack with next_cal_day one day before today
    // (GetSeconds() / 86400 - 1), which makes calibration due.
    PopAllScreens();
    HandleScreen();
    interval_info.next_cal_day = (u16)(GetSeconds() / 86400 - 1);
    EnterDS();
    Run(11);
    EXPECT_EQ(ds.state, DS_CAL_READY);
    EXPECT_EQ(current_screen, Screen_DS_Cal);
}

TEST_F(DockingScreens, TheBumpTestScreenTimesTheTestAndReports) {
    Run(11);
    ASSERT_EQ(ds.state, DS_BT_READY);
    ASSERT_EQ(Rx({2, 0xFF, 0xFF, 0xFF, 0xFF, 100, 0}), 0);
    ASSERT_EQ(Rx({5, 50}), 0);
    // After these two telegrams and 5 s the test is running; raising the readout to 70 ends it
    // within the next second.
    Run(5);
    EXPECT_EQ(ds.state, DS_BT_RUNNING);
    gas.readout[kCO] = 70;
    Run(1);
    EXPECT_EQ(ds.state, DS_BT_DONE);
    EXPECT_EQ(bumptest.status, (u32)BT_FINISHED);
    EXPECT_EQ(current_screen, Screen_DS_Report);
    // The recorded time covers at least the 5 s before the readout rose; the single jump to 70
    // makes both entries equal.
    EXPECT_GE(bump_times[kCO].t[0], 5);
    EXPECT_EQ(bump_times[kCO].t[0], bump_times[kCO].t[1]);
    EXPECT_EQ(bump_times[kCO].fail, 0);
    EXPECT_TRUE(keys.contains("BT_DONE: Bumptest OK\n"));
    EXPECT_TRUE(keys.contains("InsertIntoBTCalHistory (btcal=0)\n"));
    EXPECT_NE(interval_info.last_bt_time, 0u);
    EXPECT_EQ(interval_info.last_bt_result, 0);
    // The report stays while the station is there; the right key leaves it.
    Run(30);
    EXPECT_EQ(current_screen, Screen_DS_Report);
    Key(KEY_RIGHT | KEY_RELEASED);
    Run(0.1);
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
    EXPECT_EQ(ds.state, DS_IDLE);
}

TEST_F(DockingScreens, LosingTheStationShowsConnectionLostThenTheMonitor) {
    Run(11);
    ASSERT_EQ(Rx({2, 0xFF, 0xFF, 0xFF, 0xFF, 100, 0}), 0);
    ASSERT_EQ(Rx({5, 50}), 0);
    Run(1);
    ASSERT_EQ(bumptest.status, (u32)BT_RUNNING);
    // After 6 s without station messages the test is dropped to BT_NONE and the lost page shows
    // while the device stays docked; 11 s more returns to the monitor.
    Run(6, false);
    EXPECT_EQ(current_screen, Screen_DS_Lost);
    EXPECT_EQ(ds.state, DS_IDLE);
    EXPECT_EQ(ds.connected, 0);
    EXPECT_EQ(bumptest.status, (u32)BT_NONE);
    EXPECT_EQ(device.state, DEVICE_DOCKED);
    Run(11, false);
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
}

TEST_F(DockingScreens, AStationErrorShowsTheErrorPage) {
    Run(11);
    // The text carried by this error telegram is copied into ds.station_text and shown in phase
    // 10.
    ASSERT_EQ(Rx({1, 5, 'L', 'e', 'e', 'r'}), 0);
    Run(0.1);
    EXPECT_EQ(current_screen, Screen_DS_Error);
    EXPECT_EQ(ds.phase, 10);
    EXPECT_STREQ(ds.station_text, "Leer");
}

TEST_F(DockingScreens, ALongCalibrationOutlastsTheIdleTimeout) {
    Run(0.1);
    Key(KEY_MIDDLE | KEY_RELEASED);
    ASSERT_EQ(current_screen, Screen_DS_Cal);
    // 100 s in calibration with the station present: the screen stays and the device remains
    // docked.
    Run(100);
    EXPECT_EQ(current_screen, Screen_DS_Cal);
    EXPECT_EQ(device.state, DEVICE_DOCKED);
}

TEST_F(DockingScreens, AfterZeroingTheGasPageStartsOnAClearDisplay) {
    // The zeroing lists the sensors from page 3 on; "Preparing\nAutoCal-Gas"
    // that follows shows nothing of them, at once.
    Run(0.1);
    Key(KEY_MIDDLE | KEY_RELEASED);
    ASSERT_EQ(current_screen, Screen_DS_Cal);
    // The state is forced into zeroing directly, with no station telegrams; SENSOR_ZERO keeps it
    // there.
    ChangeDSState(DS_ZERO_RUNNING);
    sensors[kCO].state = SENSOR_ZERO; // zeroing until the sensor is done
    Run(1.5);
    ASSERT_EQ(ds.state, DS_ZERO_RUNNING);
    // Rows 24 to 32, which is page 3, hold the CO line while zeroing runs.
    ASSERT_GT(DotsIn(0, 20, 3 * 8, 4 * 8), 0) << "the CO line";
    sensors[kCO].state = SENSOR_RUN;
    sensors[kCO].cal_phase = CAL_SUCCEEDED;
    Run(0.5);
    ASSERT_EQ(ds.state, DS_ZERO_DONE);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        SetFont(17);
        Head(194);
        Print('z', DSP_CENTER, 3, GetString(278));
    });
    // Columns 0 to DSP_COLUMNS and rows 0 to 7 of the reference are compared, so a sensor line
    // left over from zeroing fails the check.
    EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 0, 7), Region(want, 0, DSP_COLUMNS, 0, 7));
}

} // namespace
