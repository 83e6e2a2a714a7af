/*
 * Exercises the sensor module through its public calls and shared globals. The Sensor fixture
 * loads two electrochemical sensors with a straight linearisation table and neutral temperature
 * tables, then tests drive ChangeSensorState, HandleSensors, MeasureSensorEC, CalculateReadout and
 * the calibration routines. They check sensors, gas and the captured log. SumFor models the analog
 * front end, and Second feeds one such sum per sensor second, so readings can be traced from
 * millivolts to the dial. Table-driven tests call SetUp again for each row so every row starts
 * from the same image, and globals such as security are put back to 0 by some tests.
 */
#include "LogCapture.h"
#include "adc.h"
#include "alm.h"
#include "cnv.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "main.h"
#include "msr.h"
#include "sensor.h"
#include "srv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sensor indices used as-is in log text: kH2S appears as "Sensor 1".
const u8 kH2S = 1; // EC1, 0...100 ppm
const u8 kO2 = 3;  // EC3, 0...25.0 Vol%

// Two electrochemical sensors with the parameters of the built-in image
// (straight linearisation, neutral temperature tables, no tolerance band),
// measuring at 20 degrees with the monitor showing them.
class Sensor : public testing::Test {
protected:
    // Collects everything the module logs; the warm-up test clears it after calling SetUp again,
    // because earlier rows leave their text behind.
    LogCapture log;

    void SetUp() override {
        // The same 2450 is the reference in SumFor's conversion, so the module's converter maths
        // and the model agree.
        IntSet16(INT_UREF, 2450);
        device.state = DEVICE_MEASURING;
        // Every slot is reset first, so slots other than kH2S and kO2 stay without loaded
        // parameters; CountsAndOxygenIndex relies on that for sensor 2.
        for (u8 s = 0; s < NSENSORS; s++)
            InitSensor(s);
        // H2S reads 0...100 with no decimal shift (pot 0); O2 uses range 250 with pot -1, so its
        // dial shows tenths and 20.9 Vol% reads 209; the last argument 12 gives 60 s of warm-up.
        Ec(kH2S, 92, 1, 100, 0, 21429, 12);
        Ec(kO2, GA_O2, 2, 250, -1, 19345, 6);
        v_channels[14].sum = 4000; // board thermistor inside its range
        tmp.t[0] = 200;
    }

    // Gives sensor s a present, loaded, monitor-shown parameter set; mbe and span each fill two
    // fields of the gas record, so range and nominal and actual span start equal. SignalAdaption
    // runs last because it works from the values set before it; the zero-window test calls it
    // again after changing zero and span.
    static void Ec(u8 s, u8 ga, u8 ge, s16 mbe, s8 pot, s16 span, s8 svz) {
        sensor_t& p = sensors[s];
        p.flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT;
        p.mon_flags = SEN_MON_SHOWN;
        p.sgas = SEN_GAS_STRUCT{ga, ge, 0, mbe, mbe, 1, pot, 0, 0, 0, 0, 119, span, span, 0};
        // 17 points rising by 625 reach 10000 at the end, a straight line, so norm_lin equals
        // norm_temp.
        for (int i = 0; i < 17; i++)
            ec_pl_lin[s][i] = (s16)(625 * i);
        // Adding 0 and multiplying by 10000 at all nine temperature points leaves the norm
        // unchanged.
        for (int i = 0; i < 9; i++) {
            ec_pl_atk[s][i] = 0;
            ec_pl_mtk[s][i] = 10000;
        }
        ram_mk_t* mk = GetMkStruct(s);
        mk->svz = svz;
        // Head type 9 is what HeadQueriesAndSystemNames shows as "EC" plus the index, with MbCount
        // 9 & 7 = 1.
        mk->styp_gase = 9;
        mk->tmin = -20;
        mk->tmax = 50;
        SignalAdaption(s);
    }

    // The analog model's block sum for dial value v: 18 mV (H2S) or 65 mV (O2)
    // per unit above 200 mV, whole mV, 10-bit digits, 32 samples / 4.
    static u16 SumFor(u8 s, double v) {
        // Example: O2 at 20.9 gives 65 × 20.9 + 200 = 1558.5, truncated to 1558 mV by the cast;
        // H2S at 50 ppm gives 1100 mV, about 459 digits, so a sum near 3674.
        double per = s == kO2 ? 65 : 18;
        s16 mv = (s16)(per * v + 200);
        return (u16)(8 * MulDiv(mv, 1023, 2450));
    }

