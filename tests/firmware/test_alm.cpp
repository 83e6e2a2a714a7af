/*
 * Tests alarm evaluation for an H2S sensor and an oxygen sensor: threshold levels, latching and
 * acknowledgement, STEL and TWA averaging, the signal status bits, and the texts and display lines
 * made from gas.status. The fixture loads both sensors as running, with their parameters,
 * thresholds, temperature limits and a healthy converter reading. The Check helper feeds one
 * reading through GAS_ALM_Check as a new second and returns the status word. The other tests
 * change one global at a time and read back status bits, numbers, strings or display bytes.
 */
#include "DisplayProbe.h"
#include "LogCapture.h"
#include "adc.h"
#include "alm.h"
#include "cnv.h"
#include "dsp.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "main.h"
#include "msr.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const u8 kH2S = 1; // alarms 5 and 10 ppm, STEL 10, TWA 5
const u8 kO2 = 3;  // alarms 19.0 and 17.0 (falling), 23.0 (rising)

// The built-in image's H2S and oxygen sensors and alarm sets, running.
class Alarm : public testing::Test {
protected:
    LogCapture log;

    void SetUp() override {
        sprache = 1; // English texts
        device.state = DEVICE_MEASURING;
        // Range end 100 with no decimals; the threshold set follows the comment on kH2S.
        Sensor(kH2S, 92, 1, 100, 0, I2C_GAS_STRUCT{92, 1, 0, 0, 5, 10, 0, 10, 5, 25, 0});
        // Range end 250 with one decimal (pot -1), which Range2Text shows as 0.0...25.0 Vol%.
        Sensor(kO2, GA_O2, 2, 250, -1, I2C_GAS_STRUCT{89, 2, -1, 0, 190, 170, 230, 0, 0, 209, 0});
        // 4000 digits on channel 14 keep the thermistor check quiet. 8180 digits is treated as an
        // open thermistor.
        v_channels[14].sum = 4000;
        // 20.0 °C, inside the -20 to 50 °C limits set in Sensor.
        tmp.t[0] = 200;
    }

    static void Sensor(u8 s, u8 ga, u8 ge, s16 mbe, s8 pot, const I2C_GAS_STRUCT& set) {
        InitSensor(s);
        sensor_t& p = sensors[s];
        // The flags, shown monitor flag and running state make the sensor one that GAS_ALM_Check
        // evaluates and that keeps minimum and maximum.
        p.flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_MEASURING;
        p.mon_flags = SEN_MON_SHOWN;
        p.state = SENSOR_RUN;
        p.adc_span = 6018;
        p.sgas = SEN_GAS_STRUCT{ga, ge, 0, mbe, mbe, 1, pot, 0, 0, 0, 0, 119, 21429, 21429, 0};
        ram_mk_t* mk = GetMkStruct(s);
        mk->styp_gase = 9;
        mk->tmin = -20;
        mk->tmax = 50;
        i2c_gas[s] = set;
        gas.status[s] = 0;
        gas.digits[s] = 4000;
    }

    // One alarm check in a new second, with the reading given.
    static u16 Check(u8 s, s16 reading, u8 acknowledge = 0) {
        // Resetting the timing marker makes this call count as a new second for the STEL and TWA
        // sums. A repeat call without it adds nothing.
        calc_stel_twa_timimg = 0;
        gas.readout[s] = reading;
        gas.peak[s] = reading;
        GAS_ALM_Check(s, acknowledge);
        return gas.status[s];
    }
};

TEST_F(Alarm, LevelsAtAndAroundTheirThresholds) {
    struct Row {
        u8 s;
        s16 reading;
        u16 alarms;
    };
    const Row rows[] = {
        {kH2S, 4, 0},
        {kH2S, 5, ST_AL1},
        {kH2S, 10, ST_AL1 | ST_AL2},
        {kH2S, 100, ST_AL1 | ST_AL2}, // a toxic gas has no level 3
        {kO2, 209, 0},
        {kO2, 191, 0},
        {kO2, 190, ST_AL1},
        {kO2, 170, ST_AL1 | ST_AL2},
        {kO2, 229, 0},
        {kO2, 230, ST_AL3}, // enrichment
    };
    for (const Row& r : rows) {
        // Each row starts from a clear status and acknowledges. This way no latched level from the
        // row before carries over.
        gas.status[r.s] = 0;
        EXPECT_EQ(Check(r.s, r.reading, 1) & ST_ALARMS, r.alarms)
            << (int)r.s << " at " << r.reading;
    }
}

