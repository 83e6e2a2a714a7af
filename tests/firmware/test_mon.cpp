// The gas monitor: layout of 0 to 5 sensors, the background alarm evaluation,
// alarm types and their sounds, value and fault texts, keys, messages and
// notices, the battery gauge.
#include "ScreenHarness.h"
#include "adc.h"
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "eep.h"
#include "horn.h"
#include "mon.h"
#include "mon_alarm.h"
#include "msr.h"
#include "rv4.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "slow_timer.h"
#include "srv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sensors as in the built-in image, plus hydrogen on position 0.
struct Kind {
    u8 ga;
    u8 ge;
    s16 mbe;
    s8 pot;
    I2C_GAS_STRUCT set;
    s16 clean; // reading in clean air
};
// Indexed by sensor position. Enable copies set into i2c_gas and puts clean into the readout and
// the peak. The O2 entry reads 209 in clean air, which the one-sensor test shows as 20.9.
const Kind kKinds[NSENSORS] = {
    {104, 1, 2000, 0, {104, 1, 0, 0, 200, 400, 600, 0, 0, 1000, 0}, 0},    // H2, ppm
    {92, 1, 100, 0, {92, 1, 0, 0, 5, 10, 0, 10, 5, 25, 0}, 0},             // H2S, ppm
    {56, 1, 500, 0, {56, 1, 0, 0, 30, 60, 0, 30, 30, 100, 0}, 0},          // CO, ppm
    {GA_O2, 2, 250, -1, {89, 2, -1, 0, 190, 170, 230, 0, 0, 209, 0}, 209}, // O2, Vol%
    {59, 3, 1000, -1, {59, 3, -1, 0, 200, 400, 600, 0, 0, 500, 0}, 0},     // CH4, %LEL
};

// Columns x0..x1-1 of pages p0..p1-1 as rows of '#' and '.', for messages.
std::string Drawn(const Picture& p, unsigned x0, unsigned x1, unsigned p0, unsigned p1) {
    // Each byte of a page is a column of eight pixels with bit 0 on top, so every page adds eight
    // text lines. For example, byte 0x01 at x0 puts a # only at the start of the page's first
    // line.
    std::string out;
    for (unsigned page = p0; page < p1; page++)
        for (unsigned bit = 0; bit < 8; bit++) {
            for (unsigned x = x0; x < x1; x++)
                out += (p[page][x] >> bit) & 1 ? '#' : '.';
            out += '\n';
        }
    return out;
}

// The two pictures agree in the region; a difference prints both.
void ExpectRegion(const Picture& shown, const Picture& want, unsigned x0, unsigned x1, unsigned p0,
                  unsigned p1) {
    // Compares the raw bytes of the region; the drawings are only built into the failure message.
    EXPECT_EQ(Region(shown, x0, x1, p0, p1), Region(want, x0, x1, p0, p1))
        << "shown:\n"
        << Drawn(shown, x0, x1, p0, p1) << "expected:\n"
        << Drawn(want, x0, x1, p0, p1);
}

// Positions in kKinds, so they index sensors, gas and i2c_gas directly.
const u8 kH2S = 1;
const u8 kCO = 2;
const u8 kO2 = 3;

// Each test starts on the monitor in measuring state, with language 1 and a full battery that does
// not charge, and then enables its own sensors.
class MonitorScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sprache = 1;
        // Zeroed so options, alarm clock and confidence signal start off; tests set single
        // entries.
        std::memset(i2c_int, 0, sizeof i2c_int);
        device.state = DEVICE_MEASURING;
        device.lel_standard = 0;
        bat.type = 1; // no charging, no lamp
        bat.bars = 10;
        bat.low_state = BAT_NORMAL;
        bat.measure_state = 100; // no battery measurement holds a sound back
        tmp.t[0] = 200;
        tmp.t[1] = 200;
        v_channels[14].sum = 4000;
        v_channels[15].sum = 4000;
        // MonitorInit comes last so it starts from these settings.
        MonitorInit();
    }

    // Resets every sensor first, so nothing from an earlier row stays enabled, then sets up the
    // listed ones as running, with their gas data and a clean-air reading.
    static void Enable(std::vector<u8> list) {
        for (u8 s = 0; s < NSENSORS; s++) {
            InitSensor(s);
            sensors[s].flags = 0;
            sensors[s].mon_flags = 0;
        }
        for (u8 s : list) {
            const Kind& k = kKinds[s];
            sensor_t& p = sensors[s];
            p.flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_ENABLED | SEN_FLAG_MEASURING;
            p.state = SENSOR_RUN;
            p.adc_span = 6018;
            p.sgas = SEN_GAS_STRUCT{k.ga, k.ge, 0, k.mbe, k.mbe, 1,     k.pot, 0,
                                    0,    0,    0, 119,   21429, 21429, 0};
            ram_mk_t* mk = GetMkStruct(s);
            mk->styp_gase = 9;
            mk->tmin = -20;
            mk->tmax = 50;
            i2c_gas[s] = k.set;
            Reading(s, k.clean);
            // With no status and the clean-air reading, there is no alarm until a test sets one.
            gas.status[s] = 0;
            gas.digits[s] = 4000;
            gas.norm[s] = 0;
        }
        // Builds mon.layout from the flags just set.
        DetermineMonitorLayout();
    }

    // One main-loop pass without the sensor chain: the background alarm
    // evaluation, then the screen.
    static void Pass() {
        // The alarm task runs first so the screen draws this pass's status.
        MonitorAlarmTask();
        HandleScreen();
    }
    // RunFor and Press repeat Pass as the main loop while the time or the key runs.
    static void RunFor(double seconds) { ScreenTest::RunFor(seconds, Pass); }
    static void Press(u8 code) { ScreenTest::Press(code, Pass); }

    // Rebuilds the screen stack from empty, pushing in list order.
    static void StackOf(const std::vector<Screen_t>& screens) {
        PopAllScreens();
        for (Screen_t f : screens)
            PushScreen(f);
    }

    // Readout and peak are set equal, so the shown value matches whether peak hold is on or not.
    static void Reading(u8 s, s16 r) {
        gas.readout[s] = r;
        gas.peak[s] = r;
    }

    // Screen passes until the blink phase is `phase` and the values were drawn.
    static void UntilPhase(u8 phase) {
        // Passes until the parity of sec8, a finished drawing and mon.blink all match the phase;
        // the count only bounds the loop.
        for (int i = 0; i < 3 * 1440; i++) {
            Pass();
            if ((sec8 & 1) == phase && mon_refresh == 0 && mon.blink == phase)
                break;
        }
        // Draw once more now that the phase holds.
        mon_refresh = 1;
        Pass();
    }

    // Selects font 19, the font the layouts print names in, before ga_string_width fits the name
    // into width.
    static std::string Name(u8 s, u16 width) {
        SetFont(19);
        return ga_string_width(s, width);
    }
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(MonitorScreen, LayoutListFollowsTheEnabledSensors) {
    // Rows with up to three sensors, and the row with all five, keep position order. In the
    // four-sensor rows that have both O2 (3) and CH4 (4), those two move to the front: {0,1,3,4}
    // becomes {3,4,0,1}. {0,1,2,4}, which has no O2, stays as it is.
    struct Row {
        std::vector<u8> enabled;
        std::vector<u8> layout;
    };
    const Row rows[] = {
        {{}, {}},
        {{2}, {2}},
        {{0, 3}, {0, 3}},
        {{0, 3, 4}, {0, 3, 4}},
        {{0, 1, 3, 4}, {3, 4, 0, 1}},
        {{1, 2, 3, 4}, {3, 4, 1, 2}},
        {{0, 1, 2, 4}, {0, 1, 2, 4}},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
    };
    for (const Row& r : rows) {
        Enable(r.enabled);
        std::vector<u8> got(mon.layout, mon.layout + mon.count);
        EXPECT_EQ(got, r.layout) << "enabled " << r.enabled.size();
        for (u8 s = 0; s < NSENSORS; s++) {
            bool want = std::find(r.enabled.begin(), r.enabled.end(), s) != r.enabled.end();
            // IsMonitored must hold for exactly the enabled positions.
            EXPECT_EQ(IsMonitored(s), want) << "sensor " << (int)s;
        }
    }
}