    // One second of the sensor task with a fresh sum on the sensor's channel.
    static void Second(u8 s, u16 sum) {
        // Sensor s measures on channel s + 2; the VCH_NEW_SUM bit marks the sum as fresh, and
        // ReadingChainGivesTheDialValue checks the bit is gone once the task has used it.
        v_channels[s + 2].sum = (u16)(sum | VCH_NEW_SUM);
        // Set before each HandleSensors call to choose the pass; the zero test sets 1 for its
        // half-second pass.
        sensor_timing = 3;
        HandleSensors();
    }

    // Down -> warm-up -> run without waiting.
    static void Run(u8 s) {
        // The first request lands in warm-up and the second ends it at once, as
        // RunFromDownPassesThroughWarmUp shows.
        ChangeSensorState(s, SENSOR_RUN);
        ChangeSensorState(s, SENSOR_RUN);
        // A failed ASSERT here only returns from Run; the calling test carries on.
        ASSERT_EQ(sensors[s].state, SENSOR_RUN);
    }
};

TEST_F(Sensor, RunFromDownPassesThroughWarmUp) {
    ChangeSensorState(kH2S, SENSOR_RUN);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_WARMUP);
    // Warm-up already counts as measuring; tb_count starts at 10, matching the ten steady seconds
    // that end warm-up early.
    EXPECT_TRUE(IsMeasuring(kH2S));
    EXPECT_EQ(gas.warmup[kH2S], 60); // 12 units of 5 s
    EXPECT_EQ(gas.tb_count[kH2S], 10);
    EXPECT_EQ(gas.status[kH2S], ST_WUP);
    EXPECT_EQ(log.text, "New state for Sensor 1: warm-up: 60 seconds\n");
    EXPECT_EQ(NumberOfSensors('W'), 1);

    // A second run request during warm-up skips its remaining time and clears ST_WUP from the
    // status.
    ChangeSensorState(kH2S, SENSOR_RUN);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
    EXPECT_EQ(gas.status[kH2S], 0);

    ChangeSensorState(kH2S, SENSOR_DOWN);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_DOWN);
    EXPECT_FALSE(IsMeasuring(kH2S));
}

TEST_F(Sensor, TransitionsThatAreRefusedOrRedirected) {
    struct Row {
        const char* name;
        u8 from;
        u8 flags; // besides the measuring and defective bits the state implies
        u8 request;
        u8 expect;
    };
    const u8 loaded = SEN_FLAG_PARA_LOADED;
    const u8 present = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT;
    // Reading the rows: zero and cal are entered only from run; a present defective sensor asked
    // to run goes through warm-up while an absent one stays defective; a run request without
    // loaded parameters ends defective.
    const Row rows[] = {
        {"zero from warm-up", SENSOR_WARMUP, present, SENSOR_ZERO, SENSOR_WARMUP},
        {"cal from warm-up", SENSOR_WARMUP, present, SENSOR_CAL, SENSOR_WARMUP},
        {"zero from down", SENSOR_DOWN, present, SENSOR_ZERO, SENSOR_DOWN},
        {"cal from zero", SENSOR_ZERO, present, SENSOR_CAL, SENSOR_ZERO},
        {"zero from run", SENSOR_RUN, present, SENSOR_ZERO, SENSOR_ZERO},
        {"cal from run", SENSOR_RUN, present, SENSOR_CAL, SENSOR_CAL},
        {"warm-up again from run", SENSOR_RUN, present, SENSOR_WARMUP, SENSOR_WARMUP},
        {"defective, absent, to run", SENSOR_DEFECTIVE, loaded, SENSOR_RUN, SENSOR_DEFECTIVE},
        {"defective, present, to run", SENSOR_DEFECTIVE, present, SENSOR_RUN, SENSOR_WARMUP},
        {"defective to down", SENSOR_DEFECTIVE, loaded, SENSOR_DOWN, SENSOR_DOWN},
        {"run to defective", SENSOR_RUN, present, SENSOR_DEFECTIVE, SENSOR_DEFECTIVE},
        {"no parameters, to run", SENSOR_DOWN, SEN_FLAG_PRESENT, SENSOR_RUN, SENSOR_DEFECTIVE},
        {"no parameters, to down", SENSOR_RUN, SEN_FLAG_PRESENT, SENSOR_DOWN, SENSOR_DOWN},
    };
    for (const Row& r : rows) {
        sensor_t& p = sensors[kH2S];
        p.state = r.from;
        p.flags = r.flags;
        // Rows give only the parameter and presence bits, so the bits the starting state implies
        // are added here; warm-up through cal form the measuring range.
        if (r.from >= SENSOR_WARMUP && r.from <= SENSOR_CAL)
            p.flags |= SEN_FLAG_MEASURING;
        if (r.from == SENSOR_DEFECTIVE)
            p.flags |= SEN_FLAG_DEFECTIVE;
        // Cleared each row so a defect code of 1 below can only come from this call.
        p.defect_code = 0;
        p.cal_phase = CAL_WAITING;
        ChangeSensorState(kH2S, r.request);
        EXPECT_EQ(p.state, r.expect) << r.name;
        bool measuring = r.expect >= SENSOR_WARMUP && r.expect <= SENSOR_CAL;
        EXPECT_EQ(IsMeasuring(kH2S), measuring) << r.name;
        // A measuring result must never be marked defective and a defective result must be; down
        // results are not checked, because a defect mark may stay in down.
        if (r.expect == SENSOR_DEFECTIVE || measuring) {
            EXPECT_EQ(IsDefective(kH2S), !measuring) << r.name;
        }
        if (!(r.flags & SEN_FLAG_PARA_LOADED) && r.request != SENSOR_DOWN) {
            EXPECT_EQ(p.defect_code, 1) << r.name;
            EXPECT_TRUE(log.contains("para_loaded=0")) << r.name;
        }
    }
}

