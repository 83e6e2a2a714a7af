/*
 * Runs the catalytic bead on sensor position 4 (PL). It switches the bridge between full power
 * (CC), power saving, TC, suspend and off, turns each set of channel sums into a reading, zeroes
 * the bridge and converts the gas table between units. PlSignalFilter pushes each block into the
 * shared history pl_sigfilt, newest at index 0; CorrectRipple, the slope functions and
 * BalanceBridge all read that history. SwitchPellistorMode sets the hardware and raises
 * pl.switching; HandlePellistorModeSwitch ends the switch after a set number of mode_seconds and
 * sets switch_done, which MeasureSensorPl consumes once. GetSmartSwitch picks the mode from the
 * reading, temperature, alarms and battery, and PlFastDetectGasSlope suspends the bead at once on
 * a steep negative slope. ZeroPL steps through cal_step values to find a balancing PWM for each
 * power mode and stores the results in pl_extra, which StorePL and RestorePL save and put back.
 */
#include "sensor_pl.h"

#include "adc.h"
#include "alm.h"
#include "cnv.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "srv.h"

// Mode, switching flags, timers and offsets of the bead, shared by every function below.
pl_t pl;
// Last PL_HISTORY blocks of channels 9, 10 and 12 with their ms100 stamps; count says how many are
// real.
pl_sigfilt_t pl_sigfilt;

#define PL 4
#define VCH_PL_BRIDGE 9
#define GA_CH4 59
#define GA_C3H8 81
#define GE_VOL 2
#define GE_LEL 3
#define NORM_SUSPEND 11000
#define NORM_OVER 15000
#define CC_HOLD_SECONDS 50
#define LP_MINUTES 30

// Zero drift of the bead in power saving, per variant.
static const s16 atk_mk221_ps[9] = {-1100, -825, -550, -275, 0, 275, 550, 825, 1100};
static const s16 atk_mk211_ps[9] = {-800, -600, -400, -200, 0, 200, 400, 600, 800};

// Extension bytes 2, 3, 4, 5 and 1 while a zero may still be undone.
static pl_extra_t pl_storage;
// Serial number of the bead the last zero was made with; 0 none.
static u16 pl_zeroed_srnr;

static bool InRun() {
    return sensors[PL].state == SENSOR_RUN;
}

static s16 Temp2() {
    return tmp.t[1];
}

// ---------------------------------------------------------------------------
// Duty ramp and bridge modes

u8 PlPwmTargetFirst() {
    return pl.pwm_target_a;
}
u8 PlPwmTargetSecond() {
    return pl.pwm_target_b;
}
// The two bead variants have their elements on opposite duty outputs.
bool PlPwmFirstIsOcr3b() {
    return pl.variant != 0;
}

// A change of port bits starts a settle period; while pl.settle is set, MeasureSensorPl leaves
// norm_lin untouched. A settle already running is not restarted.
static void SetPortBits(u8 bits) {
    if (bits != pl.port_bits && pl.settle == 0)
        pl.settle = 1;
    pl.port_bits = bits;
}

// The bridge PWM comes from the 8-bit zero setting of the mode (zero_pwm2 for CC, zero_pwm1
// otherwise), times 4 for the 10-bit OCR1A; AcceptZeroPoint stores OCR1A / 4, so this restores the
// balanced value. The 200 mV offset matches the +200 in ExpectedBalance.
static void ApplyInput(u8 mode) {
    SetPortBits(mode == PL_MODE_CC ? PL_PORT_CC : PL_PORT_POWER_SAVE);
    pl.bridge_setting = mode == PL_MODE_CC ? pl_extra.zero_pwm2 : pl_extra.zero_pwm1;
    OCR1A = (u16)(pl.bridge_setting * 4);
    sensors[PL].adc_offset = Millivolts2Digits(200);
}

void HWSwitchPellistorMode(u8 mode) {
    static const char* const names[] = {"PL_OFF", "PL_CC", "PL_CC_POWER_SAVE", "PL_TC",
                                        "PL_SUSPEND"};
    // Duty targets a and b per mode, indexed in the order of names: off drives neither, CC both,
    // power saving only a, TC and suspend only b.
    static const u8 targets[5][2] = {{0, 0}, {255, 255}, {255, 0}, {0, 255}, {0, 255}};
    // Any mode past suspend is refused before the tables are indexed.
    if (mode > PL_MODE_SUSPEND) {
        sim_log("HWSwitchPellistorMode: Unknown mode\n");
        return;
    }
    pl.pwm_target_a = targets[mode][0];
    pl.pwm_target_b = targets[mode][1];
    if (mode == PL_MODE_CC || mode == PL_MODE_POWER_SAVE)
        ApplyInput(mode);
    else
        SetPortBits(0);
    // Only PlUnsuspend clears this flag again.
    if (mode == PL_MODE_SUSPEND)
        pl.suspended = 1;
    sim_log("HWSwitchPellistorMode: %s\n", names[mode]);
}

// Re-applies the stored zero PWM and port bits, for example after a zero changed pl_extra; only in
// run and only in CC or power saving.
void RefreshPlInputSignal() {
    if (!InRun() || (pl.mode != PL_MODE_CC && pl.mode != PL_MODE_POWER_SAVE))
        return;
    ApplyInput(pl.mode);
}

