/*
 * Exercises the firmware's battery measurement, low-power handling, thermistor temperatures,
 * periphery detection, charger and current helpers, sensor signal adaption and the dynamic filter
 * by setting its globals and checking the globals or return values that result. Each test writes
 * inputs such as v_channels sums, device state, bat fields and bl_color, then calls a routine like
 * Messung, HWMeasureBattery or DynFilter. The Msr fixture's helpers build on one another: SumFor
 * finds the battery sum for a voltage, BatterySum feeds one fresh sum through Messung, and Measure
 * runs a complete three-sum measurement.
 */
#include "LogCapture.h"
#include "adc.h"
#include "backlight.h"
#include "cnv.h"
#include "eep.h"
#include "horn.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "slow_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A measuring instrument with a 2440 mV reference and the backlight off.
class Msr : public testing::Test {
protected:
    // Collects the log text written during a test; only SignalAdaption's complaint about an
    // illegal sensor number is expected to appear in it.
    LogCapture log;
    void SetUp() override {
        // SetUp runs before every TEST_F, so each Msr test starts measuring, with this reference
        // voltage and the backlight off.
        IntSet16(INT_UREF, 2440);
        device.state = DEVICE_MEASURING;
        bl_color = 0;
    }
    // A fresh block sum on the battery channel, then one measurement pass.
    static void BatterySum(u16 sum) {
        // VCH_NEW_SUM marks the sum as fresh; a Messung pass without it leaves the battery
        // measurement where it was.
        v_channels[1].sum = (u16)(sum | VCH_NEW_SUM);
        Messung();
    }
    // The battery sum that reads at least `mv`.
    static u16 SumFor(s16 mv) {
        // Returns the first sum from 30 upward that reads at least mv, or 8162 if no lower sum
        // does; 30 is the lowest sum that counts no fault.
        u16 s = 30;
        for (; s < 8162; s++) {
            v_channels[1].sum = s;
            if ((s16)HWMeasureBattery() >= mv)
                break;
        }
        // The probing calls run HWMeasureBattery, so any fault count they leave is cleared before
        // a test measures.
        bat.hw_fault_count = 0;
        return s;
    }
    // A whole measurement: the pause is over, three fresh sums follow.
    static void Measure(u16 sum) {
        // State 0 means the pause is over; the three fresh sums step it to -1 and -2, then store
        // u_meas and start a positive pause, which the assertion checks.
        bat.measure_state = 0;
        for (int i = 0; i < 3; i++)
            BatterySum(sum);
        // A fatal assertion here returns only from Measure; the test goes on, but the failure is
        // still reported.
        ASSERT_EQ(bat.measure_state > 0, true);
    }
};

// While horn_sound is nonzero the state stays 0 and the fresh flag is still consumed; after
// silence the voltage is stored only on the third fresh sum and the state becomes 2.
TEST_F(Msr, BatteryIsMeasuredOnTheThirdFreshSumWhileTheHornIsSilent) {
    u16 sum = SumFor(2500);
    horn_sound = 4;
    BatterySum(sum);
    EXPECT_EQ(bat.measure_state, 0); // waits for silence
    EXPECT_FALSE(HasNewSum(1));
    horn_sound = 0;
    BatterySum(sum);
    EXPECT_EQ(bat.measure_state, -1);
    Messung(); // no fresh sum: nothing moves
    EXPECT_EQ(bat.measure_state, -1);
    BatterySum(sum);
    EXPECT_EQ(bat.measure_state, -2);
    EXPECT_EQ(bat.u_meas, 0);
    BatterySum(sum);
    EXPECT_EQ(bat.u_meas, 2500);
    EXPECT_EQ(bat.measure_state, 2);
    EXPECT_FALSE(HasNewSum(1));
    // A pause ignores the sums.
    BatterySum(SumFor(2700));
    EXPECT_EQ(bat.u_meas, 2500);
    EXPECT_EQ(bat.measure_state, 2);
}