// Leaving defective for down keeps the defective flag, so the sensor still counts under 'D', and
// unlike an ordinary entry into down nothing is logged.
TEST_F(Sensor, DefectiveToDownKeepsTheDefectMark) {
    sensors[kH2S].state = SENSOR_DEFECTIVE;
    sensors[kH2S].flags |= SEN_FLAG_DEFECTIVE;
    ChangeSensorState(kH2S, SENSOR_DOWN);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_DOWN);
    EXPECT_TRUE(IsDefective(kH2S));
    EXPECT_EQ(NumberOfSensors('D'), 1);
    EXPECT_EQ(log.text, ""); // not an entry into down
}

TEST_F(Sensor, WarmUpEndsAfterTenSecondsInTheBandOrWhenItsTimeIsUp) {
    struct Row {
        const char* name;
        bool steady;
        int seconds;
    };
    const Row rows[] = {{"steady at zero", true, 10}, {"moving", false, 60}};
    for (const Row& r : rows) {
        // The fixture's SetUp already ran once before the body; calling it again puts sensor 1
        // back to its initial state for each row.
        SetUp();
        log.text.clear();
        ChangeSensorState(kH2S, SENSOR_RUN);
        for (int t = 1; t <= r.seconds; t++) {
            // In the moving row odd seconds read 0 and even seconds 20 ppm, keeping the sensor out
            // of the band so only the 60 s time can end warm-up.
            u16 sum = SumFor(kH2S, r.steady || t % 2 ? 0 : 20);
            Second(kH2S, sum);
            // The state may not change before the last second; the checks after the loop show it
            // changes on exactly that second.
            if (t < r.seconds) {
                ASSERT_EQ(sensors[kH2S].state, SENSOR_WARMUP) << r.name << " at " << t;
            }
        }
        EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN) << r.name;
        EXPECT_EQ(log.contains("Sensor 1: Inside tolerance band, warm-up finished\n"), r.steady)
            << r.name;
        EXPECT_TRUE(log.contains("New state for Sensor 1: run\n")) << r.name;
    }
}

TEST_F(Sensor, ReadingChainGivesTheDialValue) {
    struct Row {
        u8 s;
        double v;
        s16 reading;
    };
    const Row rows[] = {{kH2S, 0, 0},     {kH2S, 1, 1},     {kH2S, 50, 50},
                        {kH2S, 100, 100}, {kO2, 20.9, 209}, {kO2, 18.0, 180}};
    for (const Row& r : rows) {
        // Run is also called for a sensor already in run; its assert shows that repeated run
        // requests leave it in run.
        Run(r.s);
        ClearFilter(r.s);
        // After ClearFilter, three equal sums give the exact dial value.
        for (int t = 0; t < 3; t++)
            Second(r.s, SumFor(r.s, r.v));
        EXPECT_EQ(gas.readout[r.s], r.reading) << (int)r.s << " " << r.v;
        EXPECT_FALSE(HasNewSum(r.s + 2)); // the sum was taken
    }
}

