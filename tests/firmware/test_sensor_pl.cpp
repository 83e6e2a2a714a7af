/*
 * Exercises the catalytic-bead control code: the mode decision GetSmartSwitch, mode requests
 * through SwitchPellistorMode, the input refresh, the fast slope check, the supply regulator
 * behind Pl_ControlVoltage and the unit conversion ConvertPlUnit. All of these work on firmware
 * globals such as pl, pl_extra, pl_sigfilt, plpwr, gas, sensors, tmp, debug and srv, not on passed
 * objects. Values one row or test leaves behind stay for the next, so every table row writes each
 * input it varies. The SensorPl baseline is chosen so that, with nothing else changed, the
 * decision is power saving, and each case then moves one input across its threshold. The SensorPwr
 * fixture only fixes the reference voltage and gain that the voltage-to-digit conversions use.
 */
#include "LogCapture.h"
#include "adc.h"
#include "alm.h"
#include "cnv.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sensor_pwr.h"
#include "srv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These are the sensor index of the catalytic sensor and the gas and unit codes that the firmware
// tables use for methane and %LEL.
const u8 kPl = 4;
const u8 kCh4 = 59;
const u8 kLel = 3;

// The catalytic sensor measuring methane in %LEL under quiet conditions: with
// nothing else set, the decision asks for power saving.
class SensorPl : public testing::Test {
protected:
    LogCapture log;

    void SetUp() override {
        // The reference voltage and the gain feed every conversion between millivolts and ADC
        // digits in these tests.
        IntSet16(INT_UREF, 2450);
        IntSet16(INT_AMP_CAL, 300); // the stage-2 gain
        // Resetting pl clears cc_hold, suspended and switching, any of which would otherwise
        // change the decision.
        pl = pl_t{};
        sensor_t& p = sensors[kPl];
        p.state = SENSOR_RUN;
        p.sgas.ga = kCh4;
        p.sgas.ge = kLel;
        // This is the baseline sensitivity. The slope test doubles it to -4000 to show the supply
        // limit stays the same.
        p.sgas.span_akt = -2000;
        // Refresh applies these two bridge settings: 60 in CC mode and 40 in power-save mode.
        pl_extra.zero_pwm2 = 60;
        pl_extra.zero_pwm1 = 40;
        // 200 (20.0 degC) lies inside both temperature windows, 10..380 in power save and 30..370
        // in CC, so the temperature never forces full power here.
        tmp.t[1] = 200;
        pl.switch_temp = 200;
        pl.mode = PL_MODE_CC;
        pl.lp_minutes = 30;
    }

    // The decision in mode m at board temperature t (0.1 degC).
    u8 Decide(u8 m, s16 t) {
        // Setting switch_temp to the same value as the board temperature leaves only the
        // mode-dependent limits to decide.
        pl.mode = m;
        tmp.t[1] = t;
        pl.switch_temp = t;
        return GetSmartSwitch();
    }
};

TEST_F(SensorPl, QuietConditionsAskForPowerSaving) {
    EXPECT_EQ(GetSmartSwitch(), PL_MODE_POWER_SAVE);
    // Any hold still running keeps the current mode: the decision reports no change instead of
    // power saving.
    pl.cc_hold = 1;
    EXPECT_EQ(GetSmartSwitch(), PL_MODE_NO_CHANGE);
}

TEST_F(SensorPl, FullPowerRequestWhileSettledOnlyRenewsTheHold) {
    struct Case {
        u8 switching;
        u8 cc_hold;
        s16 switch_temp;
    };
    // Settled: hold and temperature renewed; still settling: nothing at all.
    const Case cases[] = {{0, 50, 234}, {1, 7, 111}};
    for (const Case& c : cases) {
        pl.mode = PL_MODE_CC;
        pl.switching = c.switching;
        pl.mode_seconds = 17;
        pl.cc_hold = 7;
        pl.switch_temp = 111;
        tmp.t[1] = 234;
        log.text.clear();
        SwitchPellistorMode(PL_MODE_CC);
        EXPECT_EQ(pl.cc_hold, c.cc_hold) << int(c.switching);
        EXPECT_EQ(pl.switch_temp, c.switch_temp) << int(c.switching);
        EXPECT_EQ(pl.mode, PL_MODE_CC);
        EXPECT_EQ(pl.mode_seconds, 17);
        EXPECT_EQ(pl.switching, c.switching);
        EXPECT_FALSE(log.contains("HWSwitchPellistorMode"));
    }
}

