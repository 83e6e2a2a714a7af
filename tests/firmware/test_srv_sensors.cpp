// The sensor menu's steps: alarm level lines for exposure-type and other
// gases, the alarm, zero gas and span gas steps with their limits and change
// flags, the AutoCal calibration modes, and saving or restoring the changes.
#include "ScreenHarness.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "alm.h"
#include "cnv.h"
#include "eep.h"
#include "log.h"
#include "sensor.h"
#include "srv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Slot numbers of the three sensors; each one indexes sensors, i2c_gas, srv_changes and srv_events
// alike.
const u8 kH2S = 1; // ppm, exposure-type
const u8 kCO = 2;  // ppm, exposure-type
const u8 kO2 = 3;  // Vol%, 0.1 steps

class SensorSteps : public ScreenTest {
protected:
    // Every global the steps read is zeroed, so no case sees a flag or level left by another test.
    // The three sensors are then rebuilt with language index 1 and security level 0.
    void SetUp() override {
        ScreenTest::SetUp();
        std::memset(sensors, 0, sizeof sensors);
        std::memset(i2c_gas, 0, sizeof i2c_gas);
        std::memset(phys_mk, 0, sizeof phys_mk);
        std::memset(srv_changes, 0, sizeof srv_changes);
        std::memset(srv_events, 0, sizeof srv_events);
        sprache = 1;
        security = 0;
        // Worked ranges: H2S spans 0 to 100 in steps of 1 with alarms 10/20/40, STEL 10, TWA 5 and
        // test gas 25. CO spans 0 to 300 in steps of 5. O2 has pot -1 and ends at 250, which is
        // where its alarm-2 case stops.
        Sensor(kH2S, 92, 1, 0, 100, 1, {10, 20, 40, 10, 5, 25});
        Sensor(kCO, 'C', 1, 0, 300, 5, {30, 60, 100, 60, 30, 100});
        Sensor(kO2, GA_O2, 2, -1, 250, 1, {190, 230, 170, 0, 0, 180});
    }

    // The six levels in the order Sensor copies them into the gas table: alarms 1 to 3, STEL, TWA
    // and test gas.
    struct Alarms {
        s16 a0, a1, a2, stel, twa, cgas;
    };
    // The same ga, ge and pot go into both the live sensor record and its i2c_gas copy, because
    // the steps read one copy or the other. The sensor is marked loaded, present, measuring and
    // running. Its range is mbb 0 to mbe, and res_min is the step size.
    static void Sensor(u8 s, u8 ga, u8 ge, s8 pot, s16 mbe, s8 res, Alarms a) {
        sensor_t& p = sensors[s];
        p.flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT | SEN_FLAG_MEASURING;
        p.state = SENSOR_RUN;
        p.sgas.ga = ga;
        p.sgas.ge = ge;
        p.sgas.pot = pot;
        p.sgas.mbb = 0;
        p.sgas.mbe_act = p.sgas.mbe_max = mbe;
        p.sgas.res_min = res;
        p.sgas.span_nom = p.sgas.span_akt = 20000;
        GetMkStruct(s)->styp_gase = 9;
        I2C_GAS_STRUCT& g = i2c_gas[s];
        g.ga = ga;
        g.ge = ge;
        g.pot = pot;
        g.a0 = a.a0;
        g.a1 = a.a1;
        g.a2 = a.a2;
        g.stel = a.stel;
        g.twa = a.twa;
        g.cgas = a.cgas;
    }
};