TEST_F(Sensor, ZeroDriftIsRemovedBeforeSpanDrift) {
    // norm_raw 5000 from a converter span of 8000 digits without offset.
    struct Row {
        s16 atk;
        s16 mtk;
        s16 span_nom; // span_akt stays 10000
        s16 norm_temp;
    };
    // The rows fit norm_temp = (norm_raw − atk × span_nom / span_akt) × 10000 / mtk: for atk 500
    // with span_nom 20000 the offset doubles to 1000, so 5000 − 1000 = 4000.
    const Row rows[] = {
        {0, 10000, 10000, 5000},    {500, 10000, 10000, 4500}, {500, 10000, 20000, 4000},
        {0, 12500, 10000, 4000},    {500, 12500, 10000, 3600}, // (5000 - 500) / 1.25
        {-500, 10000, 10000, 5500},
    };
    for (const Row& r : rows) {
        sensor_t& p = sensors[kH2S];
        p.adc_offset = 0;
        p.adc_span = 8000;
        p.sgas.span_nom = r.span_nom;
        p.sgas.span_akt = 10000;
        for (int i = 0; i < 9; i++) {
            ec_pl_atk[kH2S][i] = r.atk;
            ec_pl_mtk[kH2S][i] = r.mtk;
        }
        ClearFilter(kH2S);
        // Channel 3 belongs to kH2S; a sum of 4000 over a span of 8000 with no offset gives 4000 ×
        // 10000 / 8000 = 5000. MeasureSensorEC takes it without the new-sum bit.
        v_channels[3].sum = 4000;
        MeasureSensorEC(kH2S);
        EXPECT_EQ(p.norm_raw, 5000);
        EXPECT_EQ(p.norm_temp, r.norm_temp) << r.atk << " " << r.mtk << " " << r.span_nom;
        EXPECT_EQ(p.norm_lin, r.norm_temp); // straight linearisation
    }
}

TEST_F(Sensor, ToleranceBandAndRoundingShapeTheReading) {
    struct Row {
        const char* name;
        u8 s;
        s8 band;
        s8 res_min;
        u8 level; // service access level
        s16 raw;  // reading before the band
        s16 shown;
    };
    // The rows fit this rule: a reading within band of its target (0, or 209 for oxygen) snaps to
    // it, and a distance d up to twice the band becomes 2 × (d − band). H2S 3 is 1 past band 2 and
    // shows 2; O2 200 is 9 below, 4 past band 5, and shows 209 − 8 = 201. At level 42 no band is
    // applied, and res_min rounds to the nearest step.
    const Row rows[] = {
        {"inside the band", kH2S, 2, 1, 0, 1, 0},
        {"upper catch-up band", kH2S, 2, 1, 0, 3, 2},
        {"beyond the bands", kH2S, 2, 1, 0, 5, 5},
        {"oxygen near 20.9", kO2, 5, 1, 0, 207, 209},
        {"oxygen lower catch-up band", kO2, 5, 1, 0, 200, 201},
        {"oxygen well below", kO2, 5, 1, 0, 180, 180},
        {"no band at service level 42", kO2, 5, 1, 42, 207, 207},
        {"rounded down to the step", kH2S, 0, 5, 0, 12, 10},
        {"rounded up to the step", kH2S, 0, 5, 0, 13, 15},
    };
    for (const Row& r : rows) {
        sensor_t& p = sensors[r.s];
        p.sgas.band = r.band;
        p.sgas.res_min = r.res_min;
        security = r.level;
        // Reading = norm x range / 10000.
        p.norm_lin = (s16)(r.raw * 10000 / p.sgas.mbe_max);
        CalculateReadout(r.s);
        EXPECT_EQ(gas.readout[r.s], r.shown) << r.name;
    }
    security = 0;
}

TEST_F(Sensor, ToleranceBandIsOffWithTheOptionOrDuringAServiceVisit) {
    // The option bit 0x20 and an active service visit each turn the band off; the option is
    // cleared before the service check so only one applies at a time.
    sensors[kH2S].sgas.band = 2;
    sensors[kH2S].norm_lin = 100; // reading 1
    CalculateReadout(kH2S);
    EXPECT_EQ(gas.readout[kH2S], 0);
    i2c_int[INT_OPTIONS] = 0x20;
    CalculateReadout(kH2S);
    EXPECT_EQ(gas.readout[kH2S], 1);
    i2c_int[INT_OPTIONS] = 0;
    srv.service_active = 1;
    CalculateReadout(kH2S);
    EXPECT_EQ(gas.readout[kH2S], 1);
}