TEST_F(SensorPl, SuspendsAboveElevenThousand) {
    struct Case {
        s16 norm;
        u8 service;
        u8 debug0;
        u8 expect;
    };
    // The limit is exclusive: 11000 stays in CC and 11001 suspends. An active service session, or
    // bit 0x80 of debug[0], keeps CC above it.
    const Case cases[] = {
        {11000, 0, 0, PL_MODE_CC}, {11001, 0, 0, PL_MODE_SUSPEND}, {15000, 0, 0, PL_MODE_SUSPEND},
        {11001, 1, 0, PL_MODE_CC}, {11001, 0, 0x80, PL_MODE_CC},
    };
    for (const Case& c : cases) {
        gas.norm[kPl] = c.norm;
        srv.service_active = c.service;
        debug[0] = c.debug0;
        log.text.clear();
        EXPECT_EQ(GetSmartSwitch(), c.expect) << c.norm << " " << int(c.service);
        // The suspend log line appears only in the cases that suspend.
        std::string text = "gas.norm = " + std::to_string(c.norm) + " -> Suspend PL\n";
        EXPECT_EQ(log.contains(text), c.expect == PL_MODE_SUSPEND) << c.norm;
    }
}

// An alarm or an error on any sensor, a defective one included, keeps the
// bead at full power unless the debug option waives it.
TEST_F(SensorPl, AnyAlarmOrErrorForcesFullPower) {
    const char* const text = "GetSmartSwitch: Alarm (generell) -> PL_CC\n";
    struct Case {
        u16 status;
        u8 flags;
        u8 debug0;
        bool full;
    };
    // An alarm or temperature status on sensor 2 forces CC, and so does the defective flag alone.
    // Bit 0x02 of debug[0] waives the defective flag, but only that case is checked.
    const Case cases[] = {
        {0, SEN_FLAG_MEASURING, 0, false},      {ST_AL1, SEN_FLAG_MEASURING, 0, true},
        {ST_TEMP, SEN_FLAG_MEASURING, 0, true}, {0, SEN_FLAG_DEFECTIVE, 0, true},
        {0, SEN_FLAG_DEFECTIVE, 0x02, false},
    };
    for (const Case& c : cases) {
        gas.status[2] = c.status;
        sensors[2].flags = c.flags;
        debug[0] = c.debug0;
        log.text.clear();
        EXPECT_EQ(GetSmartSwitch(), c.full ? PL_MODE_CC : PL_MODE_POWER_SAVE)
            << c.status << " " << int(c.flags) << " " << int(c.debug0);
        EXPECT_EQ(log.contains(text), c.full) << c.status << " " << int(c.flags);
    }
}

// A supply that drifts by more than 60 (0.1 mV/s) after 10 s in the mode asks
// for full power; the sensitivity does not raise that limit.
TEST_F(SensorPl, SupplySlopeForcesFullPowerAfterTenSeconds) {
    struct Case {
        s16 sum9_rise;
        u8 mode_seconds;
        s16 span;
        bool full;
    };
    const Case cases[] = {
        {0, 11, -2000, false}, {87, 11, -2000, true},  {87, 10, -2000, false},
        {87, 11, -4000, true}, {40, 11, -4000, false},
    };
    for (const Case& c : cases) {
        // After the reset, only the newest and oldest filter entries differ, so the slope comes
        // from their difference over the newest stamp.
        pl_sigfilt = pl_sigfilt_t{};
        pl_sigfilt.sum9[0] = (s16)(3000 + c.sum9_rise);
        pl_sigfilt.sum9[PL_HISTORY - 1] = 3000;
        pl_sigfilt.stamp[0] = 100;
        // mode_seconds must exceed 10: the 87 rise forces CC at 11 s but not at 10 s.
        pl.mode_seconds = c.mode_seconds;
        sensors[kPl].sgas.span_akt = c.span;
        EXPECT_EQ(GetSmartSwitch(), c.full ? PL_MODE_CC : PL_MODE_POWER_SAVE)
            << c.sum9_rise << " " << int(c.mode_seconds) << " " << c.span;
        // A rise of 87 is expected to give a slope of 100, above the limit of 60. With the span
        // doubled, a rise of 40 still stays in power save.
        if (c.sum9_rise == 87) {
            EXPECT_EQ(pl.supply_slope, 100);
        }
    }
}