TEST_F(SensorSteps, AlarmLinesVisitedByTheLeftKey) {
    struct Case {
        u8 sensor;
        bool tox;
        std::vector<int> lines; // from line 1 on
    };
    const Case cases[] = {
        {kH2S, true, {2, 4, 5, 1, 2}},
        {kCO, true, {2, 4, 5, 1}},
        {kO2, false, {2, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.sensor);
        srv_sensor = c.sensor;
        EXPECT_EQ(ToxGas(c.sensor), c.tox);
        std::vector<int> seen;
        u8 line = 1;
        for (size_t i = 0; i < c.lines.size(); i++)
            seen.push_back(line = NextAlarmLine(line));
        EXPECT_EQ(seen, c.lines);

        // The same through the screen: after each left key the highlighted
        // label is the one of that line.
        HandleScreen(); // the monitor beneath
        // The monitor is handled first, so the alarm screen is pushed on top of it. Each left key
        // then moves the highlight one line.
        PushScreen(Screen_Alarm);
        HandleScreen();
        for (int want : c.lines) {
            Press(KEY_LEFT);
            HandleScreen();
            // Lines 1 to 3 on pages 2 to 4; STEL and TWA on pages 4 and 5.
            unsigned page = want <= 3 ? want + 1 : want;
            // A 0xFF at column 8 of a page marks the highlighted label; every other label page
            // must hold 0 there.
            EXPECT_EQ(WrittenByte(8, page), 0xFF) << "line " << want;
            for (int other = 1; other <= 5; other++) {
                unsigned p = other <= 3 ? other + 1 : other;
                if (p != page) {
                    EXPECT_EQ(WrittenByte(8, p), 0) << "line " << other << " with " << want;
                }
            }
        }
        Press(KEY_RIGHT);
        HandleScreen();
    }
}

// Worked: H2S a0 10 + 3 = 13. CO STEL 60 + 2×5 = 70. CO TWA 30 − 10×5 would be −20 but stops at 0.
// O2 a1 230 + 40 would be 270 but stops at mbe 250. Each step must set SRV_CHG_GASTAB and the
// event bit for its level, for example bit 3 for level 4.
TEST_F(SensorSteps, AlarmStepsRoundLimitAndMark) {
    struct Case {
        const char* what;
        u8 sensor;
        u8 level;
        s8 dir;
        int steps;
        s16 I2C_GAS_STRUCT::*field;
        s16 result;
    };
    const Case cases[] = {
        {"H2S alarm 1 up by one ppm", kH2S, 1, 1, 3, &I2C_GAS_STRUCT::a0, 13},
        {"CO STEL up by the 5 ppm step", kCO, 4, 1, 2, &I2C_GAS_STRUCT::stel, 70},
        {"CO TWA down, kept at the range start", kCO, 5, -1, 10, &I2C_GAS_STRUCT::twa, 0},
        {"O2 alarm 2 up, kept at the range end", kO2, 2, 1, 40, &I2C_GAS_STRUCT::a1, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srv_sensor = c.sensor;
        // Cleared per case, so the flag and event bit checked afterwards come only from this
        // case's steps.
        srv_changes[c.sensor] = 0;
        srv_events[c.sensor] = 0;
        for (int i = 0; i < c.steps; i++)
            AlarmStellen(c.level, c.dir);
        EXPECT_EQ(i2c_gas[c.sensor].*c.field, c.result);
        EXPECT_EQ(srv_changes[c.sensor], SRV_CHG_GASTAB);
        EXPECT_EQ(srv_events[c.sensor], 1 << (c.level - 1));
    }
}

// Worked: CO steps are 5. The zero gas goes 0 to 5, then stops at 300/20 = 15 however many steps
// follow. At security 52 it reaches 20. The span gas starts at 100 and steps down by 5. Thirty
// more steps would reach −55 but stop at 300/10 = 30. Only the span gas step with a real change
// sets SRV_CHG_SPAN_GAS; a zero step leaves the flags untouched.
TEST_F(SensorSteps, ZeroAndSpanGasSteps) {
    srv_sensor = kCO;
    s16 zero = 0;
    NullgasStellen(&zero, 1);
    EXPECT_EQ(zero, 5);
    for (int i = 0; i < 10; i++)
        NullgasStellen(&zero, 1);
    EXPECT_EQ(zero, 15); // at most 1/20 of the range below level 52
    security = 52;
    NullgasStellen(&zero, 1);
    EXPECT_EQ(zero, 20);
    security = 0;
    EXPECT_EQ(srv_changes[kCO], 0); // the zero gas is not stored

    CalgasStellen(0);
    EXPECT_EQ(i2c_gas[kCO].cgas, 100);
    EXPECT_EQ(srv_changes[kCO], 0);
    CalgasStellen(-1);
    EXPECT_EQ(i2c_gas[kCO].cgas, 95);
    // The span gas step writes the live sensor record as well as the gas table.
    EXPECT_EQ(sensors[kCO].cal_gas, 95);
    EXPECT_EQ(srv_changes[kCO], SRV_CHG_SPAN_GAS);
    for (int i = 0; i < 30; i++)
        CalgasStellen(-1);
    EXPECT_EQ(i2c_gas[kCO].cgas, 30); // a tenth of the range
}

// SetCalMode picks the state and the gas from the gas, its unit (ge) and its decimals (pot).
// Worked: O2 on air gives 209 with pot −1 and 2090 with pot −2. With pot 0 it takes the stored
// test gas of 180. Gas 55 with ge 2 and pot −2 zeroes to 5; with ge 1 it zeroes to 0. On test gas,
// O2 is zeroed to 180 and CO is calibrated to its 100.
TEST_F(SensorSteps, AutoCalModes) {
    struct Case {
        const char* what;
        u8 sensor;
        u8 ga, ge;
        s8 pot;
        char mode;
        u8 state;
        s16 zero_gas, cal_gas;
    };
    const Case cases[] = {
        {"oxygen on air, 0.1 %vol", kO2, GA_O2, 2, -1, 'A', SENSOR_CAL, 0, 209},
        {"oxygen on air, 0.01 %vol", kO2, GA_O2, 2, -2, 'A', SENSOR_CAL, 0, 2090},
        {"oxygen on air, whole %vol takes the test gas", kO2, GA_O2, 2, 0, 'A', SENSOR_CAL, 0, 180},
        {"carbon dioxide on air", kH2S, 55, 2, -2, 'A', SENSOR_ZERO, 5, 0},
        {"carbon dioxide in ppm on air", kH2S, 55, 1, 0, 'A', SENSOR_ZERO, 0, 0},
        {"toxic on air", kCO, 'C', 1, 0, 'A', SENSOR_ZERO, 0, 0},
        {"oxygen on test gas is zeroed to it", kO2, GA_O2, 2, -1, 'G', SENSOR_ZERO, 180, 0},
        {"toxic on test gas", kCO, 'C', 1, 0, 'G', SENSOR_CAL, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sensor_t& p = sensors[c.sensor];
        p.state = SENSOR_RUN;
        p.sgas.ga = c.ga;
        p.sgas.ge = c.ge;
        p.sgas.pot = c.pot;
        // Both gases are cleared so the expected values come from SetCalMode alone.
        // ChangeSensorState back to SENSOR_RUN then lets the next case start from the running
        // state.
        p.zero_gas = p.cal_gas = 0;
        SetCalMode(c.sensor, c.mode);
        EXPECT_EQ(p.state, c.state);
        EXPECT_EQ(p.zero_gas, c.zero_gas);
        EXPECT_EQ(p.cal_gas, c.cal_gas);
        ChangeSensorState(c.sensor, SENSOR_RUN);
    }
}

// The default image on the bus: the alarm set of the H2S sensor saved with
// "YES" or restored with "NO".
class SaveRestore : public ScreenTest {
protected:
    // Order matters: the simulated core and the I2C devices must exist before the internal memory
    // image is loaded. The internal data, every gas table, each physical sensor's Mk and Lt data
    // and the H2S sensor data are then read into RAM. Each read must return 0, so a test starts
    // with RAM equal to memory.
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        std::memset(sensors, 0, sizeof sensors);
        std::memset(srv_changes, 0, sizeof srv_changes);
        err_int = 0;
        device.errors = 0;
        sprache = 1;
        ASSERT_EQ(Para_Intern_Read(), 0);
        for (u8 s = 0; s < NSENSORS; s++)
            ASSERT_EQ(Para_Gastab_Read(s, &i2c_gas[s]), 0);
        for (u8 p = 0; p < NPHYS; p++) {
            ASSERT_EQ(Para_Mk_to_RAM(p), 0);
            ASSERT_EQ(Para_Lt_to_RAM(p), 0);
        }
        ASSERT_EQ(Para_Sen_to_RAM(kH2S), 0);
        sensors[kH2S].flags |= SEN_FLAG_PARA_LOADED;
    }
    // The devices created in SetUp are detached so the next test builds its own bus.
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }
    // Reads the stored gas table into a local copy, so comparing it with i2c_gas tells the RAM
    // copy from what memory holds.
    static s16 StoredA1(u8 s) {
        I2C_GAS_STRUCT g;
        EXPECT_EQ(Para_Gastab_Read(s, &g), 0);
        return g.a1;
    }
};

// Languages 0 and 1 put the gas name first; language 2 puts it after the word, both joined by a
// hyphen.
TEST_F(SaveRestore, SensorTitlesPutTheWordWhereTheLanguageWantsIt) {
    const struct {
        u8 language; // index of sprache
        u16 id;
        const char* head;
    } cases[] = {
        {1, 164, "H2S-MENU"}, {1, 165, "H2S-ZERO"}, {0, 166, "H2S-EMPF."},
        {2, 164, "MENU-H2S"}, {2, 165, "CERO-H2S"}, {2, 189, "FechasCal-H2S"},
    };
    for (const auto& c : cases) {
        sprache = c.language;
        EXPECT_STREQ(SrvSensorHead(kH2S, c.id), c.head) << (int)c.language << " " << c.id;
    }
}

TEST_F(SaveRestore, AlarmLevelSavedOrRestored) {
    s16 before = i2c_gas[kH2S].a1;
    srv_sensor = kH2S;
    // Level 2 steps alarm 2 (a1) by one step, so the value must differ from before.
    AlarmStellen(2, 1);
    s16 changed = i2c_gas[kH2S].a1;
    ASSERT_NE(changed, before);

    // "NO": the working copy is read back, the memory never changed.
    keys.text.clear();
    EXPECT_EQ(ServiceRestore(), 0);
    EXPECT_EQ(i2c_gas[kH2S].a1, before);
    EXPECT_EQ(StoredA1(kH2S), before);
    EXPECT_TRUE(keys.contains("Restoring gas table 1\n"));
    EXPECT_FALSE(keys.contains("Restoring sensor data"));

    // "YES": written.
    AlarmStellen(2, 1);
    keys.text.clear();
    EXPECT_EQ(ServiceSave(), 0);
    EXPECT_EQ(StoredA1(kH2S), changed);
    EXPECT_TRUE(keys.contains("Saving gas table 1\n"));
    EXPECT_FALSE(keys.contains("Saving sensor data"));
    // After a save no change flag remains for ServiceChanged to report.
    EXPECT_FALSE(ServiceChanged());
}

// For both calibration flags, the live sensor record is restored and saved, and the gas table is
// left alone. Worked: zero_akt + 7 is undone by restore. After a save, the +7 value is read back
// from memory. The original value is then saved again, so the second flag starts from the stored
// original.
TEST_F(SaveRestore, CalibrationFlagsSaveAndRestoreTheSensorData) {
    for (u8 flag : {SRV_CHG_ZERO, SRV_CHG_SPAN}) {
        SCOPED_TRACE((int)flag);
        s16 zero = sensors[kH2S].sgas.zero_akt;
        sensors[kH2S].sgas.zero_akt = (s16)(zero + 7);
        srv_changes[kH2S] = flag;
        keys.text.clear();
        EXPECT_EQ(ServiceRestore(), 0);
        EXPECT_EQ(sensors[kH2S].sgas.zero_akt, zero);
        EXPECT_TRUE(keys.contains("Restoring sensor data 1\n"));
        EXPECT_FALSE(keys.contains("Restoring gas table"));

        sensors[kH2S].sgas.zero_akt = (s16)(zero + 7);
        srv_changes[kH2S] = flag;
        keys.text.clear();
        EXPECT_EQ(ServiceSave(), 0);
        EXPECT_TRUE(keys.contains("Saving sensor data 1\n"));
        ASSERT_EQ(Para_Sen_to_RAM(kH2S), 0);
        EXPECT_EQ(sensors[kH2S].sgas.zero_akt, zero + 7);
        sensors[kH2S].sgas.zero_akt = zero;
        srv_changes[kH2S] = flag;
        ASSERT_EQ(ServiceSave(), 0);
    }
}

// SrvMarkIntern alone must make the contrast value reach the memory image. SRV_CHG_TIME in the
// device slot of srv_changes makes a save write the time.
TEST_F(SaveRestore, InternalDataAndTime) {
    i2c_int[INT_CONTRAST] = 13;
    SrvMarkIntern();
    keys.text.clear();
    EXPECT_EQ(ServiceSave(), 0);
    EXPECT_TRUE(keys.contains("Saving internal data\n"));
    EXPECT_EQ(eep_int->data()[INT_CONTRAST], 13);
    srv_changes[SRV_CHG_DEVICE] = SRV_CHG_TIME;
    EXPECT_EQ(ServiceSave(), 0);
    EXPECT_TRUE(keys.contains("Saving time\n"));
    EXPECT_FALSE(ServiceChanged());
}

} // namespace