// The hold is loaded with 4 by the last reading that was not negative and
// counts down once a second from that reading on: the fourth second after it
// shows the negative value.
TEST_F(Sensor, NegativeReadingIsShownAsZeroForFourSeconds) {
    struct Row {
        u8 level;
        int zeros;
    };
    // At level 42 there is no hold, so every negative second shows -3.
    for (const Row& r : {Row{0, 3}, Row{42, 0}}) {
        SetUp();
        security = r.level;
        Run(kH2S);
        for (int t = 0; t < 2; t++)
            Second(kH2S, SumFor(kH2S, 0));
        ASSERT_EQ(gas.readout[kH2S], 0);
        // -3 ppm: 146 mV, 61 digits.
        ClearFilter(kH2S);
        for (int t = 1; t <= 6; t++) {
            Second(kH2S, SumFor(kH2S, -3));
            EXPECT_EQ(gas.readout[kH2S], t <= r.zeros ? 0 : -3)
                << "level " << (int)r.level << " second " << t;
        }
        // Back above zero and negative again: the hold starts anew.
        ClearFilter(kH2S);
        // One non-negative second reloads the hold, so the next negative second shows 0 again at
        // level 0.
        Second(kH2S, SumFor(kH2S, 0));
        ClearFilter(kH2S);
        Second(kH2S, SumFor(kH2S, -3));
        EXPECT_EQ(gas.readout[kH2S], r.zeros ? 0 : -3);
    }
    security = 0;
}

TEST_F(Sensor, PeakFollowsTheReadingOrHoldsItsExtreme) {
    struct Row {
        const char* name;
        u8 s;
        u8 hold;
        bool reset;
        bool shown;
        s16 before;
        s16 reading;
        s16 peak;
    };
    // peak_hold 0 makes the peak follow the reading; 1 keeps the maximum for a toxic sensor and
    // the minimum for oxygen; a reset bit makes the peak take the reading; a sensor off the
    // monitor leaves its peak untouched.
    const Row rows[] = {
        {"no peak hold", kH2S, 0, false, true, 30, 10, 10},
        {"toxic keeps its maximum", kH2S, 1, false, true, 30, 10, 30},
        {"toxic rises", kH2S, 1, false, true, 30, 40, 40},
        {"oxygen keeps its minimum", kO2, 1, false, true, 190, 209, 190},
        {"oxygen falls", kO2, 1, false, true, 190, 180, 180},
        {"reset request", kH2S, 1, true, true, 30, 10, 10},
        {"not on the monitor", kH2S, 0, false, false, 30, 10, 30},
    };
    for (const Row& r : rows) {
        sensor_t& p = sensors[r.s];
        p.flags |= SEN_FLAG_MEASURING;
        p.mon_flags = r.shown ? SEN_MON_SHOWN : 0;
        peak_hold = r.hold;
        // All bits are set, but only bit s is checked, and only for shown sensors, where the bit
        // must be cleared.
        peak_reset_flags = r.reset ? 0xFF : 0;
        gas.peak[r.s] = r.before;
        p.norm_lin = (s16)(r.reading * 10000 / p.sgas.mbe_max);
        CalculateReadout(r.s);
        EXPECT_EQ(gas.readout[r.s], r.reading) << r.name;
        EXPECT_EQ(gas.peak[r.s], r.peak) << r.name;
        if (r.shown) {
            EXPECT_EQ(peak_reset_flags & (1 << r.s), 0) << r.name;
        }
    }
}

// A sensor in zero or cal, ready to evaluate its value.
class Calibration : public Sensor {
protected:
    // Enters zero or cal from run with a clear status, then jumps cal_step to evaluate so tests
    // can call ZeroEC or CalECPL directly instead of waiting through the earlier steps.
    void Start(u8 state) {
        Run(kH2S);
        gas.status[kH2S] = 0;
        ChangeSensorState(kH2S, state);
        ASSERT_EQ(sensors[kH2S].state, state);
        sensors[kH2S].cal_step = CAL_STEP_EVALUATE;
    }
    // security is global, so service levels set in a test would otherwise reach later tests.
    void TearDown() override { security = 0; }
};

