// AutoCal pages around the run: the start-up offer (only oxygen and the
// catalytic sensor on air at start-up), the abort of a run with its report,
// and the reasons on the danger page of a failed calibration.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "cnv.h"
#include "eep.h"
#include "sensor.h"
#include "srv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Slot indices into sensors[] and i2c_gas[]; they also serve as bit positions in the
// INT_AUTOCAL_AIR mask set up below.
const u8 kH2S = 1;
const u8 kO2 = 3;

// Two sensors in RUN: slot 1 with gas code 92 and slot 3 of type GA_O2. Both are enabled for
// AutoCal-Air, and the monitor is drawn before each test starts.
class AutoCalPages : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init();
        sim_i2c_create_devices(); // the run ends with a save
        // Zeroing the whole tables leaves every other slot absent, so only the two slots set up
        // below take part in any run.
        std::memset(sensors, 0, sizeof sensors);
        std::memset(i2c_gas, 0, sizeof i2c_gas);
        std::memset(i2c_int, 0, sizeof i2c_int);
        std::memset(srv_changes, 0, sizeof srv_changes);
        sprache = 1;
        security = 0;
        Sensor(kH2S, 92, 1, 0, 100);
        Sensor(kO2, GA_O2, 2, -1, 250);
        i2c_gas[kO2].cgas = 180;
        // Bits 1 and 3 give the mask 0x0A: both slots are enabled for AutoCal-Air.
        i2c_int[INT_AUTOCAL_AIR] = (1 << kH2S) | (1 << kO2);
        device.state = DEVICE_MEASURING;
        HandleScreen(); // the monitor
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }
    // Marks the slot loaded, present and measuring in SENSOR_RUN, with mbe_act equal to mbe_max
    // and the actual span equal to the nominal one.
    static void Sensor(u8 s, u8 ga, u8 ge, s8 pot, s16 mbe) {
        sensor_t& p = sensors[s];
        p.flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT | SEN_FLAG_MEASURING;
        p.state = SENSOR_RUN;
        p.sgas.ga = ga;
        p.sgas.ge = ge;
        p.sgas.pot = pot;
        p.sgas.mbe_act = p.sgas.mbe_max = mbe;
        p.sgas.res_min = 1;
        p.sgas.span_nom = p.sgas.span_akt = 20000;
    }
};

// The start-up offer is opened in DEVICE_AUTOZERO, as at power-up. Both slots are enabled for air,
// yet "ZERO" must move only the oxygen slot into calibration.
TEST_F(AutoCalPages, StartupOfferRunsOnlyOxygenOnAir) {
    device.state = DEVICE_AUTOZERO;
    PushScreen(Screen_AutozeroStartup);
    HandleScreen();
    Picture shown = TakePicture();
    Picture want = Reference([] {
        SetFont(17);
        Head(57);
        PrintWithFont('z', DSP_CENTER, 4, 17, GetString(60));
        SoftKeys(35, 0, 33);
    });
    // Title, text and keys; the count sits on pages 1 and 2.
    EXPECT_EQ(shown[0], want[0]);
    // Rows 1 to 3 are skipped because the running count changes there from pass to pass.
    EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 4, 9), Region(want, 0, DSP_COLUMNS, 4, 9));

    Press(KEY_RIGHT); // "ZERO"
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_RunAutocal);
    EXPECT_EQ(sensors[kO2].state, SENSOR_CAL);
    EXPECT_EQ(sensors[kO2].cal_gas, 209);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN) << "only oxygen-type sensors at start-up";
}