// Channel-10 average of the history, each sum corrected for the supply ripple.
static s16 CorrectedSignal10() {
    // Example: a channel-12 sum 22 digits above the target takes 10 digits off that block's
    // channel-10 sum.
    s16 ref = Pl_Voltage2Digits(pl.target_mv);
    s32 acc = 0;
    for (u8 i = 0; i < PL_HISTORY; i++)
        acc += pl_sigfilt.sum10[i] - MulDiv((s16)(pl_sigfilt.sum12[i] - ref), 10, 22);
    return (s16)(acc / PL_HISTORY);
}

// Asking for CC while CC is already settled only restarts the 50-second hold and the reference
// temperature, which keeps GetSmartSwitch from going back to power saving. Any other request for
// the current mode does nothing.
void SwitchPellistorMode(u8 m) {
    if (m == PL_MODE_CC && pl.mode == PL_MODE_CC && !pl.switching) {
        pl.cc_hold = CC_HOLD_SECONDS;
        pl.switch_temp = Temp2();
        return;
    }
    if (m == pl.mode)
        return;
    switch (m) {
    case PL_MODE_OFF:
        HWSwitchPellistorMode(m);
        break;
    case PL_MODE_CC:
        HWSwitchPellistorMode(m);
        pl.switching = 1;
        // The overshoot suppression starts at 500 and falls by this step on each reading: 20
        // readings for variant 0, 10 for variant 1.
        pl.suppress_step = pl.variant == 0 ? 25 : 50;
        pl.suppress = 500;
        // Leaving power saving with a readout of 0 drops the old linearised value, so the held
        // norm_lin does not carry a power-saving offset.
        if (pl.mode == PL_MODE_POWER_SAVE && gas.readout[PL] == 0)
            sensors[PL].norm_lin = 0;
        break;
    case PL_MODE_POWER_SAVE:
        // Snapshot of norm and corrected signal that MeasureSensorPl uses to carry the reading
        // across into power saving.
        pl.norm_at_switch = gas.norm[PL];
        pl.signal_at_switch = CorrectedSignal10();
        HWSwitchPellistorMode(m);
        pl.switching = 1;
        pl.suppress = 0;
        pl.suppress_step = 0;
        pl.lp_minutes = LP_MINUTES;
        break;
    case PL_MODE_TC:
    case PL_MODE_SUSPEND:
        HWSwitchPellistorMode(m);
        pl.switching = 1;
        break;
    default:
        // An unknown mode leaves pl.mode and the switch state unchanged.
        return;
    }
    pl.mode_seconds = 0;
    pl.mode = m;
    pl.switch_done = 0;
}

static void CompleteSwitch() {
    pl.switching = 0;
    pl.switch_done = 1;
    pl.switch_temp = Temp2();
    pl.cc_hold = pl.mode == PL_MODE_CC ? CC_HOLD_SECONDS : 0;
    sim_log("PL: Switching to mode %d completed\n", pl.mode);
}

// Called once per mode_seconds step. CC clears the filter at second 4 and ends at 5; power saving
// waits 10 seconds and drops any offset learned while the switch settled; the other modes end at
// 5.
void HandlePellistorModeSwitch() {
    if (!pl.switching)
        return;
    if (pl.mode == PL_MODE_CC) {
        if (pl.mode_seconds == 4)
            ClearFilter(PL);
        if (pl.mode_seconds >= 5)
            CompleteSwitch();
    } else if (pl.mode == PL_MODE_POWER_SAVE) {
        if (pl.mode_seconds >= 10) {
            ClearFilter(PL);
            pl.lp_offset = 0;
            CompleteSwitch();
        }
    } else if (pl.mode_seconds >= 5) {
        ClearFilter(PL);
        CompleteSwitch();
    }
}

bool IsSwitching() {
    return pl.switching != 0;
}

void PlSuspend() {
    if (IsMeasuring(PL))
        SwitchPellistorMode(PL_MODE_SUSPEND);
}

void PlUnsuspend() {
    if (!pl.suspended)
        return;
    pl.suspended = 0;
    ChangeSensorState(PL, SENSOR_WARMUP);
}

void EnablePellistor() {
    // Variant 1 is the 211 head; it selects the tables, gains and thresholds used everywhere
    // below.
    pl.variant = MkMajor(PL) == 211 ? 1 : 0;
    CalculatePlVoltage();
    DDRB.Bit6 = 1;
    DDRB.Bit5 = 1;
    Pl_EnableVoltageControl(pl.target_mv);
    pl_sigfilt.count = 0;
    TCCR3A = 0x29;
    TCCR3B = 0x01;
    // Keeps only the low byte of both duty registers.
    OCR3B = (u16)(OCR3B & 0xFF);
    OCR3C = (u16)(OCR3C & 0xFF);
    // If pl.mode is already CC and settled, this only restarts the CC hold.
    SwitchPellistorMode(PL_MODE_CC);
    DDRE.Bit4 = 1;
    DDRE.Bit5 = 1;
    sim_log("enabling pellistor\n");
}

void DisablePellistor() {
    // Clearing TCCR3B stops timer 3 and so both duty outputs.
    TCCR3B = 0;
    SwitchPellistorMode(PL_MODE_OFF);
    PORTE.Bit6 = 1;
    sim_log("disabling pellistor\n");
}