TEST_F(Alarm, ThresholdAtTheRangeStartSwitchesItsLevelOff) {
    i2c_gas[kO2].a0 = 0;
    i2c_gas[kO2].a2 = 0;
    // With a0 at the range start, level 1 stays off even at reading 0, leaving only level 2. With
    // a2 at 0, level 3 stays off at full scale.
    EXPECT_EQ(Check(kO2, 0) & ST_ALARMS, ST_AL2);
    EXPECT_EQ(Check(kO2, 250, 1) & ST_ALARMS, 0);
}

TEST_F(Alarm, LevelOneFollowsTheGasLevelTwoLatches) {
    struct Row {
        const char* name;
        bool non_latching;
        u16 after_gas; // status once the gas is gone
    };
    const Row rows[] = {
        {"latching", false, ST_AL2},
        {"non-latching option", true, 0},
    };
    for (const Row& r : rows) {
        // Option bit 0x10 selects non-latching alarms.
        i2c_int[INT_DEVICE_OPTIONS] = r.non_latching ? 0x10 : 0;
        gas.status[kH2S] = 0;
        EXPECT_EQ(Check(kH2S, 20) & ST_ALARMS, ST_AL1 | ST_AL2) << r.name;
        // Latching: level 1 drops with the gas but level 2 stays until a check with acknowledge
        // set.
        EXPECT_EQ(Check(kH2S, 0) & ST_ALARMS, r.after_gas) << r.name;
        EXPECT_EQ(Check(kH2S, 0) & ST_ALARMS, r.after_gas) << r.name;
        EXPECT_EQ(Check(kH2S, 0, 1) & ST_ALARMS, 0) << r.name;
    }
}

TEST_F(Alarm, PeakHoldJudgesThePeak) {
    // With peak hold, the peak of 12 is judged instead of the readout of 0.
    peak_hold = 1;
    gas.readout[kH2S] = 0;
    gas.peak[kH2S] = 12;
    GAS_ALM_Check(kH2S, 1);
    EXPECT_EQ(gas.status[kH2S] & ST_ALARMS, ST_AL1 | ST_AL2);
}

TEST_F(Alarm, OnlyARunningSensorIsChecked) {
    struct Row {
        u8 state;
        u16 status;
    };
    const Row rows[] = {{SENSOR_WARMUP, ST_WUP},
                        {SENSOR_DOWN, 0},
                        {SENSOR_DEFECTIVE, 0},
                        {SENSOR_ZERO, 0},
                        {SENSOR_CAL, 0}};
    for (const Row& r : rows) {
        sensors[kH2S].state = r.state;
        // The preset alarm and converter bits show that a non-running sensor has its status
        // rebuilt. Warm-up reports only ST_WUP, and every other state reports nothing.
        gas.status[kH2S] = ST_AL1 | ST_AL2 | ST_ADH;
        EXPECT_EQ(Check(kH2S, 50), r.status) << (int)r.state;
    }
}

TEST_F(Alarm, ConstantReadingForFifteenMinutesGivesItsStel) {
    for (int t = 0; t < 900; t++) {
        Check(kH2S, 12);
        // A second check in the same second adds nothing.
        GAS_ALM_Check(kH2S, 0);
    }
    // 900 seconds at 12 ppm fill the whole window, so the average equals the reading.
    EXPECT_EQ(gas.stel[kH2S], 12);
    EXPECT_NE(gas.status[kH2S] & ST_STEL, 0);
    // 12 ppm for 15 minutes is 12 x 900 / 28800 of an 8-hour day.
    EXPECT_EQ(gas.twa[kH2S], 0);
    EXPECT_EQ(gas.status[kH2S] & ST_TWA, 0);
}

TEST_F(Alarm, StelIsTheAverageOfTheLastFifteenMinutes) {
    struct Step {
        const char* name;
        int seconds;
        s16 x;
        u16 stel;
    };
    // Each step continues the one before.
    const Step steps[] = {
        {"one minute after no exposure", 60, 30, 2}, // 30 / 15
        {"fourteen more minutes", 840, 30, 30},
        {"half a minute clean: the oldest fades", 30, 0, 29}, // (900 - 30) x 30 / 900
        {"the rest of the minute", 30, 0, 28},
        {"negative readings count as zero", 60, -50, 26},
        {"a clean quarter hour", 780, 0, 0},
    };
    // The window is cleared first so the steps start from no exposure.
    ClearSTEL(kH2S);
    u16 stel = 0;
    for (const Step& st : steps) {
        for (int t = 0; t < st.seconds; t++)
            stel = CalculateSTEL(kH2S, st.x);
        EXPECT_EQ(stel, st.stel) << st.name;
    }
}