// Both ways out of the offer, the "DETECT" key and the count running out, must end on the monitor
// with nothing calibrating.
TEST_F(AutoCalPages, StartupOfferEndsByKeyOrCount) {
    struct Case {
        const char* what;
        u8 key; // 0: none, the count runs out
        double seconds;
    };
    // 11 s with no key gives the count time to run out; the key case needs only 0.1 s.
    const Case cases[] = {{"DETECT", KEY_LEFT, 0.1}, {"count", 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.state = DEVICE_AUTOZERO;
        PushScreen(Screen_AutozeroStartup);
        HandleScreen();
        if (c.key)
            Press(c.key);
        RunFor(c.seconds);
        EXPECT_EQ(screen_no, 0);
        EXPECT_EQ(device.state, DEVICE_MEASURING);
        EXPECT_EQ(sensors[kO2].state, SENSOR_RUN);
    }
}

// The countdown needs security 11. "START" sends the non-oxygen slot to SENSOR_ZERO and the oxygen
// slot to SENSOR_CAL.
TEST_F(AutoCalPages, AbortEndsTheRunWithItsReport) {
    security = 11;
    PushScreen(Screen_AutocalCountdown);
    HandleScreen();
    Press(KEY_LEFT); // "START"
    HandleScreen();
    ASSERT_EQ(current_screen, Screen_RunAutocal);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_ZERO);
    EXPECT_EQ(sensors[kO2].state, SENSOR_CAL);
    // The abort returns both slots to RUN and marks each cal_phase CAL_ABORTED before the report
    // page shows; the right key then drops the whole stack.
    Press(KEY_MIDDLE); // "ABORT"
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_AutocalReport);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
    EXPECT_EQ(sensors[kO2].state, SENSOR_RUN);
    EXPECT_EQ(sensors[kH2S].cal_phase, CAL_ABORTED);
    EXPECT_EQ(sensors[kO2].cal_phase, CAL_ABORTED);
    Press(KEY_RIGHT);
    HandleScreen();
    EXPECT_EQ(screen_no, 0);
}

// Each cal_fail code must select its reason text. kind 'z' or 'c' selects the "Zeroing" or
// "Calibration" line, and code 0 falls to text 102.
TEST_F(AutoCalPages, DangerPageGivesTheReason) {
    struct Case {
        s8 code;
        char kind;
        u16 what;   // "Zeroing" or "Calibration"
        u16 reason; // text id
    };
    const Case cases[] = {
        {CAL_FAIL_HIGH, 'z', 94, 98},
        {CAL_FAIL_LOW, 'z', 94, 99},
        {CAL_FAIL_SENS_HIGH, 'c', 95, 98},
        {CAL_FAIL_SENS_LOW, 'c', 95, 100},
        {CAL_FAIL_ADAPTION, 'c', 95, 100},
        {CAL_FAIL_ERROR_PRESENT, 'z', 94, 101},
        {0, 'c', 95, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.code);
        sensors[kH2S].cal_fail = c.code;
        Picture shown;
        // SHScreen_CalDanger only returns after a key, so its first picture is taken from inside
        // the feeder's pass hook.
        keys.each_pass = [&] {
            if (shown.empty())
                shown = TakePicture();
        };
        keys.type("-:50 M");
        SHScreen_CalDanger(kH2S, c.kind);
        // Stopping the feeder and clearing the hook keeps the next case from reusing this capture.
        keys.stop();
        keys.each_pass = nullptr;
        Picture want = Reference([&] {
            PrintWithFont('z', DSP_CENTER, 0, 33, GetString(93));
            SetFont(19);
            Print('z', DSP_CENTER, 2, ga_string_long(kH2S));
            PrintWithFont('z', DSP_CENTER, 3, 17, GetString(c.what));
            PrintWithFont('z', DSP_CENTER, 4, 17, GetString(97));
            PrintWithFont('z', DSP_CENTER, 5, 17, GetString(c.reason));
            SoftKeys(0, 7, 0);
        });
        EXPECT_EQ(shown, want);
    }
}

// With no sensor enabled for air, "AIR" replaces the AutoCal menu with Screen_AutocalNosens, still
// at stack depth 1. Opening AutoCal from the main menu switches to DEVICE_AUTOCAL at security 11.
TEST_F(AutoCalPages, NoSensorsForTheModeReplacesTheMenu) {
    i2c_int[INT_AUTOCAL_AIR] = 0;
    device.state = DEVICE_MENU; // opened from the main menu
    PushScreen(Screen_AutoCal);
    HandleScreen();
    EXPECT_EQ(device.state, DEVICE_AUTOCAL);
    EXPECT_EQ(security, 11);
    Press(KEY_LEFT); // "AIR"
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_AutocalNosens);
    EXPECT_EQ(screen_no, 1) << "in place of the AutoCal menu";
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('z', DSP_CENTER, 1, 17, "No sensors\nenabled for\nAutoCal-Air");
        SoftKeys(0, 0, 37);
    });
    EXPECT_EQ(shown, want);
    Press(KEY_RIGHT);
    // Checked right after the press with no screen pass between, so the state is already back to
    // DEVICE_MENU on the key itself.
    EXPECT_EQ(device.state, DEVICE_MENU);
    EXPECT_EQ(sensors[kO2].state, SENSOR_RUN);
}

} // namespace