// ---------------------------------------------------------------------------
// Signal history and slopes

void PlSignalFilter(u16 sum10, u16 sum12, u16 sum9) {
    RShiftList(pl_sigfilt.sum10, (s16)sum10, PL_HISTORY);
    RShiftList(pl_sigfilt.sum12, (s16)sum12, PL_HISTORY);
    RShiftList(pl_sigfilt.sum9, (s16)sum9, PL_HISTORY);
    // The stamps shift in step with the three sums, so stamp[i] dates block i.
    for (u8 i = PL_HISTORY - 1; i > 0; i--)
        pl_sigfilt.stamp[i] = pl_sigfilt.stamp[i - 1];
    pl_sigfilt.stamp[0] = ms100;
    if (pl_sigfilt.count < PL_HISTORY)
        pl_sigfilt.count++;
}

// The difference is taken modulo 256, so a stamp counter wrap between the two blocks still gives
// the right interval.
static s16 Elapsed(u8 newer, u8 older) {
    return (u8)(pl_sigfilt.stamp[newer] - pl_sigfilt.stamp[older]);
}

// Change of channel 10 between the newest block and two blocks back, less the supply share of
// channel 12, clamped to ±500, brought back through the stage-2 gain to millivolts and scaled by
// 100 over the elapsed stamp ticks. Returns 0 if both blocks carry the same stamp.
s16 CalcMSlope1s() {
    s16 t = Elapsed(0, 2);
    if (t == 0)
        return 0;
    s16 d10 = (s16)(pl_sigfilt.sum10[0] - pl_sigfilt.sum10[2]);
    s16 d12 = (s16)(pl_sigfilt.sum12[0] - pl_sigfilt.sum12[2]);
    s16 d = Limit((s16)(d10 - MulDiv(d12, 10, pl.variant == 0 ? 24 : 22)), -500, 500);
    return MulDiv(Digits2Millivolts((s16)(InvTriple((s16)(d * 10)) * 10)), 100, t);
}

static s16 SupplySlope() {
    s16 t = Elapsed(0, PL_HISTORY - 1);
    if (t == 0)
        return 0;
    // Change of the bridge output over the whole history, scaled with the same 390/620 factor as
    // ExpectedBalance.
    s16 mv = Digits2Millivolts((s16)(pl_sigfilt.sum9[0] - pl_sigfilt.sum9[PL_HISTORY - 1]));
    return MulDiv(MulDiv(mv, 1500, pl.variant == 0 ? 390 : 620), 100, t);
}

void PlFastDetectGasSlope() {
    // A history still holding blocks from before the bridge was powered
    // compares against nothing: that is no slope.
    if (!InRun() || pl_sigfilt.count < 3)
        return;
    pl.slope = CalcMSlope1s();
    // The limit is at least 600 below zero: a span of -1400 gives -233, which becomes -600; a span
    // of -6000 gives -1000. Gas 'h' and a switch or docking double it, so a steeper fall is
    // needed.
    s16 limit = sensors[PL].sgas.span_akt / 6;
    if (limit > -600)
        limit = -600;
    if (sensors[PL].sgas.ga == 'h')
        limit = (s16)(limit * 2);
    // Docking gas and a settling switch step the signal harder.
    if (pl.switching || device.state == DEVICE_DOCKED)
        limit = (s16)(limit * 2);
    // Debug bit 0x80 turns off the slope suspend.
    if (pl.slope < limit && !(debug[0] & 0x80))
        SwitchPellistorMode(PL_MODE_SUSPEND);
}

// ---------------------------------------------------------------------------
// Power-saving decision

void PlFullPowerRequest() {
    // Has effect only in settled power saving; the flag is taken and cleared by GetSmartSwitch,
    // and the log line appears once per pending request.
    if (pl.mode != PL_MODE_POWER_SAVE || pl.switching)
        return;
    if (!pl.full_power_request) {
        sim_log("PlFullPowerRequest()\n");
        if (gas.status[PL] & (ST_MBB | ST_ADL))
            sim_log("    Reason (probably): MBB|ADL\n");
    }
    pl.full_power_request = 1;
}

bool PlPowerSaveModeSupportedByMR() {
    return sensors[PL].sgas.ga == GA_CH4 && sensors[PL].sgas.ge == GE_LEL;
}

static bool PowerSaveAvailable() {
    // A zero_pwm1 of 0 means no power-saving zero point; AcceptZeroPoint writes 0 when none could
    // be found.
    return pl_extra.zero_pwm1 != 0 && sensors[PL].sgas.span_akt <= -1400 &&
           PlPowerSaveModeSupportedByMR();
}

static bool OutsideBand() {
    s16 r = gas.readout[PL];
    s16 b = sensors[PL].sgas.band;
    // With the tolerance band in use any reading other than 0 counts as outside.
    if (UseToleranceBand())
        return r != 0;
    // Power saving accepts twice the band below zero: with a band of 25, -40 is inside in power
    // saving but outside in CC.
    s16 lo = (s16)(pl.mode == PL_MODE_POWER_SAVE ? -2 * b : -b);
    return r < lo || r > b;
}