// A sum below 30, or at or above 8162 once operating_minutes reaches 15, counts one fault; an
// in-range reading clears the count, and the third fault in a row sets DEV_ERR_BATTERY_HW.
TEST_F(Msr, BatteryChannelOutOfRangeThreeTimesIsAHardwareError) {
    struct Row {
        u16 sum;
        u32 minutes;
        u8 faults;
        bool error;
    };
    // The rows run in order and share bat.hw_fault_count, so each row's expected count builds on
    // the rows before it: 29, 29 gives 1 then 2, and 30 clears it.
    const Row rows[] = {
        {29, 0, 1, false},    {29, 0, 2, false},    {30, 0, 0, false},
        {8161, 20, 0, false}, {8162, 14, 0, false}, // a fresh pack may read full scale
        {8162, 15, 1, false}, {0, 15, 2, false},    {8184, 15, 3, true},
    };
    for (const Row& r : rows) {
        v_channels[1].sum = r.sum;
        device.operating_minutes = r.minutes;
        HWMeasureBattery();
        EXPECT_EQ(bat.hw_fault_count, r.faults) << r.sum;
        EXPECT_EQ((device.errors & DEV_ERR_BATTERY_HW) != 0, r.error) << r.sum;
    }
    v_channels[1].sum = 7512; // 0.75 x 3000 mV at 2450 mV full scale
    EXPECT_EQ(HWMeasureBattery(), 2989);
}

// CalculateBatteryVoltages keeps the input as u_meas, adds a load compensation set by pack type
// and backlight colour to get u_comp, derives u_cap, and maps it to capacity in hundredths of a
// percent through a curve for each pack type. For example, colour 5 turns 2400 mV into a u_comp of
// 2652, while a measuring sensor 4 changes only the capacity, from 4125 to 6125.
TEST_F(Msr, LoadCompensationAndCapacityTables) {
    struct Row {
        const char* name;
        u8 type;
        bool pl_measuring;
        u8 colour;
        s16 u, u_comp, u_cap, capacity;
    };
    const Row rows[] = {
        {"pack 0", 0, false, 0, 2500, 2518, 2521, 4125},
        {"pack 0, catalytic bridge on", 0, true, 0, 2500, 2518, 2521, 6125},
        {"pack 1, its own curve and load", 1, false, 0, 2500, 2518, 2528, 5167},
        {"red and green backlight", 0, false, 5, 2400, 2652, 2689, 9338},
        {"above the curve it extrapolates", 0, false, 0, 3000, 3015, 3017, 12877},
    };
    for (const Row& r : rows) {
        bat.type = r.type;
        sensors[4].flags = r.pl_measuring ? SEN_FLAG_MEASURING : 0;
        bl_color = r.colour;
        CalculateBatteryVoltages(r.u);
        EXPECT_EQ(bat.u_meas, r.u) << r.name;
        EXPECT_EQ(bat.u_comp, r.u_comp) << r.name;
        EXPECT_EQ(bat.u_cap, r.u_cap) << r.name;
        EXPECT_EQ(bat.capacity, r.capacity) << r.name;
    }
}

TEST_F(Msr, ThresholdsFollowPackLoadAndBacklight) {
    struct Row {
        u8 type;
        bool pl_measuring;
        u8 colour;
        bool pid;
        s16 warn, empty;
    };
    const Row rows[] = {
        {0, false, 0, false, 2380, 2320}, {0, true, 1, true, 2385, 2355},
        {0, false, 3, false, 2340, 2320}, {1, false, 0, false, 2300, 2200},
        {1, true, 1, false, 2320, 2300},  {1, true, 2, true, 2300, 2300},
    };
    for (const Row& r : rows) {
        bat.type = r.type;
        sensors[4].flags = r.pl_measuring ? SEN_FLAG_MEASURING : 0;
        bl_color = r.colour;
        // Logical2Physical picks the phys_mk entry of logical sensor 2, whose styp_gase of 200 is
        // what the pid column stands for.
        phys_mk[Logical2Physical(2)].styp_gase = r.pid ? 200 : 8;
        CalculateBatteryThresholds();
        EXPECT_EQ(bat.warn_threshold, r.warn) << (int)r.type << " " << (int)r.colour;
        EXPECT_EQ(bat.empty_threshold, r.empty) << (int)r.type << " " << (int)r.colour;
    }
}