TEST_F(Alarm, TwaIsTheExposureOverEightHours) {
    ClearTWA(kH2S);
    u16 twa = 0;
    for (int t = 0; t < 28800; t++)
        twa = CalculateTWA(kH2S, 5);
    EXPECT_EQ(twa, 5);
    // The sum is not windowed. It holds 5 × 28800, then the positive halves add 10 × 14400, and
    // (144000 + 144000) / 28800 = 10.
    for (int t = 0; t < 28800; t++)
        twa = CalculateTWA(kH2S, t % 2 ? 10 : -10);
    EXPECT_EQ(twa, 10); // keeps rising; negatives add nothing
    // The sum stops short of overflowing, and the value of the day is capped.
    twasum[kH2S] = 0xFFFEFFFFu;
    CalculateTWA(kH2S, 1);
    EXPECT_EQ(twasum[kH2S], 0xFFFF0000u);
    EXPECT_EQ(CalculateTWA(kH2S, 30000), 32767);
    EXPECT_EQ(twasum[kH2S], 0xFFFF0000u);
}

TEST_F(Alarm, SignalStatusBits) {
    struct Row {
        const char* name;
        s16 digits;
        s16 span;
        s16 norm;
        s16 readout;
        s8 pot;
        // Row examples: 8172 digits is over the top bound and gives ST_ADH. 19 digits is under the
        // bottom bound and gives ST_ADL, unless a negative span swaps the two. A norm below -300
        // gives ST_MBB, and a norm over 10000 gives ST_MBE. A readout of five digits counts as
        // over range only without decimals. 51.0 °C exceeds the 50 °C limit, and -21.0 °C is below
        // -20 °C.
        s16 temp; // 0.1 degrees Celsius
        u16 temp_channel;
        u16 status;
    };
    const Row rows[] = {
        {"all well", 4000, 6018, 5000, 50, 0, 200, 4000, 0},
        {"converter low", 19, 6018, 0, 0, 0, 200, 4000, ST_ADL},
        {"converter high", 8172, 6018, 5000, 50, 0, 200, 4000, ST_ADH},
        {"just inside", 20, 6018, 0, 0, 0, 200, 4000, 0},
        {"negative span swaps the ends", 19, -6018, 0, 0, 0, 200, 4000, ST_ADH},
        {"below the range", 4000, 6018, -1001, -10, 0, 200, 4000, ST_MBB},
        {"slightly negative", 4000, 6018, -300, -3, 0, 200, 4000, 0},
        {"negative beyond the band", 4000, 6018, -301, -3, 0, 200, 4000, ST_MBB},
        {"above the range", 4000, 6018, 11001, 110, 0, 200, 4000, ST_MBE},
        {"five digits", 4000, 6018, 5000, 10000, 0, 200, 4000, ST_MBE},
        {"with decimals", 4000, 6018, 5000, 10000, -1, 200, 4000, 0},
        {"with decimals, over", 4000, 6018, 5000, 32001, -1, 200, 4000, ST_MBE},
        {"too warm", 4000, 6018, 5000, 50, 0, 510, 4000, ST_TEMP},
        {"warm but inside", 4000, 6018, 5000, 50, 0, 509, 4000, 0},
        {"too cold", 4000, 6018, 5000, 50, 0, -210, 4000, ST_TEMP},
        {"thermistor open", 4000, 6018, 5000, 50, 0, 200, 8180, ST_TEMP},
    };
    for (const Row& r : rows) {
        sensor_t& p = sensors[kH2S];
        p.adc_span = r.span;
        p.sgas.pot = r.pot;
        gas.digits[kH2S] = r.digits;
        gas.norm[kH2S] = r.norm;
        gas.readout[kH2S] = r.readout;
        tmp.t[0] = r.temp;
        v_channels[14].sum = r.temp_channel;
        // Alarms and STEL/TWA survive; the signal bits are found anew.
        gas.status[kH2S] = ST_AL1 | ST_AL2 | ST_STEL | ST_ADH | ST_MBE | ST_TEMP | ST_WUP;
        CheckMBTempPower(kH2S);
        EXPECT_EQ(gas.status[kH2S], ST_AL1 | ST_AL2 | ST_STEL | r.status) << r.name;
    }
}