TEST_F(Calibration, ZeroWindowDependsOnTheServiceLevel) {
    struct Row {
        u8 level;
        s16 norm;
        s8 fail; // 0 accepted
    };
    // The window by level: 770 at levels 0 and 10, 1000 at 11, 1500 at 12, 2000 at 20 and 29, 5000
    // at 30, and 19 accepts -5000; above the window CheckZeroLimit returns 2, below it -2.
    const Row rows[] = {
        {0, 770, 0},     {0, 771, 2},   {0, -770, 0},  {0, -771, -2},
        {10, 771, 2},    {11, 1000, 0}, {11, 1001, 2}, {11, -1000, 0},
        {11, -1001, -2}, {12, 1500, 0}, {12, 1501, 2}, {19, -5000, 0},
        {20, 2000, 0},   {29, 2001, 2}, {30, 5000, 0}, {30, -5000, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        // Offset 600 mV, span 840 mV: every accepted zero still fits the converter.
        sensors[kH2S].sgas.zero_akt = 4881;
        sensors[kH2S].sgas.span_nom = sensors[kH2S].sgas.span_akt = 10000;
        SignalAdaption(kH2S);
        security = r.level;
        Start(SENSOR_ZERO);
        gas.norm[kH2S] = r.norm;
        EXPECT_EQ(CheckZeroLimit(kH2S), r.fail) << (int)r.level << " " << r.norm;
        s16 zero = sensors[kH2S].sgas.zero_akt;
        ZeroEC(kH2S);
        const sensor_t& p = sensors[kH2S];
        // A refused zero returns to run, keeps zero_akt and sets bit 0 of the fail bits; an
        // accepted one adds the norm to zero_akt, empties the filter and moves on to settling.
        if (r.fail) {
            EXPECT_EQ(p.state, SENSOR_RUN) << (int)r.level << " " << r.norm;
            EXPECT_EQ(p.cal_fail, r.fail);
            EXPECT_EQ(p.cal_phase, CAL_FAILED);
            EXPECT_EQ(p.sgas.zero_akt, zero);
            EXPECT_EQ(p.cal_fail_bits & 0x01, 0x01);
        } else {
            EXPECT_EQ(p.state, SENSOR_ZERO) << (int)r.level << " " << r.norm;
            EXPECT_EQ(p.cal_step, CAL_STEP_SETTLE);
            EXPECT_EQ(p.sgas.zero_akt, zero + r.norm); // linear table, span 10000
            EXPECT_EQ(flt.n[kH2S], 0);
        }
    }
}

TEST_F(Calibration, ZeroIsRefusedWhileACalibrationRelevantErrorIsPresent) {
    for (u8 level : {0, 52}) {
        SetUp();
        security = level;
        Start(SENSOR_ZERO);
        gas.norm[kH2S] = 100;
        // Below level 52 these bits refuse the zero with code 124; at 52 the zero goes ahead and
        // the alarm bits are cleared.
        gas.status[kH2S] = ST_TEMP | ST_AL1 | ST_AL2;
        ZeroEC(kH2S);
        if (level < 52) {
            EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
            EXPECT_EQ(sensors[kH2S].cal_fail, (s8)124);
        } else {
            EXPECT_EQ(sensors[kH2S].cal_step, CAL_STEP_SETTLE);
            EXPECT_EQ(gas.status[kH2S], ST_TEMP); // the alarms start afresh
        }
    }
}

TEST_F(Calibration, ZeroInGasAtZeroMovesTheOffsetAndBooksTheDate) {
    // The sensor reads 2 ppm in zero gas: its offset is 2 % of its span too low.
    Run(kH2S);
    for (int t = 0; t < 3; t++)
        Second(kH2S, SumFor(kH2S, 2));
    ASSERT_EQ(gas.readout[kH2S], 2);
    s16 zero = sensors[kH2S].sgas.zero_akt;
    // Day 16000 plus 100 s, so zero_day comes out as 16000.
    SetSeconds(86400u * 16000 + 100);
    ChangeSensorState(kH2S, SENSOR_ZERO);
    // Entering zero saves the current zero_akt in cal_backup.
    EXPECT_EQ(sensors[kH2S].cal_backup, zero);
    int t = 0;
    // Each round gives a full-second pass and then a half-second pass, for at most 60 rounds,
    // until the sensor leaves zero.
    for (; t < 60 && sensors[kH2S].state == SENSOR_ZERO; t++) {
        Second(kH2S, SumFor(kH2S, 2));
        sensor_timing = 1; // the half second
        HandleSensors();
    }
    const sensor_t& p = sensors[kH2S];
    ASSERT_EQ(p.state, SENSOR_RUN);
    EXPECT_GE(t, 10); // at least the minimum wait
    EXPECT_EQ(p.cal_phase, CAL_SUCCEEDED);
    EXPECT_EQ(p.zero_before, 2);
    EXPECT_EQ(p.zero_after, 0);
    // 2 % of span_akt.
    EXPECT_NEAR(p.sgas.zero_akt - zero, 21429 / 50, 25);
    EXPECT_EQ(p.zero_day, 16000);
    EXPECT_EQ(p.cal_fail_bits & 0x01, 0);
    EXPECT_EQ(p.cal_tagged & 0x01, 0x01);
    EXPECT_EQ(srv_changes[kH2S] & 0x01, 0x01);
    EXPECT_TRUE(log.contains("Sensor 1: Zero phase: Do zero\n"));
    EXPECT_TRUE(log.contains("Sensor 1: Zero phase: Finish\n"));
    EXPECT_TRUE(log.contains("UpdateCalDate: tagging zero success for sensor 1\n"));
    Second(kH2S, SumFor(kH2S, 2));
    // The same 2 ppm input now reads 0, so the offset was moved.
    EXPECT_EQ(gas.readout[kH2S], 0);
}

TEST_F(Calibration, AbortedWhileWaitingBooksNothing) {
    Start(SENSOR_ZERO);
    sensors[kH2S].cal_step = CAL_STEP_WAIT;
    sensors[kH2S].sgas.zero_akt = 500; // what a finished zero would have left
    // A run request while waiting ends in CAL_ABORTED with no date tag, and the abort does not
    // change zero_akt.
    ChangeSensorState(kH2S, SENSOR_RUN);
    EXPECT_EQ(sensors[kH2S].cal_phase, CAL_ABORTED);
    EXPECT_EQ(sensors[kH2S].cal_tagged, 0);
    EXPECT_EQ(sensors[kH2S].sgas.zero_akt, 500);
}

TEST_F(Calibration, SpanFailureCodes) {
    // Span gas 50 ppm: the expected norm is 5000.
    struct Row {
        const char* name;
        u8 level;
        s16 norm;
        s16 reading;
        u16 status;
        s8 fail; // 0 accepted
    };
    // Sensitivity is norm over the expected 5000: 1000 is 20 % and gives -1, 7500 is 150 % and
    // gives 1; a weak signal of 500 is refused below level 32 and accepted from it; ST_ADH refuses
    // with 124 except at level 52.
    const Row rows[] = {
        {"signal too weak", 52, 329, 3, 0, -2},
        {"weak signal below level 32", 31, 500, 5, 0, -2},
        {"weak signal trusted from level 32", 32, 500, 5, 0, 0},
        {"reading outside 50 +- 12", 0, 6300, 63, 0, -2},
        {"reading at 50 - 12", 0, 3800, 38, 0, 0},
        {"sensitivity below 30 %", 12, 1000, 10, 0, -1},
        {"sensitivity above 140 %", 12, 7500, 75, 0, 1},
        {"error present", 0, 5500, 55, ST_ADH, 124},
        {"error ignored at level 52", 52, 5500, 55, ST_ADH, 0},
        {"good", 0, 5500, 55, 0, 0},
    };
    for (const Row& r : rows) {
        SetUp();
        security = r.level;
        sensors[kH2S].cal_gas = 50;
        Start(SENSOR_CAL);
        gas.norm[kH2S] = r.norm;
        gas.readout[kH2S] = r.reading;
        gas.status[kH2S] = r.status;
        CalECPL(kH2S);
        const sensor_t& p = sensors[kH2S];
        // cal_before records the reading in every row, failed or not.
        EXPECT_EQ(p.cal_before, r.reading) << r.name;
        if (r.fail) {
            EXPECT_EQ(p.state, SENSOR_RUN) << r.name;
            EXPECT_EQ(p.cal_fail, r.fail) << r.name;
            EXPECT_EQ(p.sgas.span_akt, 21429) << r.name;
            EXPECT_EQ(p.cal_fail_bits & 0x02, 0x02) << r.name;
        } else {
            EXPECT_EQ(p.state, SENSOR_CAL) << r.name;
            EXPECT_EQ(p.cal_step, CAL_STEP_SETTLE) << r.name;
            // The span scales by norm over the expected norm: 5500 gives 21429 × 5500 / 5000,
            // about 23572.
            EXPECT_EQ(p.sgas.span_akt, MulDiv(21429, r.norm, 5000)) << r.name;
        }
    }
}

TEST_F(Calibration, SuccessfulSpanEndsInRunAfterSettling) {
    Start(SENSOR_CAL);
    sensors[kH2S].cal_gas = 50;
    gas.norm[kH2S] = 5500;
    gas.readout[kH2S] = 55;
    CalECPL(kH2S);
    ASSERT_EQ(sensors[kH2S].cal_step, CAL_STEP_SETTLE);
    // The settling timer starts at 4; while it runs CalECPL leaves the sensor in cal, so the test
    // zeroes it to skip the wait.
    EXPECT_EQ(sensors[kH2S].cal_timer_min, 4);
    CalECPL(kH2S);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_CAL); // still settling
    sensors[kH2S].cal_timer_min = 0;
    gas.readout[kH2S] = 50;
    CalECPL(kH2S);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
    EXPECT_EQ(sensors[kH2S].cal_phase, CAL_SUCCEEDED);
    // The reading at the end of settling, 50, is recorded as cal_after.
    EXPECT_EQ(sensors[kH2S].cal_after, 50);
    EXPECT_EQ(sensors[kH2S].cal_tagged & 0x02, 0x02);
    EXPECT_EQ(sensors[kH2S].cal_fail_bits & 0x02, 0);
    EXPECT_TRUE(log.contains("UpdateCalDate: tagging cal success for sensor 1\n"));
}