// What each layout draws right of the status column, as the same texts drawn
// one by one at their places.
TEST_F(MonitorScreen, LayoutsForZeroToFiveSensors) {
    struct Block {
        u8 s;
        // The column at which the block's texts end, right-aligned.
        u8 right;
        u8 page; // the block's first page; 0xFF: a big slot
    };
    struct Row {
        std::vector<u8> enabled;
        std::vector<Block> blocks;
    };
    // Two sensors fill two big slots. With three, the first two are stacked blocks and the third a
    // big slot. Four sensors form two columns of two, and with five, O2 and CH4 take the right
    // column while the other three sit to their left.
    const Row rows[] = {
        {{0, 1}, {{0, 132, 0xFF}, {1, 77, 0xFF}}},
        {{0, 1, 2}, {{0, 70, 0}, {1, 70, 4}, {2, 132, 0xFF}}},
        {{1, 2, 3, 4}, {{3, 70, 0}, {4, 132, 0}, {1, 70, 4}, {2, 132, 4}}},
        {{0, 1, 2, 3, 4}, {{3, 132, 0}, {4, 132, 4}, {0, 92, 0}, {1, 92, 4}, {2, 52, 4}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.enabled.size() << " sensors");
        Enable(r.enabled);
        FullRedraw();
        UntilPhase(0);
        Picture shown = TakePicture();
        // Names get 35 columns with five sensors and 42 otherwise.
        bool five = r.enabled.size() == 5;
        Picture want = Reference([&] {
            for (const Block& b : r.blocks) {
                char buf[16];
                std::string name = Name(b.s, five ? 35 : 42);
                StrWert(b.s, 0, buf);
                // A big slot holds the name, the long unit and the value in the large font. An
                // upper block holds the name over the value, and a lower block the value over the
                // name.
                if (b.page == 0xFF) {
                    PrintWithFont('r', b.right, 0, 19, name.c_str());
                    PrintWithFont('r', b.right, 1, 17, ge_string_long(b.s));
                    PrintWithFont('r', b.right, 3, 65, buf);
                } else if (b.page == 0) {
                    PrintWithFont('r', b.right, 0, 19, name.c_str());
                    PrintWithFont('r', b.right, 1, 33, buf);
                } else {
                    PrintWithFont('r', b.right, 4, 33, buf);
                    PrintWithFont('r', b.right, 6, 19, name.c_str());
                }
            }
        });
        // Columns from 27 on, right of the status column, pages 0 to 6. The soft keys take pages 7
        // and 8.
        ExpectRegion(shown, want, 27, DSP_COLUMNS, 0, 7);
        Picture keys = Reference([] { SoftKeys(28, 29, 10); }); // PEAK RESET ZOOM
        ExpectRegion(shown, keys, 0, DSP_COLUMNS, 7, 9);
    }
}

// With nothing enabled, the text is drawn centred. The right key still steps normal, battery,
// normal, with no zoom views in between.
TEST_F(MonitorScreen, NoSensorsSaysSoAndTheRightKeyStillCycles) {
    Enable({});
    FullRedraw();
    Pass();
    Picture shown = TakePicture();
    Picture want = Reference([] { PrintWithFont('z', DSP_CENTER, 2, 33, "NO\nSENSORS!"); });
    ExpectRegion(shown, want, 27, DSP_COLUMNS, 0, 7);
    Press(KEY_RIGHT);
    EXPECT_EQ(mon.mode, MON_MODE_BATTERY);
    Press(KEY_RIGHT);
    EXPECT_EQ(mon.mode, MON_MODE_NORMAL);
}

// A lone O2 sensor gets the large readout: unit and gas on top, the value in font 81 below.
TEST_F(MonitorScreen, OneSensorShowsTheLargeReadout) {
    Enable({kO2});
    FullRedraw();
    UntilPhase(0);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('r', 132, 0, 35, "Vol% O2"); // unit, blank, gas
        PrintWithFont('r', 132, 2, 81, "20.9");
    });
    ExpectRegion(shown, want, 27, DSP_COLUMNS, 0, 7);
}

// ---------------------------------------------------------------------------
// Alarm type

TEST_F(MonitorScreen, AlarmTypeAndHornPattern) {
    // Each row sets the H2S and O2 readings, the O2 normalised value and the temperature. One pass
    // must then give the alarm type, whether an alarm is on, and the horn pattern. Alarm 2 (type
    // 4) wins over under range (type 1), and a rising O2 alarm, over range and a temperature off
    // limits all sound 10.
    struct Row {
        const char* name;
        s16 h2s;
        s16 o2;
        s16 o2_norm;
        s16 temperature;
        u32 type;
        u8 sound;
    };
    const Row rows[] = {
        {"clean air", 0, 209, 0, 200, 0, 0},
        {"H2S alarm 1", 5, 209, 0, 200, 3, 8},
        {"H2S alarm 2", 10, 209, 0, 200, 4, 9},
        {"O2 alarm 1 (falling)", 0, 190, 0, 200, 3, 8},
        {"O2 alarm 3 (rising)", 0, 230, 0, 200, 6, 10},
        {"O2 under range", 0, 209, -1500, 200, 1, 8},
        {"alarm 2 with under range", 10, 209, -1500, 200, 4, 9},
        {"H2S over range", 10000, 209, 0, 200, 5, 10},
        {"temperature off limits", 0, 209, 0, 800, 7, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Enable({kH2S, kO2});
        // Cleared so the pass's own sound request is what the check sees.
        SetSound(0);
        Reading(kH2S, r.h2s);
        Reading(kO2, r.o2);
        gas.norm[kO2] = r.o2_norm;
        tmp.t[0] = r.temperature;
        Pass();
        EXPECT_EQ(MonitorAlmType(), r.type);
        EXPECT_EQ(MonitorHasAlarm(), r.type != 0);
        EXPECT_EQ(horn_sound, r.sound);
        // Temperature restored so the next row starts within limits.
        tmp.t[0] = 200;
    }
}

// Alarm 2 stays latched and sounding after the gas is gone. The middle key then clears the alarm
// bits, stops the sound and resets the maximum.
TEST_F(MonitorScreen, LatchedAlarmWaitsForTheMiddleKey) {
    Enable({kH2S, kO2});
    Reading(kH2S, 12);
    Pass();
    EXPECT_EQ(MonitorAlmType(), 4u);
    Reading(kH2S, 0);
    RunFor(0.5);
    EXPECT_EQ(MonitorAlmType(), 4u) << "alarm 2 latches";
    EXPECT_EQ(horn_sound, 9);
    Press(KEY_MIDDLE);
    Pass();
    EXPECT_EQ(MonitorAlmType(), 0u);
    EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, 0);
    EXPECT_EQ(horn_sound, 0) << "the alarm sound stops";
    // The acknowledge also restarts the minimum and maximum.
    EXPECT_EQ(gas.max[kH2S], 0);
}