TEST_F(Alarm, NegativeReadingsAgainstTheToleranceBand) {
    // With band 2, readouts down to -6 (three bands) pass and -7 raises ST_MBB, even though the
    // norm of -700 alone would.
    sensors[kH2S].sgas.band = 2;
    gas.norm[kH2S] = -700;
    gas.readout[kH2S] = -6;
    CheckMBTempPower(kH2S);
    EXPECT_EQ(gas.status[kH2S], 0); // within three bands
    gas.readout[kH2S] = -7;
    CheckMBTempPower(kH2S);
    EXPECT_EQ(gas.status[kH2S], ST_MBB);
    // With a nonzero security value the band is ignored. The norm of -700 then lies beyond the
    // -300 limit seen in SignalStatusBits.
    security = 42; // no band: the norm decides
    gas.readout[kH2S] = -6;
    CheckMBTempPower(kH2S);
    EXPECT_EQ(gas.status[kH2S], ST_MBB);
    security = 0;
}

TEST_F(Alarm, WarmUpIsReportedAlongTheSignalBits) {
    sensors[kH2S].state = SENSOR_WARMUP;
    // 8180 digits is over the top bound, so ST_ADH is set alongside the warm-up bit.
    gas.digits[kH2S] = 8180;
    CheckMBTempPower(kH2S);
    EXPECT_EQ(gas.status[kH2S], ST_WUP | ST_ADH);
}

TEST_F(Alarm, StatusTextsInTheirOrderOfPrecedence) {
    struct Row {
        u16 status;
        const char* text;
        const char* fault; // StrFlt, null for none
    };
    // Rows run from highest precedence down: warm-up, power, uncertain, over, under, then TWA,
    // alarm 3, STEL, alarm 2 and alarm 1. A bare temperature error keeps the unit text but still
    // yields a fault string.
    const Row rows[] = {
        {ST_WUP | ST_PWR | ST_AL1, "Warm-up", "START"},
        {ST_PWR | ST_ADH, "POWER", "POWER"},
        {ST_PWR | ST_TEMP, "  P+T", "POWER"},
        {ST_O2LOW | ST_ADH, " ????", " ^^^^"},
        {ST_O2LOW, " ????", " ????"},
        {ST_ADH | ST_ADL, " OVER", " ^^^^"},
        {ST_PLSUSP, " OVER", " ^^^^"},
        {ST_MBE | ST_AL3, " OVER", " ^^^^"},
        {ST_ADL | ST_AL1, "UNDER", " \\\\\\\\"},
        {ST_MBB | ST_TEMP, "UNDER", " \\\\\\\\"},
        {ST_TWA | ST_AL3 | ST_STEL, "TWA", nullptr},
        {ST_AL3 | ST_STEL | ST_AL2, "ALARM3", nullptr},
        {ST_STEL | ST_AL2 | ST_AL1, "STEL", nullptr},
        {ST_AL2 | ST_AL1, "ALARM2", nullptr},
        {ST_AL1, "ALARM1", nullptr},
        {ST_TEMP, "ppm", " TEMP"},
        {0, "ppm", nullptr},
    };
    for (const Row& r : rows) {
        gas.status[kH2S] = r.status;
        EXPECT_STREQ(GetStatusString(kH2S), r.text) << std::hex << r.status;
        char buf[16] = "x";
        // StrFlt returns whether it wrote a fault text and leaves the buffer untouched when it did
        // not, so the "x" must remain.
        EXPECT_EQ(StrFlt(kH2S, buf), r.fault != nullptr) << std::hex << r.status;
        EXPECT_STREQ(buf, r.fault ? r.fault : "x") << std::hex << r.status;
    }
    // A defective sensor overrides every status bit with ERROR.
    sensors[kH2S].flags |= SEN_FLAG_DEFECTIVE;
    gas.status[kH2S] = ST_WUP;
    EXPECT_STREQ(GetStatusString(kH2S), "ERROR");
    char buf[16];
    EXPECT_TRUE(StrFlt(kH2S, buf));
    EXPECT_STREQ(buf, "ERROR");
}