static bool AnyAlarmOrError() {
    for (u8 s = 0; s < NSENSORS; s++)
        if (HasAlarm(s) || HasError(s))
            return true;
    return false;
}

// Returns the mode the bead should take. Both slopes are refreshed on every call, even when no
// change follows. Suspend wins over every other case, any one reason forces CC, and power saving
// is chosen only when none applies and the CC hold has run out.
u8 GetSmartSwitch() {
    pl.slope = CalcMSlope1s();
    pl.supply_slope = SupplySlope();
    // A request made outside power saving is dropped rather than acted on later.
    if (pl.mode != PL_MODE_POWER_SAVE)
        pl.full_power_request = 0;

    if (!InRun() || (debug[0] & 0x04) || pl.switching)
        return PL_MODE_NO_CHANGE;

    // Service mode and debug bit 0x80 keep the bead powered at high readings.
    if (gas.norm[PL] > NORM_SUSPEND && !srv.service_active && !(debug[0] & 0x80)) {
        sim_log("gas.norm = %d -> Suspend PL\n", gas.norm[PL]);
        return PL_MODE_SUSPEND;
    }
    if (pl.suspended)
        return PL_MODE_SUSPEND;

    bool lp = pl.mode == PL_MODE_POWER_SAVE;
    bool full = false;
    // The bead's span is negative, so in practice the floor of 60 decides.
    s16 slope_limit = MulDiv(sensors[PL].sgas.span_akt, 3, 100);
    if (slope_limit < 60)
        slope_limit = 60;
    // The supply slope counts only after 10 seconds in the mode, once the switch step is out of
    // the history.
    if (pl.mode_seconds > 10 && pl.supply_slope > slope_limit)
        full = true;
    if (OutsideBand()) {
        sim_log("GetSmartSwitch: Ausserhalb des Toleranzbandes -> PL_CC\n");
        full = true;
    }
    if (Abs(gas.norm[PL]) > 500) {
        sim_log("GetSmartSwitch: Gaswert > 5%% MBE -> PL_CC\n");
        full = true;
    }
    if (pl.full_power_request) {
        pl.full_power_request = 0;
        sim_log("GetSmartSwitch: 2W-Betrieb angefordert -> PL_CC\n");
        full = true;
    }
    // The limits form a hysteresis: going into power saving needs Temp2 from 30 to 370, staying
    // there allows 10 to 380.
    if (Temp2() < (lp ? 10 : 30)) {
        sim_log("GetSmartSwitch: Temperatur zu klein -> PL_CC\n");
        full = true;
    }
    if (Temp2() > (lp ? 380 : 370)) {
        sim_log("GetSmartSwitch: Temperatur zu gross -> PL_CC\n");
        full = true;
    }
    if (gas.status[PL] & ST_ERRORS) {
        sim_log("GetSmartSwitch: Fehlerflag -> PL_CC\n");
        full = true;
    }
    // Debug bit 0x02 ignores alarms and errors on all sensors.
    if (!(debug[0] & 0x02) && AnyAlarmOrError()) {
        sim_log("GetSmartSwitch: Alarm (generell) -> PL_CC\n");
        full = true;
    }
    // lp_minutes starts at 30 on entering power saving.
    if (lp && pl.lp_minutes == 0) {
        sim_log("GetSmartSwitch: Zeit im 1W-Betrieb ueberschritten -> PL_CC\n");
        full = true;
    }
    if (Abs((s16)(Temp2() - pl.switch_temp)) > 50) {
        sim_log("GetSmartSwitch: Temperaturdifferenz zu gross -> PL_CC\n");
        full = true;
    }
    // The CC hold set by CompleteSwitch and SwitchPellistorMode delays the change to power saving.
    if (bat.low_state == BAT_EMPTY || !PowerSaveAvailable())
        full = true;

    if (full)
        return PL_MODE_CC;
    return pl.cc_hold == 0 ? PL_MODE_POWER_SAVE : PL_MODE_NO_CHANGE;
}

// ---------------------------------------------------------------------------
// Reading chain

// Supply ripple reaches the bridge output; each block is corrected by the
// supply's deviation from its target.
static void CorrectRipple(s16* out) {
    s16 ref = Pl_Voltage2Digits(pl.target_mv);
    s16 k;
    // Gain per variant and port setting; example for variant 0 in CC (k 8): a channel-12 deviation
    // of 10 digits takes 8 digits off channel 9. Deviations of up to 4 digits are left alone, and
    // debug bit 0x40 turns the correction off.
    if (pl.variant == 0)
        k = pl.port_bits == PL_PORT_CC ? 8 : 50;
    else
        k = pl.port_bits == PL_PORT_CC ? 18 : 80;
    for (u8 i = 0; i < PL_HISTORY; i++) {
        s16 d = (s16)(pl_sigfilt.sum12[i] - ref);
        out[i] = pl_sigfilt.sum9[i];
        if (!(debug[0] & 0x40) && Abs(d) > 4)
            out[i] = (s16)(out[i] - MulDiv(d, k, 10));
    }
    // spread_mv is the largest distance of the four newest corrected blocks from their average;
    // BalanceBridge takes it as the stability measure.
    s16 avg = Average(out, 4);
    s16 dev = 0;
    for (u8 i = 0; i < 4; i++)
        if (Abs((s16)(out[i] - avg)) > dev)
            dev = Abs((s16)(out[i] - avg));
    pl_sigfilt.avg9 = avg;
    pl_sigfilt.spread_mv = Digits2Millivolts(dev);
    pl_sigfilt.avg10 = CorrectedSignal10();
}