// While alarm_override is on, its choice picks the type from {0, 3, 4, 6, 2} whatever the
// readings. Switching it off gives back the real type, 0 in clean air.
TEST_F(MonitorScreen, OverrideReplacesTheAlarmType) {
    Enable({kH2S});
    const u32 types[] = {0, 3, 4, 6, 2};
    for (u8 choice = 0; choice < 5; choice++) {
        alarm_override = {1, choice};
        Pass();
        EXPECT_EQ(MonitorAlmType(), types[choice]) << "choice " << (int)choice;
    }
    alarm_override = {0, 0};
    Pass();
    EXPECT_EQ(MonitorAlmType(), 0u);
}

// Bit 0x02 of debug[0] leaves the alarm type at 4 but keeps the horn at 0; clearing the bit lets
// the next pass request 9.
TEST_F(MonitorScreen, DebugBitAndNoAlarmKeepTheHornQuiet) {
    Enable({kH2S});
    Reading(kH2S, 12);
    debug[0] = 0x02;
    Pass();
    EXPECT_EQ(MonitorAlmType(), 4u);
    EXPECT_EQ(horn_sound, 0);
    debug[0] = 0;
    Pass();
    EXPECT_EQ(horn_sound, 9);
}

// INT_BLIP 30 turns the signal on. With signal_timer at 0, a pass sounds 15 and reloads the timer
// with 30, so the next pass is quiet.
TEST_F(MonitorScreen, ConfidenceSignalFollowsItsInterval) {
    Enable({kH2S});
    i2c_int[INT_BLIP] = 30;
    EXPECT_TRUE(MonitorConfidenceBlipActive());
    signal_timer = 0;
    Pass();
    EXPECT_EQ(horn_sound, 15);
    EXPECT_EQ(signal_timer, 30);
    SetSound(0);
    Pass();
    EXPECT_EQ(horn_sound, 0) << "not again before the interval";
    i2c_int[INT_BLIP] = 0;
    EXPECT_FALSE(MonitorConfidenceBlipActive());
}

// ---------------------------------------------------------------------------
// Background alarm evaluation: where it runs and where gas applied on purpose
// keeps it quiet, the acknowledge, the rises that make pages give way, and
// the sound of a changed alarm.

TEST_F(MonitorScreen, AlarmsRunWhereTheSensorsMeasureForTheUser) {
    Enable({kH2S, kCO});
    struct Row {
        const char* name;
        DeviceState_t state;
        std::vector<Screen_t> screens;
        bool runs;
    };
    const Row rows[] = {
        {"monitor", DEVICE_MEASURING, {}, true},
        {"main menu", DEVICE_MENU, {Screen_Main}, true},
        {"service, system", DEVICE_MENU, {Screen_Main, Screen_Service, Screen_System}, true},
        {"service, sensors", DEVICE_MENU, {Screen_Main, Screen_Service, Screen_Sensors}, false},
        {"zero adjustment",
         DEVICE_MENU,
         {Screen_SuperService, Screen_Sensors, Screen_ZeroSpanAdjust},
         false},
        {"AutoCal", DEVICE_AUTOCAL, {Screen_AutoCal}, false},
        {"docked", DEVICE_DOCKED, {}, false},
        {"start-up", DEVICE_STARTUP, {}, false},
        {"start-up AutoCal", DEVICE_AUTOZERO, {}, false},
        {"charging", DEVICE_CHARGING, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StackOf(r.screens);
        device.state = r.state;
        // Each row starts with no status, type or sound, and a reading of 12, which is above both
        // H2S levels.
        gas.status[kH2S] = 0;
        mon.alarm_type = 0;
        SetSound(0);
        gas.readout[kH2S] = 12; // above alarm 2
        MonitorAlarmTask();
        EXPECT_EQ(MonitorAlarmsRunning(), r.runs);
        // 12 passes both levels of the H2S entry, 5 and 10, so both alarm bits are set.
        EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, r.runs ? ST_AL1 | ST_AL2 : 0);
        EXPECT_EQ(MonitorAlmType(), r.runs ? 4u : 0u);
        EXPECT_EQ(horn_sound, r.runs ? 9 : 0);
        EXPECT_EQ(MonitorGasAlarm(), r.runs);
    }
}

// Entering the sensor screens with a standing alarm clears the alarm bits but keeps the fault bit,
// stops the horn and drops the gas alarm. Leaving the screens lets the same gas count as a rise.
TEST_F(MonitorScreen, GasAppliedOnPurposeSilencesAStandingAlarm) {
    Enable({kH2S, kCO});
    gas.readout[kH2S] = 12;
    MonitorAlarmTask();
    ASSERT_EQ(horn_sound, 9);
    device.state = DEVICE_MENU;
    StackOf({Screen_Main, Screen_Service, Screen_Sensors});
    gas.status[kH2S] |= ST_TEMP;
    MonitorAlarmTask();
    EXPECT_EQ(gas.status[kH2S], ST_TEMP) << "alarms gone, the error stays";
    EXPECT_EQ(MonitorAlmType(), 0u);
    EXPECT_FALSE(MonitorGasAlarm());
    EXPECT_EQ(horn_sound, 0);
    // Out of the sensor screens the gas alarms again, and that is a rise.
    u8 rises = MonitorAlarmRises();
    StackOf({Screen_Main, Screen_Service});
    MonitorAlarmTask();
    EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, ST_AL1 | ST_AL2);
    EXPECT_NE(MonitorAlarmRises(), rises);
}

// A reading of 100 adds 100 to the CO exposure sum once per new second, and only where the alarms
// run.
TEST_F(MonitorScreen, ExposureCountsOnlyWhileTheAlarmsRun) {
    Enable({kH2S, kCO});
    gas.readout[kCO] = 100;
    struct Row {
        DeviceState_t state;
        std::vector<Screen_t> screens;
        u32 added;
    };
    const Row rows[] = {
        {DEVICE_MENU, {Screen_Main}, 100},
        {DEVICE_MENU, {Screen_Main, Screen_Service, Screen_Sensors}, 0},
        {DEVICE_AUTOCAL, {Screen_AutoCal}, 0},
    };
    for (const Row& r : rows) {
        device.state = r.state;
        StackOf(r.screens);
        u32 before = twasum[kCO];
        // Zero marks a new second; the second task call in the same second must add nothing.
        calc_stel_twa_timimg = 0; // a new second
        MonitorAlarmTask();
        MonitorAlarmTask(); // once per second, however many passes
        EXPECT_EQ(twasum[kCO] - before, r.added) << (int)r.state;
    }
}

// mon.ack_request is consumed by one background pass; afterwards a new alarm latches as before.
TEST_F(MonitorScreen, AcknowledgeIsTakenOnceInTheBackground) {
    Enable({kH2S, kCO});
    gas.readout[kH2S] = 12;
    MonitorAlarmTask();
    gas.readout[kH2S] = 0;
    MonitorAlarmTask();
    ASSERT_EQ(gas.status[kH2S] & ST_ALARMS, ST_AL2) << "alarm 2 latches";
    mon.ack_request = 1;
    MonitorAlarmTask();
    EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, 0);
    EXPECT_EQ(mon.ack_request, 0);
    // A second alarm latches again on later passes: no acknowledge lingers.
    gas.readout[kH2S] = 12;
    MonitorAlarmTask();
    gas.readout[kH2S] = 0;
    MonitorAlarmTask();
    MonitorAlarmTask();
    EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, ST_AL2);
}