TEST_F(Alarm, ValuesKeepAtMostFourDigits) {
    struct Row {
        u8 s;
        s8 pot;
        u8 what;
        s16 value;
        const char* text;
    };
    // Values are shortened to four characters. With one decimal, 1000 drops the decimal and shows
    // "100". With two, 1234 shows "12.3" and 12345 shows "123". Without decimals, 12000 is capped
    // at "9999" and -1500 at "-999". An unknown selector gives "0".
    const Row rows[] = {
        {kO2, -1, 0, 209, "20.9"},  {kO2, -1, 0, 5, "0.5"},      {kO2, -1, 0, -5, "-0.5"},
        {kO2, -1, 0, 1000, "100"},  {kO2, -2, 0, 999, "9.99"},   {kO2, -2, 0, 1234, "12.3"},
        {kO2, -2, 0, 12345, "123"}, {kH2S, 0, 0, 12000, "9999"}, {kH2S, 0, 0, -1500, "-999"},
        {kH2S, 0, 5, 7, "7"},    // minimum
        {kH2S, 0, 6, 8, "8"},    // maximum
        {kH2S, 0, 9, 9, "9"},    // peak
        {kH2S, 0, 8, 11, "11"},  // STEL of an exposure gas
        {kO2, -1, 8, 11, "0.0"}, // none for oxygen
        {kH2S, 0, 16, 12, "12"},    {kO2, -1, 16, 12, "0.0"},    {kO2, -1, 64, 250, "25.0"},
        {kH2S, 0, 99, 5, "0"},
    };
    for (const Row& r : rows) {
        sensors[r.s].sgas.pot = r.pot;
        // Every stored value gets the same number, so the row's selector alone decides which one
        // is printed.
        gas.readout[r.s] = gas.min[r.s] = gas.max[r.s] = gas.peak[r.s] = r.value;
        gas.stel[r.s] = gas.twa[r.s] = (u16)r.value;
        char buf[16];
        EXPECT_STREQ(StrWert(r.s, r.what, buf), r.text) << (int)r.what << " " << r.value;
    }
}

TEST_F(Alarm, RangeAndDays) {
    char buf[32];
    EXPECT_STREQ(Range2Text(kO2, buf), "0.0...25.0 Vol% ");
    EXPECT_STREQ(Number2Days(1, buf), "1 day");
    EXPECT_STREQ(Number2Days(0, buf), "0 days");
    EXPECT_STREQ(Number2Days(30, buf), "30 days");
}

TEST_F(Alarm, MinimumAndMaximumOfTheShownReadings) {
    // Minimum and maximum start fresh, then follow the checked readings.
    InitGasValues(kH2S);
    for (s16 x : {4, 9, 2, 6})
        Check(kH2S, x);
    EXPECT_EQ(gas.min[kH2S], 2);
    EXPECT_EQ(gas.max[kH2S], 9);
    // Without the shown flag, a reading of 20 no longer moves the maximum.
    sensors[kH2S].mon_flags = 0; // not shown: not kept while measuring
    Check(kH2S, 20);
    EXPECT_EQ(gas.max[kH2S], 9);
}

TEST_F(Alarm, ErrorQueries) {
    struct Row {
        u16 status;
        bool alarm, error, visible, temp_only, cal_relevant;
    };
    const Row rows[] = {
        {0, false, false, false, false, false},
        {ST_TWA, true, false, false, false, false},
        {ST_TEMP, false, true, true, true, true},
        {ST_TEMP | ST_MBB, false, true, true, false, true},
        {ST_MBE, false, true, false, false, false},
        {ST_WUP, false, false, false, false, false},
        {ST_PLSUSP, false, true, true, false, true},
    };
    for (const Row& r : rows) {
        gas.status[kH2S] = r.status;
        EXPECT_EQ(HasAlarm(kH2S), r.alarm) << std::hex << r.status;
        EXPECT_EQ(HasError(kH2S), r.error) << std::hex << r.status;
        EXPECT_EQ(HasVisibleError(kH2S), r.visible) << std::hex << r.status;
        EXPECT_EQ(HasOnlyTempError(kH2S), r.temp_only) << std::hex << r.status;
        EXPECT_EQ(HasCalRelevantError(kH2S), r.cal_relevant) << std::hex << r.status;
    }
    gas.status[kH2S] = 0;
    // The defective flag alone, with a clear status, makes both queries report an error.
    sensors[kH2S].flags |= SEN_FLAG_DEFECTIVE;
    EXPECT_TRUE(HasError(kH2S));
    EXPECT_TRUE(HasCalRelevantError(kH2S));
}