// CC uses the per-sensor table, power saving the fixed tables above.
static const s16* ZeroDriftTable() {
    if (pl.port_bits == PL_PORT_CC)
        return ec_pl_atk[PL];
    return pl.variant == 0 ? atk_mk221_ps : atk_mk211_ps;
}

static s16 ZeroDrift() {
    return Compensate('A', 0, tmp.t_norm[1], ZeroDriftTable());
}

void MeasureSensorPl() {
    sensor_t* p = &sensors[PL];
    // switch_done goes from 1 to 2 here, so the filter is cleared and the jump guard armed once
    // per completed switch.
    if (pl.switch_done == 1) {
        ClearFilter(PL);
        pl.jump_reject = 1;
        pl.switch_done = 2;
    }

    s16 c9[PL_HISTORY];
    CorrectRipple(c9);
    u8 offset = pl.mode == PL_MODE_CC ? pl_extra.zero_offset2 : pl_extra.zero_offset1;
    // Average of the three newest corrected blocks, less the zero offset of the mode, stored in
    // millivolts by AcceptZeroPoint.
    gas.digits[PL] = (s16)(Average(c9, 3) - Millivolts2Digits(offset));

    s16 n = Limit(Amplified2Norm(gas.digits[PL], 100, p->adc_offset, p->adc_span), -5000, 15000);
    // The first reading after a switch may still carry the step of the bridge.
    if (pl.jump_reject && Abs(Sub(n, p->norm_raw)) > 50)
        n = p->norm_raw;
    pl.jump_reject = 0;
    // While switching the unfiltered value is stored, so the filter history is not filled with the
    // switch step.
    if (!pl.switching)
        n = DynFilter(n, 100, flt.history[PL], &flt.n[PL]);
    p->norm_raw = n;

    s16 span = p->sgas.span_akt;
    // The span is negative, so -span gives a positive scale from drift to norm units.
    p->norm_zero = Add(n, MulDiv(ZeroDrift(), NORM_FULL, (s16)-span));
    p->norm_temp = Compensate('M', p->norm_zero, tmp.t_norm[1], ec_pl_mtk[PL]);
    if (pl.mode == PL_MODE_POWER_SAVE && p->sgas.ga == GA_CH4)
        p->norm_temp = MulDiv(p->norm_temp, pl.variant == 0 ? 110 : 120, 100);

    // After going back to full power the bead overshoots; small readings are
    // held at zero while that fades.
    pl.suppress_norm = MulDiv(pl.suppress, NORM_FULL, (s16)-span);
    if (p->norm_temp > 0) {
        // Readings up to suppress_norm show 0 and those up to twice it are stretched from 0, so
        // the curve is continuous: with suppress_norm 100, 150 gives 100 and 200 stays 200.
        if (p->norm_temp <= pl.suppress_norm)
            p->norm_temp = 0;
        else if (p->norm_temp <= 2 * pl.suppress_norm)
            p->norm_temp = (s16)(2 * (p->norm_temp - pl.suppress_norm));
    }
    pl.suppress = (s16)(pl.suppress - pl.suppress_step);
    if (pl.suppress < 0)
        pl.suppress = 0;

    // During a port settle the stages above are updated but norm_lin keeps its last value.
    if (pl.settle)
        return;
    // During a switch norm_lin is frozen at its last linearised value.
    if (!pl.switching) {
        p->norm_lin = Linearize(p->norm_temp, ec_pl_lin[PL]);
        u8 o2 = GetO2Idx();
        if (p->sgas.ga == GA_CH4 && pl.variant == 1 && o2 < NSENSORS &&
            !(gas.status[o2] & ST_ERRORS)) {
            s16 o = ChangePot(gas.readout[o2], sensors[o2].sgas.pot, -1);
            if (o < 200) {
                // Example: oxygen value 150 gives f = 50 * 12 / 10 = 60, then 60 * 1000 / 625 =
                // 96, so norm_lin is scaled by 1000/1096.
                s16 f = MulDiv(MulDiv((s16)(200 - o), 12, 10), 1000, 625);
                p->norm_lin = MulDiv(p->norm_lin, 1000, (s16)(1000 + f));
            }
        }
    }

    if (pl.mode == PL_MODE_POWER_SAVE) {
        // In the first 30 seconds of power saving, while channel 10 stays in the variant's quiet
        // window, the offset is re-learned so the reading becomes norm_at_switch + 20 (variant 0)
        // or - 20 (variant 1). Example: norm_at_switch 10 gives 30 for variant 0. Offsets learned
        // before the switch completes at 10 seconds are reset by HandlePellistorModeSwitch.
        if (pl.mode_seconds < 30) {
            s16 d = (s16)(pl_sigfilt.avg10 - pl.signal_at_switch);
            bool quiet = pl.variant == 0 ? (d >= -5 && d <= 7) : (d >= 8 && d <= 20);
            if (quiet)
                pl.lp_offset =
                    (s16)(p->norm_lin - pl.norm_at_switch + (pl.variant == 0 ? -20 : 20));
        }
        p->norm_lin = Sub(p->norm_lin, pl.lp_offset);
    }

    // A suspended bead reports over range on every stage.
    if (pl.suspended)
        p->norm_raw = p->norm_zero = p->norm_temp = p->norm_lin = NORM_OVER;
}