// The rise counter moves on a new gas alarm level or a further sensor in alarm. It does not move
// on a steady or falling level, nor on under range.
TEST_F(MonitorScreen, AlarmRisesCountNewGasConditionsOnly) {
    Enable({kH2S, kCO});
    struct Step {
        const char* name;
        s16 h2s;
        s16 co;
        s16 h2s_norm;
        bool rise;
    };
    const Step steps[] = {
        {"clean air", 0, 0, 0, false},
        {"H2S alarm 1", 7, 0, 0, true},
        {"still alarm 1", 8, 0, 0, false},
        {"H2S alarm 2", 12, 0, 0, true},
        {"CO alarm 1 besides", 12, 35, 0, true},
        {"H2S back to alarm 1", 7, 35, 0, false},
        {"under range is no gas", 0, 35, -1500, false},
        {"over range", 10000, 35, 0, true},
    };
    for (const Step& s : steps) {
        u8 before = MonitorAlarmRises();
        gas.readout[kH2S] = s.h2s;
        gas.readout[kCO] = s.co;
        gas.norm[kH2S] = s.h2s_norm;
        MonitorAlarmTask();
        EXPECT_EQ(MonitorAlarmRises() != before, s.rise) << s.name;
    }
}

// A higher level is heard at once, not after the pattern still playing.
TEST_F(MonitorScreen, AChangedAlarmTakesOverTheHorn) {
    // Sound 8 for alarm 1 is replaced by 9 as soon as alarm 2 appears, without waiting for the
    // pattern to end.
    Enable({kH2S, kCO});
    gas.readout[kH2S] = 7;
    MonitorAlarmTask();
    ASSERT_EQ(horn_sound, 8);
    RunFor(0.5);
    ASSERT_EQ(horn_sound, 8) << "still playing";
    gas.readout[kH2S] = 12;
    MonitorAlarmTask();
    EXPECT_EQ(horn_sound, 9);
    // Another sound is not cut off; the alarm follows it.
    SetSound(0x90); // a key click, forced
    MonitorAlarmTask();
    EXPECT_EQ(horn_sound, 16);
}

// ---------------------------------------------------------------------------
// Values and fault texts

TEST_F(MonitorScreen, ValueTextsOfTwoPageBlocks) {
    struct Row {
        const char* name;
        u8 state;
        u16 status;
        u8 blink;
        u8 language;
        // expected: text per line and its font
        const char* first;
        const char* second;
        u8 font;
    };
    const Row rows[] = {
        {"warm-up", SENSOR_WARMUP, ST_WUP, 0, 1, "WARM", " UP ", 18},
        {"warm-up, German", SENSOR_WARMUP, ST_WUP, 0, 0, "STRT", nullptr, 33},
        {"down", SENSOR_DOWN, 0, 0, 1, "---", nullptr, 34},
        {"defective", SENSOR_DEFECTIVE, 0, 0, 1, "---", nullptr, 34},
        {"power", SENSOR_RUN, ST_PWR, 0, 1, "POWER", "ERROR", 18},
        {"over range", SENSOR_RUN, ST_MBE, 0, 1, "^^^^", nullptr, 34},
        {"converter high", SENSOR_RUN, ST_ADH, 0, 1, "^^^^", nullptr, 34},
        {"suspended", SENSOR_RUN, ST_PLSUSP | ST_AL1, 0, 1, "^^^^", nullptr, 34},
        {"not valid", SENSOR_RUN, ST_O2LOW, 0, 1, "????", nullptr, 34},
        {"under range", SENSOR_RUN, ST_MBB, 0, 1, "\\\\\\\\", nullptr, 34},
        {"converter low", SENSOR_RUN, ST_ADL, 0, 1, "\\\\\\\\", nullptr, 34},
        {"temperature, blink on", SENSOR_RUN, ST_TEMP, 1, 1, " TEMP", "ERROR", 18},
        {"temperature, blink off", SENSOR_RUN, ST_TEMP, 0, 1, "12", nullptr, 33},
        {"temperature with under range", SENSOR_RUN, ST_TEMP | ST_MBB, 0, 1, "\\\\\\\\", nullptr,
         34},
        {"reading", SENSOR_RUN, 0, 0, 1, "12", nullptr, 33},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Enable({kH2S});
        // Language 0 selects language 0; any other value selects language 1.
        sprache = r.language == 0 ? 0 : 1;
        sensors[kH2S].state = r.state;
        gas.status[kH2S] = r.status;
        Reading(kH2S, 12);
        mon.blink = r.blink;
        mon.invert = 0;
        ClrScr();
        // Draws the block right-aligned at column 100 from page 2.
        ShowValue2(kH2S, 100, 2);
        Picture shown = TakePicture();
        Picture want = Reference([&] {
            if (r.font == 18) {
                PrintWithFont('r', 100, 2, 18, r.first);
                PrintWithFont('r', 100, 3, 18, r.second);
            } else {
                PrintWithFont('r', 100, 2, r.font, r.first);
            }
        });
        ExpectRegion(shown, want, 0, DSP_COLUMNS, 0, 8);
    }
    // Back to the fixture's language for later tests.
    sprache = 1;
}

// With both alarm bits set, invert 1 draws the value inverted over an erased background, and
// invert 0 draws it normally.
TEST_F(MonitorScreen, AlarmValueIsInvertedInTheInvertPhase) {
    Enable({kH2S});
    Reading(kH2S, 12);
    gas.status[kH2S] = ST_AL1 | ST_AL2;
    for (u8 invert = 0; invert < 2; invert++) {
        mon.invert = invert;
        ClrScr();
        ShowValue2(kH2S, 100, 2);
        Picture shown = TakePicture();
        Picture want = Reference([&] {
            SetInverse(invert);
            Erase2(60, 2, 100);
            PrintWithFont('r', 100, 2, 33, "12");
            SetInverse(0);
        });
        SCOPED_TRACE(invert ? "inverted" : "normal");
        ExpectRegion(shown, want, 0, DSP_COLUMNS, 2, 4);
    }
}

// The large readout replaces the value with fault texts in font 65 or 81, drawn right-aligned at
// 132 from page 2.
TEST_F(MonitorScreen, LargeReadoutFaultTexts) {
    struct Row {
        const char* name;
        u8 state;
        u16 status;
        const char* text;
        u8 font;
    };
    const Row rows[] = {
        {"warm-up", SENSOR_WARMUP, ST_WUP, "WARM-UP", 65},
        {"over range", SENSOR_RUN, ST_MBE, "::::", 81},
        {"under range", SENSOR_RUN, ST_MBB, ";;;;", 81},
        {"not valid", SENSOR_RUN, ST_O2LOW, "????", 65},
        {"down", SENSOR_DOWN, 0, "---", 81},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Enable({kO2});
        sensors[kO2].state = r.state;
        gas.status[kO2] = r.status;
        mon.blink = 0;
        ClrScr();
        MonitorReadoutZoom(kO2);
        Picture shown = TakePicture();
        Picture want = Reference([&] { PrintWithFont('r', 132, 2, r.font, r.text); });
        ExpectRegion(shown, want, 27, DSP_COLUMNS, 2, 7);
    }
}

