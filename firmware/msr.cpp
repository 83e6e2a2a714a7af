/*
 * Measures the battery, board temperatures and external supply from summed ADC channels, and
 * adapts and filters the sensor inputs. Messung drives each pass. A new battery sum walks
 * measure_state until samples were taken with the horn silent. MeasureBattery then compensates the
 * voltage for load, looks up capacity, steps the low-battery state and sets bars, switch-off and
 * anti-lazy flags. The temperatures are read on every battery sum, and supply sums feed the
 * periphery classification. The globals bat, tmp and periphery hold the results for other code,
 * while SignalAdaption and DynFilter work per sensor on data the caller keeps.
 */
#include "msr.h"

#include "adc.h"
#include "backlight.h"
#include "cnv.h"
#include "eep.h"
#include "horn.h"
#include "ioavr.h"
#include "log.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "slow_timer.h"
#include "startstop.h"

bat_t bat = {0, 0, 0, 0, 0, 0, 0, BAT_NORMAL, BAT_MINUTES_STOPPED, 0, 0, 0};
tmp_t tmp;
u8 periphery[2];

// This counts consecutive measurements at or below U_COMP_SWITCH_OFF and stops at 255.
static u8 auto_off;
static s16 periphery_last_mv;
static u8 periphery_stable;

// Capacity over the load-compensated voltage: mV at 0, 625, ..., 10000.
static const s16 BAT1[17] = {2200, 2280, 2325, 2375, 2420, 2440, 2460, 2490, 2520,
                             2550, 2580, 2600, 2630, 2660, 2690, 2730, 2880};
// Pack 0 with the catalytic bridge drawing current, and without it.
static const s16 BAT0C[17] = {2320, 2385, 2420, 2449, 2469, 2485, 2495, 2503, 2510,
                              2517, 2522, 2528, 2536, 2551, 2589, 2658, 2750};
static const s16 BAT0[17] = {2320, 2388, 2428, 2461, 2485, 2503, 2515, 2525, 2533,
                             2539, 2546, 2555, 2570, 2598, 2642, 2692, 2750};

// Thermistor divider outputs at 55, 50, ..., -25 degrees Celsius: 4.7 kOhm
// (NTC1) and 10 kOhm (NTC2) parts.
static const s16 NTC1[17] = {0,    514,  1084, 1717, 2413, 3160, 3948, 4746, 5547,
                             6326, 7064, 7744, 8350, 8880, 9326, 9698, 10000};
// NTC2 is paired with its own zero and span in T_Messung.
static const s16 NTC2[17] = {0,    517,  1075, 1689, 2351, 3058, 3805, 4567, 5343,
                             6108, 6841, 7531, 8166, 8736, 9227, 9648, 10000};

#define VCH_EXT_SUPPLY 0
#define VCH_BATTERY 1
#define VCH_TEMP1 14
#define VCH_TEMP2 15

#define U_COMP_SWITCH_OFF 2099 // mV; three measurements at or below switch off
#define U_RECOVER 2551         // mV; the low state clears 10 s above this

// ---------------------------------------------------------------------------
// Battery

u16 HWMeasureBattery() {
    // Sums from 30 to 8161 are accepted, and full scale only in the first 15 operating minutes.
    // Three bad sums in a row set DEV_ERR_BATTERY_HW, and any good sum resets the count. For
    // example, a sum of 6000 becomes 7920 after the divider, then 8015 before the conversion to
    // mV.
    u16 s = GetVChannelSum(VCH_BATTERY);
    // A full-scale reading is normal while a fresh pack settles after power-on.
    if ((s >= 30 && s <= 8161) || (s >= 8162 && device.operating_minutes < 15)) {
        bat.hw_fault_count = 0;
    } else {
        if (bat.hw_fault_count < 255)
            bat.hw_fault_count++;
        if (bat.hw_fault_count >= 3)
            device.errors |= DEV_ERR_BATTERY_HW;
    }
    // Divider 99/75 and a 1.2 % correction.
    return (u16)Digits2Millivolts(MulDiv(MulDiv((s16)s, 99, 75), 1012, 1000));
}