TEST_F(SensorPl, StaysSuspendedOnceSuspended) {
    // The suspended flag alone is enough to keep the decision at suspend, even with every other
    // input quiet.
    pl.suspended = 1;
    EXPECT_EQ(GetSmartSwitch(), PL_MODE_SUSPEND);
}

TEST_F(SensorPl, ReadingBeyondFivePercentOfRangeForcesFullPower) {
    const struct {
        s16 norm;
        bool full;
    } cases[] = {{500, false}, {-500, false}, {501, true}, {-501, true}};
    for (const auto& c : cases) {
        gas.norm[kPl] = c.norm;
        log.text.clear();
        EXPECT_EQ(GetSmartSwitch(), c.full ? PL_MODE_CC : PL_MODE_POWER_SAVE) << c.norm;
        EXPECT_EQ(log.contains("GetSmartSwitch: Gaswert > 5% MBE -> PL_CC\n"), c.full) << c.norm;
    }
}

TEST_F(SensorPl, TemperatureLimitsDependOnTheMode) {
    const char* const cold = "GetSmartSwitch: Temperatur zu klein -> PL_CC\n";
    const char* const hot = "GetSmartSwitch: Temperatur zu gross -> PL_CC\n";
    const struct {
        u8 mode;
        s16 t;
        const char* reason;
    } cases[] = {
        {PL_MODE_POWER_SAVE, 9, cold},
        {PL_MODE_POWER_SAVE, 10, nullptr},
        {PL_MODE_POWER_SAVE, 380, nullptr},
        {PL_MODE_POWER_SAVE, 381, hot},
        {PL_MODE_CC, 29, cold},
        {PL_MODE_CC, 30, nullptr},
        {PL_MODE_CC, 370, nullptr},
        {PL_MODE_CC, 371, hot},
    };
    for (const auto& c : cases) {
        log.text.clear();
        u8 r = Decide(c.mode, c.t);
        EXPECT_EQ(r, c.reason ? PL_MODE_CC : PL_MODE_POWER_SAVE) << int(c.mode) << " " << c.t;
        EXPECT_EQ(log.contains(cold), c.reason == cold) << int(c.mode) << " " << c.t;
        EXPECT_EQ(log.contains(hot), c.reason == hot) << int(c.mode) << " " << c.t;
    }
}

// Supply regulator: channel 12 carries the measured supply.
class SensorPwr : public testing::Test {
protected:
    LogCapture log;
    // This is the regulation target in mV. The case comments give the error as the supply above
    // this target, in mV.
    static const s16 kTarget = 2000;

    void SetUp() override {
        IntSet16(INT_UREF, 2450);
        IntSet16(INT_AMP_CAL, 300);
    }

    // Channel 12's sum is the raw value the regulator reads as the measured supply.
    static void Supply(u16 sum) { v_channels[12].sum = sum; }
    // A supply exactly on target.
    static u16 OnTarget() { return (u16)Pl_Voltage2Digits(kTarget); }
};

TEST_F(SensorPwr, TheInverseMeetsTheTarget) {
    Pl_EnableVoltageControl(kTarget);
    Supply(OnTarget());
    Pl_ControlVoltage();
    // Pl_Voltage2Digits and the regulator's conversion back are expected to agree within 2 mV.
    EXPECT_NEAR(plpwr.actual, kTarget, 2);
}