// In the four-sensor layout H2S is the lower-left block. Its name line on page 6 shows ALARM2 in
// blink phase 1 and the gas name in phase 0.
TEST_F(MonitorScreen, StatusTextBlinksInTheNameLine) {
    Enable({1, 2, 3, 4});
    Reading(kH2S, 12); // alarm 2
    FullRedraw();
    UntilPhase(1);
    Picture on = TakePicture();
    Picture alarm2 = Reference([] { PrintWithFont('r', 70, 6, 17, "ALARM2"); });
    ExpectRegion(on, alarm2, 27, 70, 6, 7);
    UntilPhase(0);
    Picture off = TakePicture();
    Picture name = Reference([] { PrintWithFont('r', 70, 6, 19, "H2S"); });
    ExpectRegion(off, name, 27, 70, 6, 7);
}

// With detail on, the zoom view shows maximum and readout, an inverted unit and gas line, and the
// STEL and TWA values below. The slow timer is started so the view stays put while the passes run.
TEST_F(MonitorScreen, DetailTableOfAToxicSensor) {
    Enable({kH2S, kO2});
    mon.mode = MON_MODE_ZOOM;
    mon.zoom_sensor = kH2S;
    mon.detail = 1;
    gas.max[kH2S] = 7;
    Reading(kH2S, 2);
    SlowTimerStart(SLOWTIMER_MONITOR, 10);
    FullRedraw();
    UntilPhase(0);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('r', 70, 0, 17, "Max");
        PrintWithFont('r', 130, 0, 17, "Readout");
        PrintWithFont('r', 70, 1, 33, "7");
        PrintWithFont('r', 130, 1, 33, "2");
        SetInverse(1);
        Erase(27, 3, DSP_COLUMNS);
        SetFont(19);
        Print('r', 70, 3, ge_string_long(kH2S));
        Print('l', 77, 3, ga_string_long(kH2S));
        SetInverse(0);
        char buf[16];
        PrintWithFont('r', 70, 4, 33, StrWert(kH2S, 8, buf));   // STEL
        PrintWithFont('r', 130, 4, 33, StrWert(kH2S, 16, buf)); // TWA
        PrintWithFont('r', 70, 6, 17, "15'STEL");
        PrintWithFont('r', 130, 6, 17, "8h TWA");
    });
    ExpectRegion(shown, want, 27, DSP_COLUMNS, 0, 7);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(MonitorScreen, RightKeyCyclesTheViews) {
    // With H2S and O2 enabled, the right key zooms on each in layout order, then shows the
    // battery, then returns to normal.
    Enable({kH2S, kO2});
    struct Step {
        u8 mode;
        u8 zoom;
    };
    const Step steps[] = {
        {MON_MODE_ZOOM, kH2S}, {MON_MODE_ZOOM, kO2}, {MON_MODE_BATTERY, 0}, {MON_MODE_NORMAL, 0}};
    Pass();
    for (const Step& s : steps) {
        Press(KEY_RIGHT);
        EXPECT_EQ(mon.mode, s.mode);
        if (s.mode == MON_MODE_ZOOM) {
            EXPECT_EQ(mon.zoom_sensor, s.zoom);
        }
    }
}

// Stopping the slow timer ends the rest time at once. With the Fix option the zoom stays, except
// during an alarm, when two passes return to normal. With the option back at 0, the stopped timer
// ends the zoom.
TEST_F(MonitorScreen, ViewReturnsAfterTheKeysRestUnlessFixed) {
    Enable({kH2S, kO2});
    Pass();
    Press(KEY_RIGHT);
    ASSERT_EQ(mon.mode, MON_MODE_ZOOM);
    EXPECT_TRUE(SlowTimerRunning(SLOWTIMER_MONITOR));
    i2c_int[INT_DEVICE_OPTIONS] = 1 << ZOOM_DISPLAY_SHIFT; // "Fix"
    SlowTimerStop(SLOWTIMER_MONITOR);
    Pass();
    EXPECT_EQ(mon.mode, MON_MODE_ZOOM) << "Fix keeps the view";
    Reading(kH2S, 12);
    Pass();
    Pass();
    EXPECT_EQ(mon.mode, MON_MODE_NORMAL) << "but not during an alarm";
    Reading(kH2S, 0);
    Press(KEY_MIDDLE);
    i2c_int[INT_DEVICE_OPTIONS] = 0; // "10s"
    Press(KEY_RIGHT);
    ASSERT_EQ(mon.mode, MON_MODE_ZOOM);
    SlowTimerStop(SLOWTIMER_MONITOR);
    Pass();
    EXPECT_EQ(mon.mode, MON_MODE_NORMAL);
}

// Holding the right key toggles the detail view, and its release does not step to the next sensor.
TEST_F(MonitorScreen, RightKeyHeldTogglesTheDetailView) {
    Enable({kH2S, kO2});
    Pass();
    Press(KEY_RIGHT);
    ASSERT_EQ(mon.mode, MON_MODE_ZOOM);
    keys.type("R:1300");
    RunFor(1.8);
    EXPECT_EQ(mon.detail, 1);
    EXPECT_EQ(mon.mode, MON_MODE_ZOOM) << "the release does not step the view";
    EXPECT_EQ(mon.zoom_sensor, kH2S);
}

// Switching peak hold on sets all reset flags to 0xFF, so every peak restarts.
TEST_F(MonitorScreen, LeftKeyTogglesPeakHold) {
    Enable({kH2S});
    Pass();
    peak_reset_flags = 0;
    Press(KEY_LEFT);
    EXPECT_EQ(peak_hold, 1);
    EXPECT_EQ(peak_reset_flags, 0xFF) << "turning it on restarts the peaks";
    Press(KEY_LEFT);
    EXPECT_EQ(peak_hold, 0);
}

// Left with right flips the display direction on each press; middle with right opens AutoCal.
TEST_F(MonitorScreen, KeyCombinations) {
    Enable({kH2S});
    Pass();
    u8 dir = GetDisplayDirection();
    Press(KEY_LEFT | KEY_RIGHT);
    EXPECT_NE(GetDisplayDirection(), dir);
    Press(KEY_LEFT | KEY_RIGHT);
    EXPECT_EQ(GetDisplayDirection(), dir);

    Press(KEY_MIDDLE | KEY_RIGHT);
    EXPECT_EQ(current_screen, Screen_AutoCal);
    EXPECT_EQ(device.state, DEVICE_AUTOCAL);
}

// Held for 3.3 s, the middle key first shows the alternative keys on the monitor and then opens
// the main menu in the menu state.
TEST_F(MonitorScreen, MiddleKeyHeldOpensTheMainMenu) {
    Enable({kH2S});
    Pass();
    keys.type("M:3300");
    u8 seen_set = 0;
    keys.each_pass = [&] {
        if (current_screen != Screen_Main && mon.key_set)
            seen_set = 1;
    };
    RunFor(3.6);
    EXPECT_EQ(seen_set, 1) << "the alternative keys show after 1.5 s";
    EXPECT_EQ(current_screen, Screen_Main);
    EXPECT_EQ(device.state, DEVICE_MENU);
}

// Request 1 opens the supervisor AutoCal, and request 2 the supervisor service in the menu state.
// Either request is consumed in one pass.
TEST_F(MonitorScreen, ServiceRequestsOpenTheirScreens) {
    struct Row {
        u8 request;
        Screen_t screen;
        s32 state;
    };
    const Row rows[] = {{1, Screen_SuperAutoCal, DEVICE_AUTOCAL},
                        {2, Screen_SuperService, DEVICE_MENU}};
    for (const Row& r : rows) {
        PopAllScreens();
        device.state = DEVICE_MEASURING;
        Enable({kH2S});
        Pass();
        srv.super_request = r.request;
        Pass();
        EXPECT_EQ(srv.super_request, 0);
        EXPECT_EQ(current_screen, r.screen);
        EXPECT_EQ(device.state, r.state);
    }
}