// The load figure depends on bl_color, and 0 or any unlisted value gives 10.
s16 GetSecondaryCurrent() {
    switch (bl_color) {
    case 1:
        return 70;
    case 2:
        return 72;
    case 3:
        return 76;
    case 4:
        return 25;
    case 5:
        return 136;
    default:
        return 10;
    }
}

// The current is scaled by 3300 over the last measured voltage: 70 at 2500 mV gives about 92.
s16 GetPrimaryCurrent3V3(s16 i) {
    return MulDiv(i, 3300, bat.u_meas);
}

// With u 2500 and bl_color 1, i2 is about 92, so u_comp is about 2624 and u_cap for pack 0 about
// 2642. The capacity table is chosen by pack type and, for pack 0, by whether sensor 4 measures.
void CalculateBatteryVoltages(s16 u) {
    bat.u_meas = u;
    s16 i2 = MulDiv(GetSecondaryCurrent(), 3300, u);
    bat.u_comp = Add(u, MulDiv(i2, 135, 100));
    bat.u_cap = Add(bat.u_comp, MulDiv(i2, bat.type == 0 ? 200 : 800, 1000));
    const s16* table = bat.type == 1 ? BAT1 : IsMeasuring(4) ? BAT0C : BAT0;
    bat.capacity = Linearize(bat.u_cap, table);
}

// Catalytic bridge load term: both duty outputs on draw the most.
static s16 BridgeLoad(s16 none, s16 one) {
    // The result is `none` with neither PWM target set, `one` with exactly one, and 0 with both or
    // when sensor 4 is off. It is added to both thresholds.
    if (!IsMeasuring(4))
        return 0;
    bool a = PlPwmTargetFirst() != 0;
    bool b = PlPwmTargetSecond() != 0;
    if (a && b)
        return 0;
    if (a || b)
        return one;
    return none;
}

// For pack 0 with bl_color 0, no bridge and no PID, warn is 2380 and empty is 2320. For pack 1
// with bl_color 1 and neither output, warn is 2320 and empty is 2300.
void CalculateBatteryThresholds() {
    u8 c = bl_color;
    if (bat.type == 1) {
        s16 k = BridgeLoad(100, 50);
        bat.warn_threshold = (s16)(2200 + k + (c == 0 ? 100 : c == 1 ? 20 : 0));
        bat.empty_threshold = (s16)(2200 + k);
    } else {
        s16 k = BridgeLoad(30, 15);
        s16 p = IsPID(2) ? 5 : 0;
        bat.warn_threshold = (s16)(2340 + k + (c == 0 ? 40 : c == 1 ? 10 : 0) + p);
        bat.empty_threshold = (s16)(2320 + k + p);
    }
}

// A measure_state of 20 replaces the pause of 2 set by MeasureBattery. The logger is saved only
// for a voltage cause, not for Pl_PowerError.
static void EnterLowWarning(bool save_logger) {
    bat.low_state = BAT_LOW;
    bat.measure_state = 20; // look again in 20 s
    if (save_logger)
        LoggerSaveToEEPROM();
    message.requested |= MSG_POWER_SAVE;
    sim_notify(6, bat.low_state);
}

// Because of the else-if, one call moves at most one step: NORMAL to LOW, or LOW to EMPTY, which
// also starts the 15 minutes.
void IndicateLowPower() {
    CalculateBatteryThresholds();
    // One step down per measurement at most.
    if (bat.low_state == BAT_NORMAL) {
        if (bat.u_comp < bat.warn_threshold)
            EnterLowWarning(true);
        else if (Pl_PowerError())
            EnterLowWarning(false);
    } else if (bat.low_state == BAT_LOW) {
        if (bat.u_comp < bat.empty_threshold) {
            bat.low_state = BAT_EMPTY;
            bat.empty_minutes = 15;
            LoggerSaveToEEPROM();
            message.requested |= MSG_POWER_SAVE | MSG_LAST_15_MINUTES;
            sim_notify(6, bat.low_state);
        }
    }
    // Each reading below U_RECOVER restarts the 10-unit timer. Normal state returns only when a
    // reading is at or above it and the timer has run out, and both power messages are then
    // cleared.
    if (bat.u_comp < U_RECOVER) {
        SlowTimerStart(SLOWTIMER_LOW_POWER, 10);
    } else if (!SlowTimerRunning(SLOWTIMER_LOW_POWER)) {
        bat.low_state = BAT_NORMAL;
        message.requested &= (u8) ~(MSG_POWER_SAVE | MSG_LAST_15_MINUTES);
        message.suppressed &= (u8) ~(MSG_POWER_SAVE | MSG_LAST_15_MINUTES);
    }
}