TEST_F(SensorPwr, SupplyNeverInToleranceIsCut) {
    struct Case {
        u8 settle_steps; // steps on target before the supply is lost
        int cut_step;    // the failing step that cuts
        u16 lost;        // channel-12 sum after the supply is lost
    };
    const Case cases[] = {
        {0, 11, 0},    // below the converter range
        {0, 11, 4000}, // in range but far from the target
        {5, 6, 0},
        {5, 6, 4000},
    };
    for (const Case& c : cases) {
        plpwr = plpwr_t{};
        Pl_EnableVoltageControl(kTarget);
        Supply(OnTarget());
        for (u8 i = 0; i < c.settle_steps; i++)
            Pl_ControlVoltage();
        // Enabling starts the count at -5, and five on-target steps bring it to 0. The cut then
        // comes on the 11th or the 6th failing step, so both paths cut 11 controller steps after
        // enabling.
        ASSERT_EQ(plpwr.count, c.settle_steps ? 0 : -5);
        Supply(c.lost);
        for (int step = 1; step <= c.cut_step; step++) {
            ASSERT_FALSE(Pl_PowerError()) << c.lost << " step " << step;
            // PORTE bit 0x40 is expected clear on every step before the cut and set once the power
            // error is raised.
            ASSERT_EQ(PORTE & 0x40, 0) << c.lost << " step " << step;
            Pl_ControlVoltage();
        }
        EXPECT_TRUE(Pl_PowerError()) << c.lost;
        EXPECT_NE(PORTE & 0x40, 0) << c.lost;
    }
}

TEST_F(SensorPwr, RegulationStepDeadBandAndLimits) {
    struct Case {
        u16 ocr1b;
        s16 e; // supply above target, mV
        u16 expect;
    };
    // An error of ±1 mV is the dead band. Beyond it, OCR1B moves against the error by its size, up
    // to 30 per step (500 with +100 gives 470). The result is clamped to 20..1000, so 30 - 30
    // gives 20 and 990 + 30 gives 1000. Values already outside that range are clamped even inside
    // the dead band, so 5 gives 20 and 1020 gives 1000.
    const Case cases[] = {
        {500, 1, 500},    {500, -1, 500}, {500, 2, 498},     {500, -2, 502}, {500, 100, 470},
        {500, -100, 530}, {30, 100, 20},  {990, -100, 1000}, {5, 1, 20},     {1020, -1, 1000},
    };
    for (const Case& c : cases) {
        Pl_EnableVoltageControl(kTarget);
        Supply(4000);
        // The first call stores the actual supply for sum 4000, so the next target can be set to
        // give an error of exactly e.
        Pl_ControlVoltage(); // learn the actual supply of that sum
        Pl_SetControlVoltage((s16)(plpwr.actual - c.e));
        OCR1B = c.ocr1b;
        Pl_ControlVoltage();
        EXPECT_EQ((u16)OCR1B, c.expect) << c.ocr1b << " " << c.e;
        EXPECT_FALSE(Pl_PowerError());
    }
}