// ---------------------------------------------------------------------------
// Messages and notices

TEST_F(MonitorScreen, MessagesQueueOneDeep) {
    // One message shows and one waits, and a newer message replaces the waiting one. Each stays 3
    // s, gas too high with the red backlight, and then the monitor returns.
    Enable({kH2S});
    Pass();
    MonitorMessagePumpOn();
    MonitorMessagePumpOff();
    MonitorMessageGasTooHigh(); // replaces the one waiting
    EXPECT_EQ(mon.message, (u32)MON_MSG_PUMP_ON);
    EXPECT_EQ(mon.next_message, (u32)MON_MSG_GAS_TOO_HIGH);
    Pass();
    EXPECT_EQ(mon.msg_state, MON_STATE_MESSAGE);
    Pass();
    Picture shown = TakePicture();
    Picture want = Reference([] { PrintWithFont('z', DSP_CENTER, 1, 33, "PUMP ON"); });
    ExpectRegion(shown, want, 0, DSP_COLUMNS, 0, DSP_PAGES);
    // At 2.5 s the first message is still up; by 3.5 s the waiting one has taken its place.
    RunFor(2.5);
    EXPECT_EQ(mon.message, (u32)MON_MSG_PUMP_ON) << "shown for 3 s";
    RunFor(1.0);
    EXPECT_EQ(mon.message, (u32)MON_MSG_GAS_TOO_HIGH);
    EXPECT_EQ(mon.next_message, 0u);
    Pass();
    EXPECT_EQ(mon.msg_state, MON_STATE_MESSAGE);
    EXPECT_EQ(bl_color, BL_RED);
    RunFor(3.5);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
    EXPECT_EQ(mon.message, 0u);
}

TEST_F(MonitorScreen, ChokedPumpMessageIsShorter) {
    // The choked pump message sets mon_timers to 10, which is shorter than the 3 s of the others,
    // and requests sound 5.
    Enable({kH2S});
    Pass();
    MonitorMessagePumpChoked();
    Pass();
    EXPECT_EQ(mon_timers, 10);
    EXPECT_EQ(horn_sound, 5);
}

TEST_F(MonitorScreen, ClearEndsAShownMessage) {
    // MonitorMessageClear drops the shown and the waiting message at once.
    Enable({kH2S});
    Pass();
    MonitorMessageApplication();
    MonitorMessageGasTooHigh();
    Pass();
    ASSERT_EQ(mon.msg_state, MON_STATE_MESSAGE);
    MonitorMessageClear();
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
    EXPECT_EQ(mon.message, 0u);
    EXPECT_EQ(mon.next_message, 0u);
}

TEST_F(MonitorScreen, NoticeWaitsForTheAlarmAndTheKey) {
    // A notice is held back while an alarm is on and for 5 s after the acknowledge. It then stays
    // until the middle key, which also clears notice_flags.
    Enable({kH2S});
    Reading(kH2S, 12);
    Pass();
    MonitorMessagePumpConnectionLost();
    RunFor(1.0);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR) << "no notice during an alarm";
    Reading(kH2S, 0);
    Press(KEY_MIDDLE);
    Pass();
    EXPECT_EQ(MonitorAlmType(), 0u);
    RunFor(4.0);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR) << "5 s after the alarm";
    RunFor(1.5);
    ASSERT_EQ(mon.msg_state, MON_STATE_NOTICE);
    EXPECT_EQ(mon.notice, MON_NOTICE_PUMP_LOST);
    Pass();
    EXPECT_EQ(bl_color, BL_RED);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('z', DSP_CENTER, 1, 33, "PUMP");
        PrintWithFont('z', DSP_CENTER, 3, 33, "Connection\nlost!");
        SoftKeys(0, 29, 0);
    });
    ExpectRegion(shown, want, 0, DSP_COLUMNS, 0, DSP_PAGES);
    RunFor(12.0);
    EXPECT_EQ(mon.msg_state, MON_STATE_NOTICE) << "a notice stays until acknowledged";
    Press(KEY_MIDDLE);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
    EXPECT_EQ(mon.notice_flags, 0);
}

TEST_F(MonitorScreen, AlarmClockNoticeOncePerSetTime) {
    // At 07:30 of day 100 the clock is five minutes into the window of an alarm set for 07:25,
    // minute 445. Two passes raise the notice, the middle key marks it shown, and at 07:41 the
    // window is over and the mark is cleared.
    Enable({kH2S});
    SetSeconds(100 * 86400UL + 7 * 3600 + 30 * 60); // 07:30
    IntSet16(INT_ALARM_MINUTE, 7 * 60 + 25);
    i2c_int[INT_ALARM_DAILY] = 1;
    mon_timers = 0;
    Pass();
    Pass();
    ASSERT_EQ(mon.msg_state, MON_STATE_NOTICE);
    EXPECT_EQ(mon.notice, MON_NOTICE_ALARM_CLOCK);
    Pass();
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('z', DSP_CENTER, 2, 33, "wake-up");
        PrintWithFont('z', DSP_CENTER, 4, 33, "07:25");
        SoftKeys(0, 29, 0);
    });
    ExpectRegion(shown, want, 0, DSP_COLUMNS, 0, DSP_PAGES);
    Press(KEY_MIDDLE);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
    EXPECT_TRUE(device.run_flags & RUN_ALARM_CLOCK_SHOWN);
    RunFor(12.0);
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR) << "not again in the same window";
    SetSeconds(100 * 86400UL + 7 * 3600 + 41 * 60); // window over
    Pass();
    EXPECT_FALSE(device.run_flags & RUN_ALARM_CLOCK_SHOWN);
}

TEST_F(MonitorScreen, AlarmClockWindowRunsPastMidnightAndOnceIsForgotten) {
    // Each window runs 15 minutes from the set minute: with 420 set, minutes 420 to 434 are due,
    // and 435 and 419 are not. 1435 wraps past midnight, since 1435 + 14 = 1449 = 1440 + 9, so
    // minute 9 is due and minute 10 is not.
    struct Row {
        u16 set;
        u32 now_minute;
        bool due;
    };
    const Row rows[] = {
        {7 * 60, 7 * 60, true},      {7 * 60, 7 * 60 + 14, true}, {7 * 60, 7 * 60 + 15, false},
        {7 * 60, 7 * 60 - 1, false}, {1435, 1439, true},          {1435, 9, true},
        {1435, 10, false},           {720 + 60, 60, false},
    };
    for (const Row& r : rows) {
        MonitorInit();
        device.run_flags = RUN_NO_RTC_SYNC;
        Enable({kH2S});
        // Whole days plus minutes, so the minute of the day is now_minute.
        SetSeconds(100 * 86400UL + r.now_minute * 60);
        IntSet16(INT_ALARM_MINUTE, r.set);
        i2c_int[INT_ALARM_DAILY] = 1;
        Pass();
        EXPECT_EQ((mon.notice_flags >> MON_NOTICE_ALARM_CLOCK) & 1, r.due ? 1 : 0)
            << r.set << " at " << r.now_minute;
    }
    // Set for once: acknowledged, it is gone for good.
    MonitorInit();
    // RUN_ALARM_CLOCK_ONCE with daily off: the acknowledge clears the flag, so the same minute on
    // the next day raises no notice.
    device.run_flags = RUN_NO_RTC_SYNC | RUN_ALARM_CLOCK_ONCE;
    i2c_int[INT_ALARM_DAILY] = 0;
    SetSeconds(100 * 86400UL + 8 * 3600);
    IntSet16(INT_ALARM_MINUTE, 8 * 60);
    mon_timers = 0;
    Pass();
    Pass();
    ASSERT_EQ(mon.msg_state, MON_STATE_NOTICE);
    Press(KEY_MIDDLE);
    EXPECT_FALSE(device.run_flags & RUN_ALARM_CLOCK_ONCE);
    SetSeconds(100 * 86400UL + 9 * 3600);
    Pass();
    SetSeconds(101 * 86400UL + 8 * 3600);
    Pass();
    EXPECT_EQ(mon.notice_flags, 0);
}