static void MeasureBattery() {
    CalculateBatteryVoltages((s16)HWMeasureBattery());
    // The pause comes first so that a new warning can lengthen it.
    bat.measure_state = 2;
    // While charging, thresholds, bars, switch-off and anti-lazy are skipped, so bars keep their
    // last value.
    if (device.state == DEVICE_CHARGING)
        return;
    if (!(debug[0] & 0x20))
        IndicateLowPower();

    // A capacity of 10000 gives 11 bars, cut to 10, and 500 gives 0, raised to 1. Any low state
    // forces 0 bars.
    s16 bars = MulDiv(bat.capacity, 11, 10000);
    if (bars > 10)
        bars = 10;
    if (bat.low_state != BAT_NORMAL)
        bars = 0;
    else if (bars < 1)
        bars = 1;
    bat.bars = (u8)bars;

    if (!(debug[6] & 0x01)) {
        // Switch-off is requested on the third consecutive reading at or below 2099 mV, and any
        // higher reading restarts the count.
        if (bat.u_comp <= U_COMP_SWITCH_OFF) {
            if (auto_off < 255)
                auto_off++;
            if (auto_off > 2)
                device.run_flags |= RUN_SWITCH_OFF;
        } else {
            auto_off = 0;
        }
    }

    // The flag is recomputed on every measurement: set only for pack 0 that is near empty or low
    // and when DoAntiLazyToday agrees, and cleared otherwise.
    if (bat.type == 0 && (bat.capacity <= 1999 || bat.low_state != BAT_NORMAL) && DoAntiLazyToday())
        device.run_flags |= RUN_ANTI_LAZY;
    else
        device.run_flags &= (u8)~RUN_ANTI_LAZY;
}

// The codes are 253 when off, 255 while empty minutes remain, 254 once they run below 0, and
// otherwise the bar count.
u8 BattStatus() {
    if (device.state == DEVICE_OFF)
        return 253;
    if (bat.low_state == BAT_EMPTY)
        return bat.empty_minutes >= 0 ? 255 : 254;
    return bat.bars;
}

bool CanCharge() {
    return bat.type == 0;
}

bool HasLamp() {
    return bat.type == 0;
}