TEST_F(Sensor, CalibrationGasLimits) {
    // H2S 0...100: zero gas 0...5, span gas 10...105.
    struct Row {
        bool span;
        s16 x;
        s16 limited;
        s8 within;
    };
    const Row rows[] = {
        {false, -1, 0, -1}, {false, 0, 0, 0},  {false, 5, 5, 0},    {false, 6, 5, 1},
        {true, 9, 10, -1},  {true, 10, 10, 0}, {true, 105, 105, 0}, {true, 106, 105, 1},
    };
    // The limit functions clamp into the window; the within functions return -1 below, 0 inside
    // and 1 above.
    for (const Row& r : rows) {
        if (r.span) {
            EXPECT_EQ(SensorLimitCalgas(kH2S, r.x), r.limited) << r.x;
            EXPECT_EQ(SensorIsCalgasWithinLimits(kH2S, r.x), r.within) << r.x;
        } else {
            EXPECT_EQ(SensorLimitNullgas(kH2S, r.x), r.limited) << r.x;
            EXPECT_EQ(SensorIsNullgasWithinLimits(kH2S, r.x), r.within) << r.x;
        }
    }
}

TEST_F(Sensor, CountsAndOxygenIndex) {
    // With no oxygen sensor measuring the index is NSENSORS, which is outside the sensor array.
    EXPECT_EQ(GetO2Idx(), NSENSORS); // not measuring yet
    Run(kH2S);
    Run(kO2);
    ChangeSensorState(2, SENSOR_DEFECTIVE); // no parameters either way
    i2c_int[INT_AUTOCAL_AIR] = 1 << kO2;
    i2c_int[INT_AUTOCAL_GAS] = (1 << kH2S) | (1 << kO2);
    EXPECT_EQ(GetO2Idx(), kO2);
    EXPECT_EQ(NumberOfSensors('M'), 2);
    EXPECT_EQ(NumberOfSensors('D'), 3);
    // 'E' counts only sensors shown on the monitor, so marking sensor 2 shown raises it to 1.
    EXPECT_EQ(NumberOfSensors('E'), 0); // not shown on the monitor
    sensors[2].mon_flags = SEN_MON_SHOWN;
    EXPECT_EQ(NumberOfSensors('E'), 1);
    EXPECT_EQ(NumberOfSensors('W'), 0);
    // 'A' and 'G' equal the bits set in the autocal air and gas masks here; an unknown letter
    // counts 0.
    EXPECT_EQ(NumberOfSensors('A'), 1);
    EXPECT_EQ(NumberOfSensors('G'), 2);
    EXPECT_EQ(NumberOfSensors('S'), 1);
    EXPECT_EQ(NumberOfSensors('x'), 0);
}