TEST_F(SensorPl, RefreshReappliesTheInputOnlyInRunAndMeasuringModes) {
    struct Case {
        u8 state;
        u8 mode;
        u8 port_bits;
        u16 setting;
    };
    // Only RUN with CC or power save re-applies the input. CC sets port_bits 0x18 and zero_pwm2
    // (60), and power save sets 0x10 and zero_pwm1 (40).
    const Case cases[] = {
        {SENSOR_WARMUP, PL_MODE_CC, 0, 9},  {SENSOR_RUN, PL_MODE_OFF, 0, 9},
        {SENSOR_RUN, PL_MODE_TC, 0, 9},     {SENSOR_RUN, PL_MODE_SUSPEND, 0, 9},
        {SENSOR_RUN, PL_MODE_CC, 0x18, 60}, {SENSOR_RUN, PL_MODE_POWER_SAVE, 0x10, 40},
    };
    for (const Case& c : cases) {
        sensors[kPl].state = c.state;
        sensors[kPl].adc_offset = -77;
        pl.mode = c.mode;
        pl.port_bits = 0;
        pl.settle = 0;
        pl.bridge_setting = 9;
        // 36 is 9 * 4, so the untouched cases also pass the setting * 4 check on OCR1A.
        OCR1A = 36;
        RefreshPlInputSignal();
        bool applied = c.setting != 9;
        EXPECT_EQ(pl.port_bits, c.port_bits) << int(c.state) << int(c.mode);
        EXPECT_EQ(pl.settle, applied ? 1 : 0) << int(c.state) << int(c.mode);
        EXPECT_EQ(pl.bridge_setting, c.setting) << int(c.state) << int(c.mode);
        EXPECT_EQ((u16)OCR1A, c.setting * 4) << int(c.state) << int(c.mode);
        // An applied refresh also sets settle to 1 and resets the ADC offset to the 200 mV value.
        // Otherwise the offset keeps its -77.
        EXPECT_EQ(sensors[kPl].adc_offset, applied ? Millivolts2Digits(200) : -77);
    }
}

// A steep rise of the bridge signal suspends the bead at once; docking gas and
// a settling switch are allowed twice the slope.
TEST_F(SensorPl, SteepRiseSuspendsUnlessDockedOrSwitching) {
    struct Case {
        u8 state;
        u8 switching;
        bool suspend;
    };
    // Only the measuring state without a switch in progress suspends. Docked, or still switching,
    // the same slope stays within the doubled limit of -1200.
    const Case cases[] = {
        {DEVICE_MEASURING, 0, true},
        {DEVICE_DOCKED, 0, false},
        {DEVICE_MEASURING, 1, false},
    };
    for (const Case& c : cases) {
        pl = pl_t{};
        pl.mode = PL_MODE_CC;
        pl.switching = c.switching;
        device.state = c.state;
        // Channel 10 falls by 100 digits over 1 s: about -1000, beyond the
        // limit of -600 but within twice that.
        pl_sigfilt = pl_sigfilt_t{};
        // A count of 3 gives the filter enough entries to compare the newest sum with the one two
        // places back.
        pl_sigfilt.count = 3;
        pl_sigfilt.sum10[0] = 4000;
        pl_sigfilt.sum10[2] = 4100;
        pl_sigfilt.stamp[0] = 100;
        PlFastDetectGasSlope();
        EXPECT_LT(pl.slope, -600) << int(c.state);
        EXPECT_GT(pl.slope, -1200) << int(c.state);
        EXPECT_EQ(pl.mode, c.suspend ? PL_MODE_SUSPEND : PL_MODE_CC)
            << int(c.state) << " " << int(c.switching);
        EXPECT_EQ(pl.suspended != 0, c.suspend) << int(c.state) << " " << int(c.switching);
    }
}

TEST_F(SensorPl, ConvertPlUnitRejectsOtherGases) {
    // 92 is neither methane nor propane, so the call returns 255 and leaves gas and span as they
    // were.
    sensors[kPl].sgas.ga = 92;
    sensors[kPl].sgas.span_akt = -2000;
    EXPECT_EQ(ConvertPlUnit(kLel, 50), 255);
    EXPECT_TRUE(log.contains("ConvertPlUnit: illegal choice\n"));
    EXPECT_EQ(sensors[kPl].sgas.ga, 92);
    EXPECT_EQ(sensors[kPl].sgas.span_akt, -2000);
}