// ---------------------------------------------------------------------------
// Zero calibration

static void ZCFail(s8 code) {
    sensors[PL].cal_phase = CAL_FAILED;
    sensors[PL].cal_fail = code;
    ChangeSensorState(PL, SENSOR_RUN);
}

// Waits for the minimum timer, a full filter (16 values) and the end of any switch, but no longer
// than the maximum timer.
static bool ZeroStillWaiting() {
    const sensor_t* p = &sensors[PL];
    bool busy = p->cal_timer_min != 0 || flt.n[PL] < 16 || IsSwitching();
    return busy && p->cal_timer_max != 0;
}

// Bridge voltage expected when the bead reads the zero gas.
static s16 ExpectedBalance() {
    const sensor_t* p = &sensors[PL];
    s16 k = pl.variant == 0 ? 390 : 620;
    s16 zn = InvLinearize(Readout2Norm(p->zero_gas, p->sgas.mbb, p->sgas.mbe_max, p->sgas.res_min),
                          ec_pl_lin[PL]);
    s16 z = MulDiv(Abs(MulDiv(zn, (s16)-p->sgas.span_akt, NORM_FULL)), k, 1500);
    return (s16)(z - MulDiv(ZeroDrift(), k, 1500) + 200);
}

// Set when the bridge could not be balanced in power saving; the zero then goes on without a
// power-saving zero point.
static u8 zero_power_save_off;

static void AcceptZeroPoint(s16 v, s16 z) {
    sensor_t* p = &sensors[PL];
    // The offset stored is the distance of the balanced voltage from the expected one in
    // millivolts, cut to 8 bits.
    u8 d = (u8)(v - z);
    // A calibration-relevant error blocks the zero below service level 52; in CC that fails the
    // zero with 124, in power saving it only drops power saving.
    bool err = HasCalRelevantError(PL) && security < 52;
    if (pl.mode == PL_MODE_CC) {
        if (err) {
            ZCFail((s8)CAL_FAIL_ERROR_PRESENT);
            return;
        }
        pl_extra.zero_offset2 = d;
        pl_extra.zero_pwm2 = (u8)(OCR1A / 4);
        p->sgas.zero_akt = (s16)(GetVChannelSum(10) - GetVChannelSum(11));
    } else if (!err && !zero_power_save_off) {
        pl_extra.zero_offset1 = d;
        pl_extra.zero_pwm1 = (u8)(OCR1A / 4);
    } else {
        // Power saving cannot be offered without a zero point of its own.
        pl_extra.zero_offset1 = 0;
        pl_extra.zero_pwm1 = 0;
    }
    // SignalAdaption failing ends the zero with 127 below level 42; the zero points written above
    // stay in pl_extra for RestorePL to undo.
    if (SignalAdaption(PL) < 0 && security < 42) {
        ZCFail((s8)CAL_FAIL_ADAPTION);
        return;
    }
    // The first accepted point switches to the other mode for the second; after the second the
    // bead goes back to CC and the zero settles for at least 5 seconds.
    if (p->cal_step == 0) {
        p->cal_step = 1;
        p->cal_timer_max = 50;
        p->cal_timer_min = 5;
        pl.zero_count = 0;
        SwitchPellistorMode(pl.mode == PL_MODE_CC ? PL_MODE_POWER_SAVE : PL_MODE_CC);
        sim_log("Zero phase: Find 2nd zero point\n");
    } else {
        p->cal_step = CAL_STEP_SETTLE;
        p->cal_timer_min = 5;
        ClearFilter(PL);
        SwitchPellistorMode(PL_MODE_CC);
        sim_log("Zero phase: Finish\n");
    }
}