TEST_F(Sensor, HeadQueriesAndSystemNames) {
    struct Row {
        u8 s;
        u8 styp;
        bool brackets;
        const char* name;
        bool pid;
    };
    const Row rows[] = {
        {1, 9, false, "EC1", false},
        {2, 9, true, "(EC2)", false},
        {2, 201, false, "PID", true},
        {3, 203, true, "(PID)", true},
    };
    // Brackets wrap the name; MbCount is the head type's low three bits.
    for (const Row& r : rows) {
        GetMkStruct(r.s)->styp_gase = r.styp;
        EXPECT_STREQ(SensorSystem(r.s, r.brackets), r.name);
        EXPECT_EQ(IsPID(r.s), r.pid);
        EXPECT_EQ(MbCount(r.s), r.styp & 7);
    }
    EXPECT_STREQ(SensorSystem(7, false), "??");
    // Sensor 0's head type decides IsCosh for sensor 1 too, but not for sensor 4, and IsDualtox
    // for sensor 0 but not sensor 2.
    GetMkStruct(0)->styp_gase = 34;
    EXPECT_TRUE(IsCosh(1));
    EXPECT_FALSE(IsCosh(4));
    GetMkStruct(0)->styp_gase = 26;
    EXPECT_TRUE(IsDualtox(0));
    EXPECT_FALSE(IsDualtox(2));
}

} // namespace