TEST_F(MonitorScreen, LeftKeyHeldSwitchesTheLampOn) {
    // With the lamp pack and no charger, holding the left key shows the alternative keys after 2 s
    // and switches the lamp on at 3 s. The lamp stays on after release, and the next left press
    // switches it off without touching peak hold.
    Enable({kH2S});
    bat.type = 0;                 // the pack with the lamp
    PINC.hostSetBits(0x08, true); // no charger
    Pass();
    keys.type("L:3300");
    bool keys_shown = false;
    keys.each_pass = [&] {
        // The soft keys are checked once, on the first fully drawn pass after 2 s with the
        // alternative set active.
        if (!keys_shown && mon.key_set == 1 && redraw == 0 && KeyTime() > 2000) {
            keys_shown = true;
            Picture shown = TakePicture();
            Picture want = Reference([] { SoftKeys(30, 18, 31); }); // LAMP SRV OFF
            ExpectRegion(shown, want, 0, DSP_COLUMNS, 7, 9);
            FullRedraw();
        }
    };
    RunFor(4.0);
    EXPECT_TRUE(keys_shown);
    EXPECT_TRUE(LampIsOn()) << "on after 3 s, and the release leaves it on";
    EXPECT_EQ(mon.key_set, 0);
    Press(KEY_LEFT);
    EXPECT_FALSE(LampIsOn());
    EXPECT_EQ(peak_hold, 0) << "the key switched the lamp off instead";
}

TEST_F(MonitorScreen, ColdDisplayBlinksSlowlyAndStaysInverted) {
    // Below zero, the blink follows bit 2 of sec8 and so changes every 4 s: 3 gives 0, 4 gives 1
    // and 8 gives 0. invert stays on. At 5 the blink follows bit 0 again, and at sec8 4 invert is
    // 0.
    Enable({kH2S});
    tmp.t[1] = -5;
    const u8 seconds[] = {3, 4, 8};
    for (u8 t : seconds) {
        sec8 = t;
        Pass();
        EXPECT_EQ(mon.blink, (t >> 2) & 1) << (int)t;
        EXPECT_EQ(mon.invert, 1);
    }
    tmp.t[1] = 5;
    sec8 = 3;
    Pass();
    EXPECT_EQ(mon.blink, 1);
    EXPECT_EQ(mon.invert, 1);
    sec8 = 4;
    Pass();
    EXPECT_EQ(mon.invert, 0);
}