// One threshold line as it should look: label at column 10, value and unit
// right-aligned at 127.
std::vector<int> ExpectedLine(u16 label, const char* value, u8 page) {
    // The expected bytes come from the same display primitives drawn on a cleared screen. They are
    // read back before ShowAlarms redraws the screen.
    ClrScr();
    SetFont(17);
    Print('l', 10, page, GetString(label));
    Print('r', 127, page, value);
    return ShownBytes(0, DSP_COLUMNS, page);
}

TEST_F(Alarm, ThresholdLinesOfTheStartUpPage) {
    struct Line {
        u8 page;
        u16 label; // 0: the page stays empty
        const char* value;
    };
    struct Row {
        const char* name;
        u8 s;
        s16 a2;
        Line lines[4];
    };
    const Row rows[] = {
        {"exposure gas: STEL and TWA instead of alarm 3",
         kH2S,
         0,
         {{2, 1, "5 ppm"}, {3, 2, "10 ppm"}, {4, 44, "10 ppm"}, {5, 45, "5 ppm"}}},
        {"oxygen",
         kO2,
         230,
         {{2, 1, "19.0 Vol%"}, {3, 2, "17.0 Vol%"}, {4, 3, "23.0 Vol%"}, {5, 0, ""}}},
        {"level off",
         kO2,
         0,
         {{2, 1, "19.0 Vol%"}, {3, 2, "17.0 Vol%"}, {4, 3, "--- Vol%"}, {5, 0, ""}}},
    };
    // A set-up display in direction 1 is what ShownBytes reads the pages from.
    LCDInit(0, 8);
    SetDisplayDirection(1);
    for (const Row& r : rows) {
        i2c_gas[r.s].a2 = r.a2;
        for (const Line& l : r.lines) {
            std::vector<int> want =
                l.label ? ExpectedLine(l.label, l.value, l.page) : Repeat(0, DSP_COLUMNS);
            ClrScr();
            ShowAlarms(r.s, 0, 0);
            EXPECT_EQ(ShownBytes(0, DSP_COLUMNS, l.page), want)
                << r.name << " page " << (int)l.page;
        }
    }
    // The selected line is inverted in front of its label.
    ClrScr();
    // Selecting entry 2 inverts the column in front of the label on page 3 only. The inverse mode
    // is cleared again afterwards.
    ShowAlarms(kO2, 2, 0);
    EXPECT_EQ(ShownByte(8, 3), 0xFF);
    EXPECT_EQ(ShownByte(8, 2), 0);
    EXPECT_EQ(dsp.inverse, 0);
}

TEST_F(Alarm, SelectedThresholdLineIsOneBarUpToItsValue) {
    // Selecting (keep 0): the bar runs from column 7 up to the value, which
    // stands plain and whole at the right, nothing of the bar behind it.
    // Adjusting (keep 1): the whole line is the bar, the value white on it.
    LCDInit(0, 8);
    SetDisplayDirection(1);
    const u8 page = 2; // alarm 1, "5 ppm"
    std::vector<int> plain = ExpectedLine(1, "5 ppm", page);
    SetFont(17);
    // The value's left edge is worked out the same way the right-aligned Print places it, so the
    // comparison below covers the value and the column before it.
    const unsigned value_left = 127 - Pixlen("5 ppm");
    for (u8 keep : {0, 1}) {
        SCOPED_TRACE((int)keep);
        ClrScr();
        ShowAlarmLine(kH2S, 0, 1, keep, GetString(1));
        std::vector<int> shown = ShownBytes(0, DSP_COLUMNS, page);
        for (unsigned x = 7; x < 10; x++)
            EXPECT_EQ(shown[x], 0xFF) << x;
        for (unsigned x = value_left - 1; x < 130; x++) {
            // In adjusting mode the value is inverted on the bar; in selecting mode it matches the
            // plain line.
            int want = keep ? plain[x] ^ 0xFF : plain[x];
            EXPECT_EQ(shown[x], want) << x;
        }
        EXPECT_EQ(dsp.inverse, 0);
    }
}

} // namespace