// IndicateLowPower compares u_comp strictly below the thresholds: 2380 stays normal and 2379 is
// low.
TEST_F(Msr, LowBatteryWarningThenEmptyThenRecoveryAfterTenSeconds) {
    // Pack 0, backlight off: warning below 2380 mV, empty below 2320 mV.
    bat.u_comp = 2380;
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_NORMAL);

    bat.u_comp = 2379;
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_LOW);
    // Entering BAT_LOW sets measure_state to 20 and requests message bit 0x01; entering BAT_EMPTY
    // adds bit 0x02 and starts empty_minutes at 15.
    EXPECT_EQ(bat.measure_state, 20);
    EXPECT_EQ(message.requested, 0x01);

    bat.u_comp = 2320;
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_LOW);
    bat.u_comp = 2319;
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_EMPTY);
    EXPECT_EQ(bat.empty_minutes, 15);
    EXPECT_EQ(message.requested, 0x03);

    // Recovery: only once 10 s have passed since the last reading below 2551.
    message.suppressed = 0x07;
    bat.u_comp = 2551;
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_EMPTY);
    // Nine seconds pass and the state is still empty; the tenth second ends the wait that the last
    // reading below 2551 started.
    SlowTimerCountAll(9, 0);
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_EMPTY);
    SlowTimerCountAll(1, 0);
    IndicateLowPower();
    EXPECT_EQ(bat.low_state, BAT_NORMAL);
    EXPECT_EQ(message.requested, 0x00);
    // Recovery clears the requested bits and clears bits 0x01 and 0x02 of suppressed, so 0x07
    // becomes 0x04.
    EXPECT_EQ(message.suppressed, 0x04);

    // 2550 mV restarts the wait.
    bat.u_comp = 2550;
    IndicateLowPower();
    EXPECT_TRUE(SlowTimerRunning(SLOWTIMER_LOW_POWER));
}

// Measure runs the whole path from sum to bars, and BattStatus reports the bar count while the
// battery is not empty.
TEST_F(Msr, BarsAndSwitchOffRequest) {
    Measure(SumFor(2500)); // capacity 41.25 %
    EXPECT_EQ(bat.capacity, 4125);
    EXPECT_EQ(bat.bars, 5);
    EXPECT_EQ(BattStatus(), 5);
    Measure(SumFor(3000)); // above 100 %: at most 10 bars
    EXPECT_EQ(bat.bars, 10);

    // Two readings at or below 2099 mV are tolerated, the third switches off;
    // each measurement also moves the low state one step.
    u16 low = SumFor(2070);
    Measure(low);
    // The low state moves one step per measurement, so the first low reading only reaches BAT_LOW,
    // and the bars drop to 0.
    EXPECT_EQ(bat.low_state, BAT_LOW);
    EXPECT_EQ(bat.bars, 0);
    Measure(low);
    EXPECT_EQ(bat.low_state, BAT_EMPTY);
    EXPECT_FALSE(device.run_flags & RUN_SWITCH_OFF);
    Measure(low);
    EXPECT_TRUE(device.run_flags & RUN_SWITCH_OFF);
}

// One reading above 2099 mV restarts the switch-off count, and debug[6] bit 0x01 keeps
// RUN_SWITCH_OFF clear even after four more low readings.
TEST_F(Msr, SwitchOffCountRestartsAndCanBeDisabled) {
    u16 low = SumFor(2070);
    Measure(low);
    Measure(low);
    Measure(SumFor(2200)); // u_comp above 2099 restarts the count
    Measure(low);
    Measure(low);
    EXPECT_FALSE(device.run_flags & RUN_SWITCH_OFF);
    debug[6] = 0x01;
    for (int i = 0; i < 4; i++)
        Measure(low);
    EXPECT_FALSE(device.run_flags & RUN_SWITCH_OFF);
}