static void BalanceBridge() {
    sensor_t* p = &sensors[PL];
    // Running out of the 50-step maximum timer before a point is accepted fails the zero with 126.
    if (p->cal_timer_max == 0) {
        ZCFail(126);
        return;
    }
    if (p->cal_timer_min != 0 || IsSwitching())
        return;
    s16 v = Digits2Millivolts(pl_sigfilt.avg9);
    s16 stable = pl.mode == PL_MODE_POWER_SAVE ? 20 : 10;
    // zero_count counts consecutive blocks with a spread under 20 mV (power saving) or 10 mV (CC)
    // and stops at 255.
    if (pl_sigfilt.spread_mv < stable) {
        if (pl.zero_count < 255)
            pl.zero_count++;
    } else {
        pl.zero_count = 0;
    }
    s16 z = ExpectedBalance();
    // The window is 20 mV below to 40 mV above the expected voltage.
    bool inside = v >= z - 20 && v <= z + 40;
    if (pl.zero_count >= 2 && !inside) {
        s16 pwm = (s16)OCR1A.value;
        // The PWM steps by 100 when the voltage is off scale and otherwise by the error over 4 or
        // 6. Example: PWM 512, v 300, z 200, variant 0: 512 + 25 = 537, written as 536.
        s16 np;
        if (v < 20)
            np = (s16)(pwm - 100);
        else if (v <= 2200)
            np = (s16)(pwm + (v - z) / (pl.variant == 0 ? 4 : 6));
        else
            np = (s16)(pwm + 100);
        // End of range means the step would leave 0..1023 while the PWM is already within 10 of
        // that end.
        bool at_end = (np < 0 && pwm < 11) || (np > 1023 && pwm >= 1014);
        if (at_end) {
            if (pl.mode == PL_MODE_POWER_SAVE) {
                zero_power_save_off = 1;
                AcceptZeroPoint(v, z);
            } else {
                ZCFail(127);
            }
            return;
        }
        // Otherwise the step is clamped into range and kept a multiple of 4, so OCR1A / 4 stores
        // it exactly; the count restarts, so two stable blocks are needed before the next step.
        if (np < 0)
            np = 4;
        if (np > 1023)
            np = 1020;
        OCR1A = (u16)(np & ~3);
        pl.zero_count = 0;
        sim_log("PL zero PWM: %d\n", np & ~3);
        return;
    }
    // A point is taken only after 12 stable blocks in the window.
    if (inside && pl.zero_count > 11)
        AcceptZeroPoint(v, z);
}

// Zero state machine, stepped at 2 Hz: CAL_STEP_WAIT, then 2 samples the bridge voltage, 0 and 1
// balance the first and second zero point, CAL_STEP_SETTLE finishes. A suspended bead or a power
// error fails it at any step.
void ZeroPL() {
    sensor_t* p = &sensors[PL];
    if (pl.suspended || Pl_PowerError()) {
        p->cal_step = CAL_STEP_POWER_ERROR;
        ZCFail(CAL_FAIL_HIGH);
        return;
    }
    switch (p->cal_step) {
    case CAL_STEP_WAIT: {
        if (ZeroStillWaiting())
            return;
        p->zero_before = gas.readout[PL];
        s8 code = CheckZeroLimit(PL);
        if (code != 0) {
            ZCFail(code);
            return;
        }
        p->cal_step = 2;
        sim_log("Zero phase: Sample MVoltage\n");
        break;
    }
    case 2: {
        u16 sum = GetVChannelSum(10);
        // Channel-10 sum through the stage-2 gain and a variant divider into millivolts; values of
        // 20 to 100 mV are accepted, which fits the s8 mvoltage.
        s16 m = Digits2Millivolts(MulDiv(InvTriple((s16)sum), 12, pl.variant == 0 ? 212 : 112));
        u8 bounds = VDigitsBounds(sum);
        if (m <= 19 || bounds == 255) {
            ZCFail(CAL_FAIL_LOW);
            return;
        }
        if (m >= 101 || bounds == 1) {
            ZCFail(CAL_FAIL_HIGH);
            return;
        }
        pl_extra.mvoltage = (s8)m;
        CalculatePlVoltage();
        Pl_SetControlVoltage(pl.target_mv);
        // The bridge PWM starts from the middle of its 10-bit range.
        OCR1A = 512;
        p->cal_timer_max = 50;
        p->cal_timer_min = 0;
        pl.zero_count = 0;
        zero_power_save_off = 0;
        p->cal_step = 0;
        sim_log("Zero phase: Find 1st zero point\n");
        break;
    }
    case 0:
    case 1:
        BalanceBridge();
        break;
    case CAL_STEP_SETTLE:
        if (p->cal_timer_min != 0)
            return;
        p->cal_phase = CAL_SUCCEEDED;
        p->zero_after = gas.readout[PL];
        // The serial number is kept so PlIsNewSensor can tell when another bead is fitted.
        pl_zeroed_srnr = GetMkStruct(PL)->srnr;
        ChangeSensorState(PL, SENSOR_RUN);
        break;
    default:
        break;
    }
}

void StorePL() {
    sim_log("StorePL\n");
    // The whole extension record is saved; RestorePL puts back only the five zero fields.
    pl_storage = pl_extra;
}

void RestorePL() {
    sim_log("RestorePL\n");
    pl_extra.zero_pwm2 = pl_storage.zero_pwm2;
    pl_extra.zero_pwm1 = pl_storage.zero_pwm1;
    pl_extra.zero_offset2 = pl_storage.zero_offset2;
    pl_extra.zero_offset1 = pl_storage.zero_offset1;
    pl_extra.mvoltage = pl_storage.mvoltage;
    CalculatePlVoltage();
    Pl_SetControlVoltage(pl.target_mv);
    // The result of the adaption is not checked here.
    SignalAdaption(PL);
}

// Clamps the calibration gas to the top of the range and returns true when it had to.
bool CheckCalgasLimit() {
    I2C_GAS_STRUCT* g = &i2c_gas[PL];
    if (g->cgas <= sensors[PL].sgas.mbe_max)
        return false;
    g->cgas = sensors[PL].sgas.mbe_max;
    return true;
}

// False until a zero has recorded a serial number; true when the fitted bead's number differs.
bool PlIsNewSensor() {
    return pl_zeroed_srnr != 0 && pl_zeroed_srnr != GetMkStruct(PL)->srnr;
}