// A high PINC bit 3 means no charger. With a charger, a supply sum under 776 selects mode 2,
// otherwise mode 1.
u8 ChargeMode() {
    if (PINC & 0x08) // charger detect, active low
        return 0;
    return GetVChannelSum(VCH_EXT_SUPPLY) < 776 ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Board temperatures

static void Thermistor(u8 i, u16 sum, s16 zero, s16 span, const s16* curve) {
    // The normalised reading is linearized over the curve and subtracted from 9375, then mapped to
    // a readout over -200 to 600.
    s16 n = ADC2Norm((s16)sum, zero, span);
    tmp.t_norm[i] = Sub(9375, Linearize(n, curve));
    tmp.t[i] = Norm2Readout(tmp.t_norm[i], -200, 600);
}

void T_Messung() {
    Thermistor(0, GetVChannelSum(VCH_TEMP1), 1806, 5792, NTC1);
    // The catalytic board's thermistor value decides: 0 copies the board temperature, 4700 uses
    // NTC1 with channel 1's constants, and any other value uses NTC2.
    u16 ntc = phys_mk[Logical2Physical(4)].ntc;
    if (ntc == 0) {
        // No thermistor on the catalytic board.
        tmp.t_norm[1] = tmp.t_norm[0];
        tmp.t[1] = tmp.t[0];
    } else if (ntc == 4700) {
        Thermistor(1, GetVChannelSum(VCH_TEMP2), 1806, 5792, NTC1);
    } else {
        Thermistor(1, GetVChannelSum(VCH_TEMP2), 2002, 5494, NTC2);
    }
}

// Sensor 4 reads the second thermistor, and every other sensor reads the first.
s16 GetTemperature(u8 s) {
    return tmp.t[s == 4 ? 1 : 0];
}

s16 GetNormTemperature(u8 s) {
    return tmp.t_norm[s == 4 ? 1 : 0];
}

// The unsigned wrap makes one compare cover both ends: -251 becomes 65535 and is off limits, 750
// gives 1000 and is within limits, and 751 is off limits.
bool IsTemperatureOffLimits(u8 s) {
    // Below -25.0 or above 75.0 degrees Celsius.
    return (u16)(GetTemperature(s) + 250) >= 1001;
}

// ---------------------------------------------------------------------------
// Periphery

void DetectPeriphery() {
    // Each jump over 49 mV restarts the count. From the fourth stable sum on, the counter is held
    // at 3, so every further stable sum is classified again. A sum of 1000 gives a = 125, which is
    // band 3.
    u16 s = GetVChannelSum(VCH_EXT_SUPPLY);
    s16 v = Digits2Millivolts((s16)s);
    // Only a supply that stays within 50 mV for four sums is classified.
    if (Abs(Sub(v, periphery_last_mv)) > 49) {
        periphery_last_mv = v;
        periphery_stable = 0;
        return;
    }
    periphery_stable++;
    if (periphery_stable <= 3)
        return;
    periphery_stable = 3;

    u16 a = (u16)(s / 8);
    if (a < 97)
        periphery[0] = 1;
    else if (a <= 124)
        periphery[0] = 2;
    else if (a <= 145)
        periphery[0] = 3;
    else if (a >= 161 && a <= 181)
        periphery[0] = 4;
    else if (a >= 207 && a <= 227)
        periphery[0] = 5;
    else if (a >= 441 && a <= 480)
        periphery[0] = 6;
    else if (a > 1000) {
        periphery[0] = 0;
        periphery[1] = 0;
    }
    // Values between the bands keep the last classification.
}

// ---------------------------------------------------------------------------
// Measurement pass

void Messung() {
    // The temperatures are read and the sum is consumed on every new battery sum, whatever the
    // measure state. The battery is therefore measured on the third sum after a silent-horn sum,
    // and positive states wait.
    if (HasNewSum(VCH_BATTERY)) {
        // The battery is measured only with fresh samples taken while the horn
        // was silent: 0 -> -1 -> -2 -> measure -> pause.
        switch (bat.measure_state) {
        case 0:
            if (horn_sound == 0) {
                ResetNewSum(VCH_BATTERY);
                bat.measure_state = -1;
            }
            break;
        case -1:
            ResetNewSum(VCH_BATTERY);
            bat.measure_state = -2;
            break;
        case -2:
            MeasureBattery();
            break;
        default:
            break;
        }
        T_Messung();
        ResetNewSum(VCH_BATTERY);
    }
    if (HasNewSum(VCH_EXT_SUPPLY)) {
        DetectPeriphery();
        ResetNewSum(VCH_EXT_SUPPLY);
    }
}

// ---------------------------------------------------------------------------
// Sensor inputs

s8 SignalAdaption(u8 s) {
    // Only sensors 0 to 4 are handled; any other number is logged and returns -1.
    if (s > 4) {
        sim_log("SignalAdaption: Illegale Sensornummer %d\n", s);
        return -1;
    }
    sensor_t* p = &sensors[s];
    s16 zero = p->sgas.zero_akt;
    s16 span = p->sgas.span_akt;
    // For sensors 0 to 3 the offset is 8.4 % of zero plus 190 mV, so zero 1000 gives 274 mV.
    // Sensor 4 hands zero to the bridge setting and takes a negative span scaled by pl.variant,
    // with a fixed 200 mV offset.
    if (s < 4) {
        p->adc_offset = Millivolts2Digits(Add(MulDiv(zero, 840, 10000), 190));
        p->adc_span = Millivolts2Digits(MulDiv(span, 840, 10000));
    } else {
        pl.bridge_setting = (u16)zero;
        p->adc_span = Millivolts2Digits(MulDiv(span, pl.variant == 1 ? -620 : -390, 1500));
        p->adc_offset = Millivolts2Digits(200);
    }
    // The filter threshold is 25 for MkMajor 369 and 40 for all others.
    flt.threshold[s] = MkMajor(s) == 369 ? 25 : 40;

    s32 lo = p->adc_offset;
    s32 hi = (s32)p->adc_offset + p->adc_span;
    s8 result;
    // Both ends of the input range must lie within 80 to 8112 digits. With the negative span of
    // sensor 4, hi lies below lo.
    if (lo >= 80 && lo <= 8112 && hi >= 80 && hi <= 8112) {
        p->flags &= (u8)~SEN_FLAG_ADAPTION_ERROR;
        result = 1;
    } else {
        p->flags |= SEN_FLAG_ADAPTION_ERROR;
        result = -1;
    }
    // Sensor 4's input signal is refreshed whether or not the adaption succeeded.
    if (s == 4)
        RefreshPlInputSignal();
    return result;
}

void Hardware_Anpassung() {
    // Only sensors with loaded parameters are adapted, and their results are not used here.
    for (u8 s = 0; s < NSENSORS; s++)
        if (sensors[s].flags & SEN_FLAG_PARA_LOADED)
            SignalAdaption(s);
}

// ---------------------------------------------------------------------------
// Adaptive filter

// Averages of the three newest and of three older entries.
static s16 Mean3(const s16* h) {
    return (s16)(((s32)h[0] + h[1] + h[2]) / 3);
}

// The function keeps 17 history entries with the newest at h[0]. A *n of 0 means uninitialised and
// fills the history with x. Otherwise the output is the mean of the newest |*n| entries, and the
// window is then adapted for the next call.
s16 DynFilter(s16 x, u16 threshold, s16* h, s8* n) {
    if (*n == 0) {
        for (u8 i = 0; i < 17; i++)
            h[i] = x;
        *n = 1;
        return x;
    }
    s8 old = *n;
    u8 k = (u8)(old < 0 ? -old : old);
    RShiftList(h, x, 17);
    s32 acc = 0;
    for (u8 i = 0; i < k; i++)
        acc += h[i];
    s16 result = (s16)(acc / k);

    // The window shrinks with the gap between the newest three and the oldest three entries. With
    // a threshold of 40, a gap of 90 gives q 2 and shrinks k by 2, while q of 4 or more resets k
    // to 1.
    s32 d = (s32)Mean3(h) - Mean3(h + 14);
    if (d < 0)
        d = -d;
    s32 q = d / (threshold ? threshold : 1);
    // A calm signal widens the window, a moving one narrows it.
    if (q == 0) {
        if (k < 17)
            k++;
    } else if (q == 1) {
        if (k > 1)
            k--;
    } else if (q == 2) {
        k = k >= 3 ? (u8)(k - 2) : 1;
    } else if (q == 3 && k > 3) {
        k = (u8)(k - 3);
    } else {
        k = 1;
    }

    // The sign of *n marks following. Once following, it stays so while k is 5 or less; otherwise
    // it starts following when the gap exceeds 200.
    bool following = old < 0 ? k <= 5 : d > 200;
    *n = following ? (s8)-k : (s8)k;
    return result;
}

// With newest means of 1070 and 1000 and a factor of 7, the prediction is x plus 70.
s16 DynFilter_Predict(s16 x, const s16* h, s16 factor) {
    // Extrapolates the slope between the newest entries and those 7 older.
    return Add(x, MulDiv(Sub(Mean3(h), Mean3(h + 7)), factor, 7));
}