// A gas alarm takes the display from a notice at once; another alarm lets
// the notice have its 10 s. Either way the notice stays pending and returns
// once the alarm is over.
TEST_F(MonitorScreen, NoticeGivesWayToAnAlarmAndComesBack) {
    struct Row {
        const char* name;
        s16 h2s;
        s16 o2_norm;
        double shown_for; // seconds the notice stays with the alarm present
        u8 sound;
    };
    // The H2S alarm 2 row takes the display in the same pass; the O2 under range row lets the
    // notice keep its 10 s.
    const Row rows[] = {
        {"H2S alarm 2", 12, 0, 0.0, 9},
        {"O2 under range", 0, -1500, 10.0, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MonitorInit();
        Enable({kH2S, kO2});
        SetSound(0);
        mon_timers = 0;
        MonitorMessagePumpConnectionLost();
        Pass();
        ASSERT_EQ(mon.msg_state, MON_STATE_NOTICE);
        Reading(kH2S, r.h2s);
        gas.norm[kO2] = r.o2_norm;
        Pass();
        // Checked 1 s before the 10 s run out, and again 0.5 s after.
        if (r.shown_for > 0) {
            RunFor(r.shown_for - 1.0);
            EXPECT_EQ(mon.msg_state, MON_STATE_NOTICE) << "the notice has its time";
            RunFor(1.5);
        }
        EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
        EXPECT_EQ(mon.notice_flags, 1 << MON_NOTICE_PUMP_LOST) << "still pending";
        RunFor(0.1);
        EXPECT_EQ(horn_sound, r.sound);
        Reading(kH2S, 0);
        gas.norm[kO2] = 0;
        Press(KEY_MIDDLE);
        // 6 s covers the 5 s wait after the acknowledge, so the pending notice is back.
        RunFor(6.0);
        EXPECT_EQ(mon.msg_state, MON_STATE_NOTICE);
        Press(KEY_MIDDLE);
    }
}

// A message gives way to a rising gas alarm as a notice does, and the next
// message waits its turn.
TEST_F(MonitorScreen, MessageGivesWayToARisingGasAlarm) {
    // A rise of the gas alarm ends the shown message and lets the waiting one show. A second rise
    // ends that one too, with no message waiting.
    Enable({kH2S});
    Pass();
    MonitorMessagePumpOn();
    MonitorMessagePumpOff();
    Pass();
    ASSERT_EQ(mon.msg_state, MON_STATE_MESSAGE);
    ASSERT_EQ(mon.message, (u32)MON_MSG_PUMP_ON);
    Reading(kH2S, 7); // alarm 1
    Pass();
    EXPECT_EQ(MonitorAlmType(), 3u);
    EXPECT_EQ(mon.message, (u32)MON_MSG_PUMP_OFF) << "the shown one ended";
    Pass();
    EXPECT_EQ(mon.msg_state, MON_STATE_MESSAGE) << "the next one shows";
    RunFor(1.0);
    EXPECT_EQ(mon.msg_state, MON_STATE_MESSAGE) << "an alarm that stays is no rise";
    Reading(kH2S, 12); // alarm 2 on top: a rise
    Pass();
    EXPECT_EQ(mon.msg_state, MON_STATE_MONITOR);
    EXPECT_EQ(mon.message, 0u);
}

TEST_F(MonitorScreen, ClockOrSilenceSymbolOnTop) {
    // At 12:34:05 the top of the status column shows 12:34. With INT_ALARM_DISPLAY 2 a symbol
    // replaces the clock: it is not blank, differs from the clock and is 13 columns wide, so
    // columns 13 to 26 stay 0.
    Enable({kH2S});
    SetSeconds(100 * 86400UL + 12 * 3600 + 34 * 60 + 5);
    FullRedraw();
    Pass();
    Picture shown = TakePicture();
    Picture clock = Reference([] { PrintWithFont('l', 0, 0, 16, "12:34"); });
    ExpectRegion(shown, clock, 0, 27, 0, 1);

    i2c_int[INT_ALARM_DISPLAY] = 2; // horn level "0dB(A)"
    FullRedraw();
    Pass();
    std::vector<int> symbol = WrittenBytes(0, 27, 0);
    EXPECT_NE(symbol, Region(clock, 0, 27, 0, 1));
    EXPECT_NE(symbol, Repeat(0, 27));
    EXPECT_EQ(WrittenBytes(13, 27, 0), Repeat(0, 14)) << "13 columns wide";
}

TEST_F(MonitorScreen, MiddleKeyOffersTheResetOfASuspendedBead) {
    // With the bead suspended, the middle key offers a reset, and the right key answers YES. The
    // suspension ends, CH4 returns to warm-up, and the monitor is current again.
    Enable({kH2S, 4});
    Pass();
    pl.suspended = 1;
    keys.type("M -:300 R");
    RunFor(2.0);
    EXPECT_EQ(pl.suspended, 0) << "YES in fresh air brings the bead back";
    EXPECT_EQ(sensors[4].state, SENSOR_WARMUP);
    EXPECT_EQ(current_screen, Screen_Monitor);
}

// ---------------------------------------------------------------------------
// Status column

TEST_F(MonitorScreen, BatteryGaugeFill) {
    // Bars 1 to 6 fill page 4 from bit 5 down: 1 gives 0x20 and 6 gives 0x3F. Bars 7 to 10 add
    // page 3 bits from bit 7 down: 7 gives 0x80 and 10 gives 0xF0. Counts above 10 draw as 10.
    struct Row {
        u8 bars;
        u8 low;  // page 3 fill (rows 4..7 of the page)
        u8 high; // page 4 fill
    };
    const Row rows[] = {
        {0, 0x00, 0x00}, {1, 0x00, 0x20},  {6, 0x00, 0x3F},
        {7, 0x80, 0x3F}, {10, 0xF0, 0x3F}, {14, 0xF0, 0x3F}, // capped at 10
    };
    for (const Row& r : rows) {
        bat.bars = r.bars;
        mon.blink = 1;
        ClrScr();
        ShowBattery();
        std::vector<int> top = {0xFC, 0x04, 0x04, 0x07, 0x05, 0x05, 0x07, 0x04, 0x04, 0xFC};
        std::vector<int> bottom = {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF};
        // Only columns 2 to 7 are filled; columns 0, 1, 8 and 9 are the outline.
        for (int i = 2; i < 8; i++) {
            top[i] |= r.low;
            bottom[i] |= r.high;
        }
        EXPECT_EQ(WrittenBytes(0, 10, 3), top) << (int)r.bars << " bars";
        EXPECT_EQ(WrittenBytes(0, 10, 4), bottom) << (int)r.bars << " bars";
    }
    // An empty battery blinks.
    bat.low_state = BAT_EMPTY;
    mon.blink = 0;
    ShowBattery();
    EXPECT_EQ(WrittenBytes(0, 10, 3), Repeat(0, 10));
}

TEST_F(MonitorScreen, BatteryView) {
    struct Row {
        s16 capacity;
        u8 low;
        const char* text;
    };
    // The percentage shows in steps of 5: 8730 shows 85, 8760 shows 90, 100 still shows 5 and
    // 10000 shows 100. A low battery adds a different leading character.
    const Row rows[] = {
        {8730, 0, "85/"}, {8760, 0, "90/"}, {100, 0, "5/"}, {10000, 0, "100/"}, {500, 1, ",5/"}};
    Enable({kH2S});
    for (const Row& r : rows) {
        bat.capacity = r.capacity;
        bat.low_state = r.low;
        mon.mode = MON_MODE_BATTERY;
        SlowTimerStart(SLOWTIMER_MONITOR, 10);
        FullRedraw();
        Pass();
        Picture shown = TakePicture();
        Picture want = Reference([&] {
            PrintWithFont('r', 132, 0, 33, "Battery");
            PrintWithFont('r', 132, 2, 81, r.text);
        });
        SCOPED_TRACE(r.capacity);
        ExpectRegion(shown, want, 27, DSP_COLUMNS, 0, 7);
    }
}

// Pages 1 and 2 of the status column: the pump or lamp icon, and how fast it
// changes.
TEST_F(MonitorScreen, PumpAndLampIcons) {
    // Compares columns 0 to 9 of pages 1 and 2 with icons 0 to 10, each drawn alone. 0xFF means
    // blank and 0xFE any other picture.
    const u8 kBlank = 0xFF;
    std::vector<std::vector<int>> pictures; // icons 0..10
    for (u8 n = 0; n <= 10; n++)
        pictures.push_back(Region(Reference([n] {
                                      SetXY(0, 1);
                                      PrintIcon16(n);
                                  }),
                                  0, 10, 1, 3));
    auto shown = [&]() -> u8 {
        std::vector<int> r = Region(TakePicture(), 0, 10, 1, 3);
        if (r == Repeat(0, 20))
            return kBlank;
        for (u8 n = 0; n < pictures.size(); n++)
            if (r == pictures[n])
                return n;
        return 0xFE;
    };
    struct Row {
        const char* name;
        RV4_State_t state;
        u8 run;
        u8 charge;
        bool lamp;
        std::vector<u8> icons; // seen in 2 s
        int min_changes;
        int max_changes;
    };
    // Each row sets the pump state, run status, charge and lamp, then records the distinct icons
    // seen in 2 s and how often the icon changed. A running pump with charge 10 cycles four icons
    // about 20 times, and with charge 9 alternates two icons about 4 times.
    const Row rows[] = {
        {"nothing", RV4_NONE, 0, 0, false, {kBlank}, 0, 0},
        {"lamp on", RV4_NONE, 0, 0, true, {2}, 0, 0},
        {"pump error", RV4_ERROR, 0, 50, false, {7}, 0, 0},
        {"pump switched itself off", RV4_AUTO_OFF, 0, 50, false, {9, 10}, 3, 5},
        {"pump running low", RV4_PUMPING, RV4_RUN_ON, 9, false, {9, 10}, 3, 5},
        {"pump running", RV4_PUMPING, RV4_RUN_ON, 10, false, {3, 4, 5, 6}, 18, 22},
        {"pump alarm", RV4_PUMPING, RV4_RUN_BLOCKED, 50, false, {8, kBlank}, 1, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Enable({kH2S});
        rvx.state = r.state;
        rvx.run_status = r.run;
        rvx.charge = r.charge;
        Lamp(r.lamp ? 1 : 0);
        FullRedraw();
        Pass();
        std::vector<u8> seen;
        u8 last = shown();
        int changes = 0;
        // The row comment counts 2 s for 2 * 1440 ticks. The signed difference keeps the loop
        // correct if timer_ticks wraps.
        u32 end = timer_ticks + 2 * 1440;
        while ((s32)(end - timer_ticks) > 0) {
            Pass();
            u8 now = shown();
            if (std::find(seen.begin(), seen.end(), now) == seen.end())
                seen.push_back(now);
            if (now != last)
                changes++;
            last = now;
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, r.icons);
        EXPECT_GE(changes, r.min_changes);
        EXPECT_LE(changes, r.max_changes);
    }
    // Pump and lamp reset for later tests.
    rvx.state = RV4_NONE;
    Lamp(0);
}

TEST_F(MonitorScreen, PeakMarkShowsWithPeakHold) {
    // Peak hold draws a mark in page 5 of the status column; without it those ten columns stay
    // blank.
    Enable({kH2S});
    peak_hold = 1;
    FullRedraw();
    Pass();
    std::vector<int> mark = WrittenBytes(0, 10, 5);
    EXPECT_NE(mark, Repeat(0, 10));
    peak_hold = 0;
    FullRedraw();
    Pass();
    EXPECT_EQ(WrittenBytes(0, 10, 5), Repeat(0, 10));
}

} // namespace