// ---------------------------------------------------------------------------
// Units

s16 VOL2LEL(s16 x) {
    return MulDiv(x, 100, 50);
}
s16 LEL2VOL(s16 x) {
    return MulDiv(x, 50, 100);
}

// Does nothing if the record is already in %LEL (ge 3), so a second call cannot change it again.
void ConvertPl2Lel() {
    SEN_GAS_STRUCT* g = &sensors[4].sgas;
    if (g->ge == 3)
        return;
    g->mbe_act = 1000;
    g->mbe_max = 1000;
    g->pot = -1;
    g->res_min = 5;
    g->band = 25;
    g->ge = 3;
}

void ConvertPl2Vol() {
    SEN_GAS_STRUCT* g = &sensors[4].sgas;
    if (g->ge == 2)
        return;
    g->mbe_act = 500;
    g->mbe_max = 500;
    g->pot = -2;
    g->res_min = 2;
    g->band = 14;
    g->ge = 2;
}

// Scales the three table coefficients and the calibration gas of the gas table by mul/div.
static void ScaleGastab(s16 mul, s16 div) {
    I2C_GAS_STRUCT* g = &i2c_gas[4];
    g->a0 = MulDiv(g->a0, mul, div);
    g->a1 = MulDiv(g->a1, mul, div);
    g->a2 = MulDiv(g->a2, mul, div);
    g->cgas = MulDiv(g->cgas, mul, div);
}

void ConvertPlGastab2Vol() {
    if (i2c_gas[4].ge == 2)
        return;
    ScaleGastab(50, 100);
    i2c_gas[4].pot = -2;
    i2c_gas[4].ge = 2;
    LimitAlarmThresholds(4);
}

void ConvertPlGastab2Lel() {
    if (i2c_gas[4].ge == 3)
        return;
    ScaleGastab(100, 50);
    i2c_gas[4].pot = -1;
    i2c_gas[4].ge = 3;
    LimitAlarmThresholds(4);
}

// Rescales the actual span by mul/div and re-adapts. Example: 4.4 to 5.0 turns a span of -1400
// into about -1590.
static void ChangeLelStandard(s16 mul, s16 div) {
    sensors[PL].sgas.span_akt = MulDiv(sensors[PL].sgas.span_akt, mul, div);
    SignalAdaption(PL);
}

// Returns 0 when nothing changes, 1 after a conversion and 255 for a gas that cannot be converted.
// lel is the standard as 44 or 50; the current one is kept in the gas table.
u8 ConvertPlUnit(u8 unit, u8 lel) {
    SEN_GAS_STRUCT* g = &sensors[PL].sgas;
    u8* standard = &i2c_gas[PL].lel;
    if (g->ga == GA_CH4 && g->ge == GE_LEL) {
        if (unit == GE_LEL && lel == *standard) {
            sim_log("ConvertPlUnit: *nothing*\n");
            *standard = lel;
            return 0;
        }
        if (unit == GE_LEL && *standard == 44 && lel == 50) {
            sim_log("ConvertPlUnit: %%UEG 4.4 -> 5.0\n");
            ChangeLelStandard(50, 44);
            *standard = lel;
            return 1;
        }
        if (unit == GE_LEL && *standard == 50 && lel == 44) {
            sim_log("ConvertPlUnit: %%UEG 5.0 -> 4.4\n");
            ChangeLelStandard(44, 50);
            *standard = lel;
            return 1;
        }
        // Units other than LEL and Vol% fall through to nothing.
        if (unit == GE_VOL) {
            sim_log("ConvertPlUnit: %%UEG -> Vol%%\n");
            // Vol% readings are always referred to the 5.0 standard.
            if (*standard == 44) {
                ChangeLelStandard(50, 44);
                *standard = 50;
            }
            ConvertPl2Vol();
            ConvertPlGastab2Vol();
            return 1;
        }
        sim_log("ConvertPlUnit: *nothing*\n");
        return 0;
    }
    if (g->ga == GA_CH4 && g->ge == GE_VOL) {
        if (unit != GE_LEL) {
            sim_log("ConvertPlUnit: *nothing*\n");
            return 0;
        }
        sim_log("ConvertPlUnit: Vol%% -> %%UEG\n");
        // A Vol% sensor is on the 5.0 standard, so only a target of 44 needs the span rescaled.
        if (lel == 44)
            ChangeLelStandard(44, 50);
        *standard = lel;
        ConvertPl2Lel();
        ConvertPlGastab2Lel();
        return 1;
    }
    if (g->ga == GA_C3H8) {
        sim_log("ConvertPlUnit: C3H8 -> CH4\n");
        // Methane gives about half the propane signal on the bead.
        g->span_nom = (s16)(g->span_nom * 2);
        g->span_akt = (s16)(g->span_akt * 2);
        g->ga = GA_CH4;
        // Any lel other than 50 becomes 44, and a unit other than LEL or Vol% keeps the existing
        // unit fields.
        if (unit == GE_LEL) {
            *standard = lel == 50 ? 50 : 44;
        } else if (unit == GE_VOL) {
            ConvertPl2Vol();
            ConvertPlGastab2Vol();
        }
        return 1;
    }
    sim_log("ConvertPlUnit: illegal choice\n");
    return 255;
}