// In DEVICE_CHARGING the voltage is still measured but the low state stays normal; debug[0] bit
// 0x20 suppresses it as well, and with neither set a 2300 mV reading goes to BAT_LOW.
TEST_F(Msr, NoLowPowerIndicationWhileChargingOrDisabled) {
    device.state = DEVICE_CHARGING;
    Measure(SumFor(2300));
    EXPECT_EQ(bat.u_meas, 2300);
    EXPECT_EQ(bat.low_state, BAT_NORMAL);
    device.state = DEVICE_MEASURING;
    debug[0] = 0x20;
    Measure(SumFor(2300));
    EXPECT_EQ(bat.low_state, BAT_NORMAL);
    EXPECT_EQ(bat.bars, 1); // an almost empty pack still shows one bar
    debug[0] = 0;
    Measure(SumFor(2300));
    EXPECT_EQ(bat.low_state, BAT_LOW);
}

// BattStatus gives 253 when the device is off and empty, 255 when measuring and empty with
// empty_minutes at 0 or 15, 254 at -1 or BAT_MINUTES_STOPPED, and otherwise the bar count, here 7.
TEST_F(Msr, BatteryStatus) {
    struct Row {
        s32 state;
        u8 low_state;
        s8 minutes;
        u8 status;
    };
    const Row rows[] = {
        {DEVICE_OFF, BAT_EMPTY, 15, 253},
        {DEVICE_MEASURING, BAT_EMPTY, 15, 255},
        {DEVICE_MEASURING, BAT_EMPTY, 0, 255},
        {DEVICE_MEASURING, BAT_EMPTY, -1, 254},
        {DEVICE_MEASURING, BAT_EMPTY, BAT_MINUTES_STOPPED, 254},
        {DEVICE_MEASURING, BAT_LOW, 15, 7},
    };
    bat.bars = 7;
    for (const Row& r : rows) {
        device.state = r.state;
        bat.low_state = r.low_state;
        bat.empty_minutes = r.minutes;
        EXPECT_EQ(BattStatus(), r.status) << (int)r.minutes;
    }
}

// T_Messung turns the sums on channels 14 and 15 into temperatures 0, 3 and 4. The curve for
// channel 15 follows the ntc of logical sensor 4's board: 10000 maps 2002 to 550, 4700 uses the
// board 1 curve, and 0 copies board 1's value.
TEST_F(Msr, BoardTemperaturesFromTheThermistorChannels) {
    struct Row {
        const char* name;
        u16 ntc;
        u16 sum14, sum15;
        s16 t0, t1;
    };
    const Row rows[] = {
        {"curve ends, 10 kOhm on board 2", 10000, 1806, 2002 + 5494, 550, -250},
        {"4.7 kOhm on board 2: the board 1 curve", 4700, 1806 + 5792, 1806, -250, 550},
        {"no thermistor: a copy of board 1", 0, 1806, 2002, 550, 550},
        {"below the curve it extrapolates", 10000, 1806 - 298, 2002, 600, 550},
    };
    for (const Row& r : rows) {
        phys_mk[Logical2Physical(4)].ntc = r.ntc;
        v_channels[14].sum = r.sum14;
        v_channels[15].sum = r.sum15;
        T_Messung();
        EXPECT_EQ(GetTemperature(0), r.t0) << r.name;
        EXPECT_EQ(GetTemperature(3), r.t0) << r.name;
        EXPECT_EQ(GetTemperature(4), r.t1) << r.name;
    }
    // This uses the state left by the last row, where reading 4 is 550.
    EXPECT_EQ(GetNormTemperature(4), 9375);

    // Values from -250 to 750 inclusive are within limits; one beyond either end is off limits.
    const s16 limits[][2] = {{-251, 1}, {-250, 0}, {750, 0}, {751, 1}};
    for (const auto& l : limits) {
        tmp.t[0] = l[0];
        EXPECT_EQ(IsTemperatureOffLimits(0), l[1] != 0) << l[0];
    }
}