// Unit menu on the catalytic sensor: the LEL standard and %LEL/Vol% change
// the sensitivity, the measuring range and the alarm set together.
TEST_F(SensorPl, ConvertPlUnitChangesStandardUnitAndAlarmSet) {
    // Vol% is unit code 2 and propane is gas code 81, matching the unit code passed directly in
    // the round-trip test.
    const u8 kVol = 2;
    const u8 kC3h8 = 81;
    struct Sensor {
        u8 ga, ge;
        s16 span_nom, span_akt, mbe_max;
        s8 pot;
    };
    struct Alarms {
        u8 ge;
        s8 pot;
        u8 lel;
        s16 a0, a1, a2, cgas;
    };
    // The two sensor states differ in range and decimal position: 1000 with pot -1 for %LEL, 500
    // with pot -2 for Vol%.
    const Sensor lel_sensor = {kCh4, kLel, -2000, -2000, 1000, -1};
    const Sensor vol_sensor = {kCh4, kVol, -2000, -2000, 500, -2};
    const Alarms lel_alarms = {kLel, -1, 44, 100, 200, 400, 500};
    // In the Vol% alarm set, each threshold is half of its %LEL value, and lel is fixed at 50.
    const Alarms vol_alarms = {kVol, -2, 50, 50, 100, 200, 250};
    struct Case {
        const char* what;
        Sensor before;
        Alarms alarms;
        u8 unit, lel;
        u8 result;
        const char* line;
        Sensor after;
        Alarms alarms_after;
    };
    Alarms lel50 = lel_alarms;
    lel50.lel = 50;
    // span_akt scales with the standard: 2000 * 50 / 44 = 2272.7 gives -2273, and 2000 * 44 / 50
    // gives -1760. Vol% is referred to 5.0, so moving from %LEL 4.4 scales like 4.4-to-5.0, and
    // from 5.0 it does not scale. Both propane spans double whatever the target standard.
    const Case cases[] = {
        {"same standard", lel_sensor, lel_alarms, kLel, 44, 0, "ConvertPlUnit: *nothing*\n",
         lel_sensor, lel_alarms},
        {"4.4 to 5.0",
         lel_sensor,
         lel_alarms,
         kLel,
         50,
         1,
         "ConvertPlUnit: %UEG 4.4 -> 5.0\n",
         {kCh4, kLel, -2000, -2273, 1000, -1},
         lel50},
        {"5.0 to 4.4",
         lel_sensor,
         lel50,
         kLel,
         44,
         1,
         "ConvertPlUnit: %UEG 5.0 -> 4.4\n",
         {kCh4, kLel, -2000, -1760, 1000, -1},
         lel_alarms},
        // Vol% is always referred to 5.0 Vol% methane.
        {"%LEL 4.4 to Vol%",
         lel_sensor,
         lel_alarms,
         kVol,
         44,
         1,
         "ConvertPlUnit: %UEG -> Vol%\n",
         {kCh4, kVol, -2000, -2273, 500, -2},
         vol_alarms},
        {"%LEL 5.0 to Vol%", lel_sensor, lel50, kVol, 50, 1, "ConvertPlUnit: %UEG -> Vol%\n",
         vol_sensor, vol_alarms},
        {"%LEL to ppm refused", lel_sensor, lel_alarms, 1, 44, 0, "ConvertPlUnit: *nothing*\n",
         lel_sensor, lel_alarms},
        {"Vol% to %LEL 4.4",
         vol_sensor,
         vol_alarms,
         kLel,
         44,
         1,
         "ConvertPlUnit: Vol% -> %UEG\n",
         {kCh4, kLel, -2000, -1760, 1000, -1},
         {kLel, -1, 44, 100, 200, 400, 500}},
        {"Vol% to %LEL 5.0", vol_sensor, vol_alarms, kLel, 50, 1, "ConvertPlUnit: Vol% -> %UEG\n",
         lel_sensor, lel50},
        {"Vol% to Vol%", vol_sensor, vol_alarms, kVol, 50, 0, "ConvertPlUnit: *nothing*\n",
         vol_sensor, vol_alarms},
        // Methane gives about half the propane signal: both spans double.
        {"propane to %LEL 5.0",
         {kC3h8, kLel, -1000, -900, 1000, -1},
         lel_alarms,
         kLel,
         50,
         1,
         "ConvertPlUnit: C3H8 -> CH4\n",
         {kCh4, kLel, -2000, -1800, 1000, -1},
         lel50},
        {"propane to %LEL, other standard",
         {kC3h8, kLel, -1000, -900, 1000, -1},
         lel50,
         kLel,
         47,
         1,
         "ConvertPlUnit: C3H8 -> CH4\n",
         {kCh4, kLel, -2000, -1800, 1000, -1},
         lel_alarms},
        {"propane to Vol%",
         {kC3h8, kLel, -1000, -900, 1000, -1},
         lel50,
         kVol,
         50,
         1,
         "ConvertPlUnit: C3H8 -> CH4\n",
         {kCh4, kVol, -2000, -1800, 500, -2},
         vol_alarms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SEN_GAS_STRUCT& g = sensors[kPl].sgas;
        g.ga = c.before.ga;
        g.ge = c.before.ge;
        g.span_nom = c.before.span_nom;
        g.span_akt = c.before.span_akt;
        g.mbe_act = g.mbe_max = c.before.mbe_max;
        g.pot = c.before.pot;
        I2C_GAS_STRUCT& a = i2c_gas[kPl];
        a.ga = kCh4;
        a.ge = c.alarms.ge;
        a.pot = c.alarms.pot;
        a.lel = c.alarms.lel;
        a.a0 = c.alarms.a0;
        a.a1 = c.alarms.a1;
        a.a2 = c.alarms.a2;
        a.cgas = c.alarms.cgas;
        log.text.clear();

        EXPECT_EQ(ConvertPlUnit(c.unit, c.lel), c.result);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
        EXPECT_EQ(g.ga, c.after.ga);
        EXPECT_EQ(g.ge, c.after.ge);
        EXPECT_EQ(g.span_nom, c.after.span_nom);
        EXPECT_EQ(g.span_akt, c.after.span_akt);
        EXPECT_EQ(g.mbe_act, c.after.mbe_max);
        EXPECT_EQ(g.mbe_max, c.after.mbe_max);
        EXPECT_EQ(g.pot, c.after.pot);
        // res_min and band are checked only when the unit changes: 2 and 14 for Vol%, 5 and 25 for
        // %LEL.
        if (c.after.ge != c.before.ge) {
            EXPECT_EQ(g.res_min, c.after.ge == kVol ? 2 : 5);
            EXPECT_EQ(g.band, c.after.ge == kVol ? 14 : 25);
        }
        EXPECT_EQ(a.ge, c.alarms_after.ge);
        EXPECT_EQ(a.pot, c.alarms_after.pot);
        EXPECT_EQ(a.lel, c.alarms_after.lel);
        EXPECT_EQ(a.a0, c.alarms_after.a0);
        EXPECT_EQ(a.a1, c.alarms_after.a1);
        EXPECT_EQ(a.a2, c.alarms_after.a2);
        EXPECT_EQ(a.cgas, c.alarms_after.cgas);
    }
}

// %LEL 4.4 to Vol% and back gives the sensitivity it started with.
TEST_F(SensorPl, ConvertPlUnitThereAndBackKeepsTheSpan) {
    SEN_GAS_STRUCT& g = sensors[kPl].sgas;
    // For -2000 the outward step gives -2273, as in the table above, and 2273 * 44 / 50 = 2000.2
    // comes back to -2000.
    for (s16 span : {-1500, -2000, -5804, -9999}) {
        g.ga = kCh4;
        g.ge = kLel;
        g.span_akt = span;
        // Clearing the alarm set means only ge and lel feed the conversion of the alarms.
        i2c_gas[kPl] = I2C_GAS_STRUCT{};
        i2c_gas[kPl].ge = kLel;
        i2c_gas[kPl].lel = 44;
        ASSERT_EQ(ConvertPlUnit(2, 44), 1);
        ASSERT_EQ(g.ge, 2);
        ASSERT_EQ(ConvertPlUnit(kLel, 44), 1);
        EXPECT_EQ(g.span_akt, span);
        EXPECT_EQ(i2c_gas[kPl].lel, 44);
    }
}

} // namespace