// DetectPeriphery sorts the steady supply sum divided by 8 into bands for codes 1 to 6. It keeps
// the previous code in the gaps between bands, and above 1000 it gives code 0 and clears
// periphery[1].
TEST_F(Msr, PeripheryFromTheSupplyVoltage) {
    struct Row {
        u16 a; // sum / 8
        u8 code;
    };
    // No band in this table yields 9, so reading it back shows that the previous code was kept.
    const u8 kept = 9;
    const Row rows[] = {
        {50, 1},     {96, 1},     {97, 2},  {124, 2},    {125, 3},    {145, 3},     {146, kept},
        {160, kept}, {161, 4},    {181, 4}, {182, kept}, {206, kept}, {207, 5},     {227, 5},
        {228, kept}, {440, kept}, {441, 6}, {480, 6},    {481, kept}, {1000, kept}, {1001, 0},
    };
    for (const Row& r : rows) {
        periphery[0] = kept;
        periphery[1] = 1;
        v_channels[0].sum = 0; // far away: the detector starts over
        DetectPeriphery();
        v_channels[0].sum = (u16)(8 * r.a);
        DetectPeriphery(); // the jump itself
        for (int i = 0; i < 3; i++) {
            DetectPeriphery();
            EXPECT_EQ(periphery[0], kept) << r.a << ": only the fourth steady sum counts";
        }
        DetectPeriphery();
        EXPECT_EQ(periphery[0], r.code) << r.a;
        // periphery[1] drops to 0 only in the row whose sum lies above the last band.
        EXPECT_EQ(periphery[1], r.code == 0 && r.a > 1000 ? 0 : 1) << r.a;
    }
}

// A change of 60 sum units counts as steady and is reclassified at once, while the move to 8 * 170
// restarts the wait, so only the fifth call applies code 4.
TEST_F(Msr, SupplyJumpRestartsTheStabilityWait) {
    v_channels[0].sum = 8 * 100;
    for (int i = 0; i < 5; i++)
        DetectPeriphery();
    ASSERT_EQ(periphery[0], 2);
    // 60 sum units are about 18 mV: still steady, and it reclassifies at once.
    v_channels[0].sum = 8 * 100 + 60;
    DetectPeriphery();
    EXPECT_EQ(periphery[0], 2);
    v_channels[0].sum = 8 * 170; // about 170 mV higher
    for (int i = 0; i < 4; i++) {
        DetectPeriphery();
        EXPECT_EQ(periphery[0], 2) << i;
    }
    DetectPeriphery();
    EXPECT_EQ(periphery[0], 4);

    // Through Messung: only a fresh sum on channel 0 counts.
    v_channels[0].sum = 8 * 470;
    for (int i = 0; i < 5; i++)
        Messung();
    EXPECT_EQ(periphery[0], 4);
    for (int i = 0; i < 5; i++) {
        v_channels[0].sum |= VCH_NEW_SUM;
        Messung();
    }
    EXPECT_EQ(periphery[0], 6);
}

TEST_F(Msr, ChargerAndCurrents) {
    PINC.hostSet(0x08); // no charger (active low)
    v_channels[0].sum = 100;
    // With the charger absent the mode is 0; with it present a sum of 775 gives 2, and 776 marked
    // fresh gives 1.
    EXPECT_EQ(ChargeMode(), 0);
    PINC.hostSet(0);
    v_channels[0].sum = 775;
    EXPECT_EQ(ChargeMode(), 2);
    v_channels[0].sum = 776 | VCH_NEW_SUM;
    EXPECT_EQ(ChargeMode(), 1);

    // Pack 0 can charge and has a lamp; pack 1 has neither.
    bat.type = 0;
    EXPECT_TRUE(CanCharge());
    EXPECT_TRUE(HasLamp());
    bat.type = 1;
    EXPECT_FALSE(CanCharge());
    EXPECT_FALSE(HasLamp());

    // Expected secondary current for each bl_color from 0 to 7.
    const s16 current[] = {10, 70, 72, 76, 25, 136, 10, 10};
    for (u8 c = 0; c < 8; c++) {
        bl_color = c;
        EXPECT_EQ(GetSecondaryCurrent(), current[c]) << (int)c;
    }
    // GetPrimaryCurrent3V3 takes bat.u_meas, set here to 2500, into account; 100 then gives 132.
    bat.u_meas = 2500;
    EXPECT_EQ(GetPrimaryCurrent3V3(100), 132);
}

// SignalAdaption derives adc_offset and adc_span from zero_akt and span_akt and sets the filter
// threshold: 25 for mknr 36900, 40 for the others shown. It returns 1, or -1 when the result
// leaves the ADC range; for example, a span of 30000 gives three times 2820, which is 8460. For
// sensor 4, pl.variant selects the bead, the zero goes into pl.bridge_setting, and a positive span
// fails.
TEST_F(Msr, SignalAdaptionOfTheSensorInputs) {
    struct Row {
        const char* name;
        u8 s;
        u8 variant;
        u16 mknr;
        s16 zero, span;
        s16 offset, adc_span;
        u16 threshold;
        s8 result;
    };
    const Row rows[] = {
        {"EC sensor", 1, 0, 21100, 0, 10000, 638, 2820, 40, 1},
        {"EC sensor of major type 369", 2, 0, 36900, 0, 10000, 638, 2820, 25, 1},
        {"offset plus span beyond the range", 0, 0, 21100, 0, 30000, 638, 8460, 40, -1},
        {"offset below the range", 3, 0, 21100, -20000, 1000, -5002, 282, 40, -1},
        {"catalytic, bead 0", 4, 0, 23100, 123, -3000, 671, 2618, 40, 1},
        {"catalytic, bead 1", 4, 1, 23100, 77, -3000, 671, 4163, 40, 1},
        {"catalytic with a positive span", 4, 0, 23100, 0, 3000, 671, -2618, 40, -1},
    };
    for (const Row& r : rows) {
        pl.variant = r.variant;
        phys_mk[Logical2Physical(r.s)].mknr = r.mknr;
        sensor_t& sen = sensors[r.s];
        sen.sgas.zero_akt = r.zero;
        sen.sgas.span_akt = r.span;
        // Starting the flag opposite to the expected outcome shows that SignalAdaption both sets
        // and clears it.
        sen.flags = r.result > 0 ? SEN_FLAG_ADAPTION_ERROR : 0; // must flip
        EXPECT_EQ(SignalAdaption(r.s), r.result) << r.name;
        EXPECT_EQ(sen.adc_offset, r.offset) << r.name;
        EXPECT_EQ(sen.adc_span, r.adc_span) << r.name;
        EXPECT_EQ(flt.threshold[r.s], r.threshold) << r.name;
        EXPECT_EQ((sen.flags & SEN_FLAG_ADAPTION_ERROR) != 0, r.result < 0) << r.name;
        if (r.s == 4) {
            EXPECT_EQ(pl.bridge_setting, (u16)r.zero) << r.name;
        }
    }
    // Only the illegal sensor number below writes to the log, so the rows above must leave it
    // empty.
    EXPECT_TRUE(log.text.empty());
    EXPECT_EQ(SignalAdaption(5), -1);
    EXPECT_EQ(log.text, "SignalAdaption: Illegale Sensornummer 5\n");
}

// Hardware_Anpassung adapts only sensors flagged SEN_FLAG_PARA_LOADED; the others keep the -1
// written here as adc_offset.
TEST_F(Msr, AdaptionOnlyForSensorsWithParameters) {
    for (u8 s = 0; s < NSENSORS; s++) {
        sensors[s].sgas.span_akt = 10000;
        sensors[s].adc_offset = -1;
        sensors[s].flags = (s == 0 || s == 2) ? SEN_FLAG_PARA_LOADED : 0;
    }
    Hardware_Anpassung();
    EXPECT_EQ(sensors[0].adc_offset, 638);
    EXPECT_EQ(sensors[1].adc_offset, -1);
    EXPECT_EQ(sensors[2].adc_offset, 638);
    EXPECT_EQ(sensors[4].adc_offset, -1);
}

// With a constant input, the window n grows by one per call until it reaches the 17 history slots
// of h.
TEST(DynFilter, ConstantInputWidensTheWindowByOneUpToSeventeen) {
    s16 h[17];
    s8 n = 0;
    EXPECT_EQ(DynFilter(250, 40, h, &n), 250);
    EXPECT_EQ(n, 1);
    for (int call = 2; call <= 20; call++) {
        EXPECT_EQ(DynFilter(250, 40, h, &n), 250);
        EXPECT_EQ(n, call < 17 ? call : 17) << call;
    }
}

TEST(DynFilter, StepShrinksTheWindowAndIsFollowedUntilItHasGrownBeyondFive) {
    s16 h[17];
    s8 n = 0;
    for (int i = 0; i < 20; i++)
        DynFilter(0, 40, h, &n);
    ASSERT_EQ(n, 17);
    // The first step value is averaged with the 16 before it; then the
    // window is one sample wide while the step passes through the history.
    EXPECT_EQ(DynFilter(1000, 40, h, &n), 1000 / 17);
    // A negative n marks a step being followed: the output is the raw input.
    EXPECT_EQ(n, -1);
    std::vector<int> windows;
    for (int call = 2; call <= 24; call++) {
        EXPECT_EQ(DynFilter(1000, 40, h, &n), 1000) << call;
        windows.push_back(n);
    }
    // The window stays at -1 while the step is still in the history, then counts down to -5, and
    // the next calm call turns it positive at 6 so that it grows again.
    const std::vector<int> expected = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                       -1, -1, -1, -2, -3, -4, -5, 6,  7,  8,  9};
    EXPECT_EQ(windows, expected);
}

// Each multiple of the threshold 40 that the slope reaches narrows the window by one more, with a
// floor of 1; 160 up to 200 forces 1, and above 200 the input counts as a step with -1. For
// example, 120 is three thresholds, so 10 becomes 7.
TEST(DynFilter, SlopeDecidesTheWindow) {
    struct Row {
        const char* name;
        s16 slope; // difference of the newest and oldest three
        s8 n_before, n_after;
    };
    const Row rows[] = {
        {"calm", 39, 10, 11},
        {"calm at the top", 0, 17, 17},
        {"one threshold", 40, 10, 9},
        {"one threshold at the bottom", 79, 1, 1},
        {"two thresholds", 80, 10, 8},
        {"two thresholds, narrow", 80, 2, 1},
        {"three thresholds", 120, 10, 7},
        {"three thresholds, narrow", 159, 3, 1},
        {"four thresholds", 160, 10, 1},
        {"just a step", 200, 10, 1},
        {"a step", 201, 10, -1},
        {"followed", 39, -4, -5},
        {"no longer followed", 39, -5, 6},
    };
    for (const Row& r : rows) {
        s16 h[17] = {};
        // After the shift h[0..2] hold the slope, h[14..16] zero.
        h[0] = h[1] = r.slope;
        s8 n = r.n_before;
        DynFilter(r.slope, 40, h, &n);
        EXPECT_EQ(n, r.n_after) << r.name;
    }
}

// With these histories a horizon of 7 adds 30 and 14 adds 60, and 32760 plus 30 saturates at 32767
// instead of wrapping past the s16 range.
TEST(DynFilter, PredictionExtrapolatesTheSlope) {
    s16 h[17] = {100, 100, 100, 0, 0, 0, 0, 70, 70, 70};
    EXPECT_EQ(DynFilter_Predict(500, h, 7), 530);
    EXPECT_EQ(DynFilter_Predict(500, h, 14), 560);
    EXPECT_EQ(DynFilter_Predict(32760, h, 7), 32767);
}

} // namespace
