/*
 * Runs the measuring chain and state machine of five logical sensors: positions 0 to 3 are
 * electrochemical and position 4 is the catalytic head. HandleSensors is called from the main loop
 * and consumes the time-base flags in sensor_timing. Once a second it measures each measuring
 * sensor, computes its readout and advances warm-up. On every step it drives the zero and span
 * calibrations. Here state changes go through ChangeSensorState, which checks the transition,
 * books the outcome of a calibration being left and sets up flags and timers for the new state.
 * Calibrations step through wait, evaluate and settle, with a backup value restored on failure;
 * their outcome is tagged by day and later merged into the stored history by SaveCalDates. The
 * rest are queries, the power-up head test, parameter loading and operating-hour counting per
 * physical head, which Logical2Physical maps from logical sensors.
 */
#include "sensor.h"

#include "adc.h"
#include "alm.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "css.h"
#include "hardware.h"
#include "intervals.h"
#include "ioavr.h"
#include "log.h"
#include "main.h"
#include "msr.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "srv.h"
#include "string_db.h"

// Working state of each logical sensor; throughout this file index 4 is treated as the catalytic
// head and indices below 4 as electrochemical.
sensor_t sensors[NSENSORS];
// Per-sensor readings and counters; warmup, tb_count and neg_hold are counted down once a second
// by HandleSensors.
gas_t gas;
// Filter state per sensor; flt.n counts settled samples and is set to 0 to restart settling.
// StillWaiting needs 16 samples and IsStable_Disp needs more than 10.
flt_t flt;
// Bit p is set when the lifetime record of physical head p is loaded, as tested by IsLtLoaded;
// para_mk_loaded does the same for IsMkLoaded.
u8 para_lt_loaded;
u8 para_mk_loaded;
// Bit s makes CalculateReadout restart the peak of sensor s from the current reading; the bit is
// cleared once that has happened.
u8 peak_reset_flags;

// sensor_timing: the time base sets 1 and, half a second later, 3; the
// once-a-second work runs on the step with bit 1.
#define TIMING_ACTIVE 0x01
#define TIMING_SECOND 0x02

// Device option byte 64: readings are shown without the tolerance band.
#define OPT_REAL_VALUES 0x20

// While more than this many warm-up seconds remain, the filter count is forced back to 0 every
// second.
#define TB_WARMUP_FILTER 15 // warm-up seconds above which the filter is kept short
// Reload of gas.neg_hold: a reading must stay negative for about this many seconds before it is
// shown below zero.
#define NEG_HOLD_SECONDS 4
// Time-base ticks waited after each edge of the test pulse before the channels are sampled.
#define SENSOR_TEST_TICKS 28

// Temperature channels of the EC board and of the catalytic board.
#define VCH_TEMP_EC 14
#define VCH_TEMP_PL 15

// Second counters stop at zero instead of wrapping below it.
static void DecrementIfSet(u8* v) {
    if (*v)
        (*v)--;
}

static bool IsO2(u8 s) {
    return sensors[s].sgas.ga == GA_O2;
}

static bool PlPowerSaving() {
    return pl.mode == PL_MODE_POWER_SAVE;
}

// ---------------------------------------------------------------------------
// Main-loop task

void HandleSensors() {
    // The flags are copied and cleared before the loop, so each time-base step is handled once. A
    // call made when bit 0 is clear does nothing.
    u8 timing = sensor_timing;
    sensor_timing = 0;
    if (!(timing & TIMING_ACTIVE))
        return;
    bool second = (timing & TIMING_SECOND) != 0;

    for (u8 s = 0; s < NSENSORS; s++) {
        sensor_t* p = &sensors[s];
        // Warm-up and tolerance-band counters run down even for sensors that are not measuring.
        if (second) {
            DecrementIfSet(&gas.tb_count[s]);
            DecrementIfSet(&gas.warmup[s]);
        }
        if (!(p->flags & SEN_FLAG_MEASURING))
            continue;

        // Electrochemical sensors are measured once a second. The catalytic sensor runs slope
        // detection on every step and its mode logic once a second.
        if (s < 4) {
            if (second)
                MeasureSensorEC(s);
        } else {
            PlFastDetectGasSlope();
            if (second) {
                u8 m = GetSmartSwitch();
                // mode_seconds saturates at 255; CalculateReadout tests it against 15.
                if (pl.mode_seconds != 255)
                    pl.mode_seconds++;
                if (m != PL_MODE_NO_CHANGE)
                    SwitchPellistorMode(m);
                HandlePellistorModeSwitch();
                MeasureSensorPl();
            }
        }
        if (second) {
            CalculateReadout(s);
            DecrementIfSet(&p->cal_timer_min);
            DecrementIfSet(&p->cal_timer_max);
            DecrementIfSet(&gas.neg_hold[s]);
        }
        // Voltage control of the catalytic head runs on every step, after any measurement.
        if (s == 4)
            Pl_ControlVoltage();

        // This switch runs on every step, so calibration steps can advance twice a second while
        // their timers count whole seconds.
        switch (p->state) {
        case SENSOR_WARMUP:
            // With svz 4 the warm-up is 20 seconds, and the filter is held at 0 until 15 remain.
            // When tb_count reaches 0, meaning the reading stayed in the tolerance band long
            // enough, the rest of the warm-up is dropped and the sensor runs.
            if (gas.warmup[s] > TB_WARMUP_FILTER)
                flt.n[s] = 0;
            if (gas.tb_count[s] == 0) {
                gas.warmup[s] = 0;
                sim_log("Sensor %d: Inside tolerance band, warm-up finished\n", s);
            }
            if (gas.warmup[s] == 0)
                ChangeSensorState(s, SENSOR_RUN);
            break;
        case SENSOR_ZERO:
            if (s == 4)
                ZeroPL();
            else
                ZeroEC(s);
            break;
        case SENSOR_CAL:
            CalECPL(s);
            break;
        default:
            break;
        }
    }
}

// Indices above 4 are ignored.
void MeasureSensor(u8 s) {
    if (s < 4)
        MeasureSensorEC(s);
    else if (s == 4)
        MeasureSensorPl();
}

// ---------------------------------------------------------------------------
// Reading chain

static u8 EcChannel(u8 s) {
    // Sensor 0 reads channel 2 when head 0 has type 34 and channel 3 otherwise; sensors 1 to 3
    // read channels 3 to 5.
    if (s == 0)
        return GetMkStruct(0)->styp_gase == 34 ? 2 : 3;
    return (u8)(s + 2);
}

void MeasureSensorEC(u8 s) {
    sensor_t* p = &sensors[s];
    u8 ch = EcChannel(s);
    ResetNewSum(ch);
    s16 sum = (s16)GetVChannelSum(ch);
    // DynFilter updates the sensor's history and its settled-sample count flt.n as it filters.
    gas.digits[s] = DynFilter(sum, flt.threshold[s], flt.history[s], &flt.n[s]);
    // The raw norm is clamped to -5000..15000 before any compensation.
    p->norm_raw = Limit(ADC2Norm(gas.digits[s], p->adc_offset, p->adc_span), -5000, 15000);

    s16 t = tmp.t_norm[0];
    // The order is additive drift ('A'), then multiplicative temperature correction ('M'), then
    // linearisation, all at the temperature of channel 0. As an example of the drift scaling, with
    // span_nom 1000 and span_akt 800 the drift term is enlarged by 1000/800, i.e. 1.25 times.
    s16 c = Compensate('A', 0, t, ec_pl_atk[s]);
    // The drift table is in norm of the nominal sensitivity; a photo-ionisation
    // head's is in norm of full sensitivity.
    if (IsPID(s))
        c = MulDiv(c, NORM_FULL, Abs(p->sgas.span_akt));
    else
        c = MulDiv(c, p->sgas.span_nom, p->sgas.span_akt);
    p->norm_zero = Add(p->norm_raw, c);
    p->norm_temp = Compensate('M', p->norm_zero, t, ec_pl_mtk[s]);
    p->norm_lin = Linearize(p->norm_temp, ec_pl_lin[s]);
}

// Called once a second. It turns norm_lin into the shown reading through cross-gas compensation,
// conversion to readout, tolerance band, negative hold, rounding and peak tracking. Out-of-range
// indices return without effect.
void CalculateReadout(u8 s) {
    if (s >= NSENSORS)
        return;
    sensor_t* p = &sensors[s];
    const SEN_GAS_STRUCT* g = &p->sgas;
    bool tb = UseToleranceBand();
    bool power_saving = s == 4 && PlPowerSaving();

    gas.norm[s] = Kompensation_Quergase(p->norm_lin, s);
    s16 r = Norm2Readout(gas.norm[s], g->mbb, g->mbe_max);

    // Oxygen is banded around ChangePot(209, -1, pot); every other gas is banded around mbb.
    s16 reference = IsO2(s) ? ChangePot(209, -1, g->pot) : g->mbb;
    // Toleranzband always updates tb_count, which ends warm-up, but its result replaces the
    // reading only when the band is in use. Power saving passes 2 instead of 1.
    s16 t = Toleranzband(r, reference, g->band, power_saving ? 2 : 1, &gas.tb_count[s]);
    if (tb)
        r = t;

    // A negative value is shown only once it has lasted a few seconds.
    if (r < 0 && tb) {
        // neg_hold is reloaded to 4 on each second the reading is not negative and counts down in
        // HandleSensors. A negative reading therefore shows as 0 until it has lasted about four
        // seconds. In power saving it always shows as 0 and asks for full power.
        if (gas.neg_hold[s])
            r = 0;
        if (power_saving) {
            PlFullPowerRequest();
            sim_log("WT: Messwert < 0, fordere 2W-Betrieb an.\n");
            r = 0;
        }
    } else {
        gas.neg_hold[s] = NEG_HOLD_SECONDS;
    }

    r = Round(r, g->res_min);
    // In power-saving mode, once more than 15 seconds have passed in that mode, any non-zero
    // banded reading also requests full power and is shown as 0.
    if (power_saving && tb && r != 0 && pl.mode_seconds > 15) {
        PlFullPowerRequest();
        sim_log("WT: Toleranzband an und Messwert != 0, fordere 2W-Betrieb an.\n");
        r = 0;
    }
    gas.readout[s] = r;

    // The peak is kept only while the sensor counts, by the same test as IsFullMeasuring. Without
    // peak_hold the peak follows the reading; otherwise oxygen keeps its lowest value and other
    // gases their highest. A reset bit waits until the sensor counts again.
    u8 bit = (u8)(1u << s);
    bool shown = device.state != DEVICE_MEASURING || (p->mon_flags & SEN_MON_SHOWN);
    if ((p->flags & SEN_FLAG_MEASURING) && !(s == 4 && pl.suspended) && shown) {
        if (!peak_hold || (peak_reset_flags & bit))
            gas.peak[s] = r;
        else if (IsO2(s) ? r < gas.peak[s] : r > gas.peak[s])
            gas.peak[s] = r;
        peak_reset_flags &= (u8)~bit;
    }

    CheckMBTempPower(s);
}

// ---------------------------------------------------------------------------
// State machine

// Whether `to` may be entered from `from`; leaving defective is checked apart.
static bool MayEnter(u8 from, u8 to) {
    // Zero and span may start only from run. Warm-up may be entered from down, run or defective.
    // Down, run and defective may be entered from any state, and any other target is refused.
    switch (to) {
    case SENSOR_WARMUP:
        return from == SENSOR_DOWN || from == SENSOR_RUN || from == SENSOR_DEFECTIVE;
    case SENSOR_ZERO:
    case SENSOR_CAL:
        return from == SENSOR_RUN;
    case SENSOR_DOWN:
    case SENSOR_RUN:
    case SENSOR_DEFECTIVE:
        return true;
    default:
        return false;
    }
}

// Tags the day and the outcome, marks the service change and raises service event 5 for zero or 6
// for span.
static void BookCalibration(u8 s, char kind, bool ok) {
    UpdateCalDate(s, kind, ok);
    srv_changes[s] |= kind == 'z' ? SRV_CHG_ZERO : SRV_CHG_SPAN;
    SetSrvEvent(s, kind == 'z' ? 5 : 6);
}

// Books the calibration that is being left. A waiting one becomes aborted and is not booked. A
// failed one gets its backup restored and is booked as failed. Phase 4 is booked as failed without
// a restore, and a succeeded one is booked as good.
static void LeaveCalibration(u8 s, u8 old) {
    sensor_t* p = &sensors[s];
    char kind = old == SENSOR_ZERO ? 'z' : 'c';
    switch (p->cal_phase) {
    case CAL_WAITING:
        p->cal_phase = CAL_ABORTED;
        break;
    case CAL_FAILED:
        if (old == SENSOR_ZERO)
            RestoreZero(s);
        else
            RestoreCal(s);
        BookCalibration(s, kind, false);
        break;
    case 4:
        BookCalibration(s, kind, false);
        break;
    case CAL_SUCCEEDED:
        BookCalibration(s, kind, true);
        break;
    default:
        break;
    }
}

static void EnterWarmup(u8 s) {
    sensor_t* p = &sensors[s];
    if (s == 4) {
        SwitchPellistorMode(PL_MODE_CC);
        EnablePellistor();
    }
    // Warm-up lasts svz × 5 seconds, clamped to 0..255; for example svz 60 gives 300, stored as
    // 255. The tolerance band must hold for 10 seconds to end it early.
    s16 w = (s16)(GetMkStruct(s)->svz * 5);
    gas.warmup[s] = (u8)Limit(w, 0, 255);
    gas.tb_count[s] = 10;
    gas.status[s] = ST_WUP;
    // A sensor that comes back from defective is measuring again.
    p->flags = (u8)((p->flags & ~SEN_FLAG_DEFECTIVE) | SEN_FLAG_MEASURING);
}

void ChangeSensorState(u8 s, u8 state) {
    if (s >= NSENSORS)
        return;
    sensor_t* p = &sensors[s];
    // Without loaded parameters, any request other than down or defective turns into defective
    // with defect code 1.
    if (!(p->flags & SEN_FLAG_PARA_LOADED) && state != SENSOR_DOWN && state != SENSOR_DEFECTIVE) {
        sim_log("*** ChangeSensorState: para_loaded=0, state != DOWN/DEFECTIVE ***\n");
        p->defect_code = 1;
        state = SENSOR_DEFECTIVE;
    }
    u8 old = p->state;
    // Asking for the current state does nothing and sends no notification.
    if (state == old)
        return;
    // A defective sensor moves to down without clearing its defect flag, its other set-up steps or
    // the notification. It can leave for any other state only if the head test found it present.
    if (old == SENSOR_DEFECTIVE) {
        if (state == SENSOR_DOWN) {
            // The defect mark stays until the sensors are started anew.
            p->state = SENSOR_DOWN;
            return;
        }
        if (!(p->flags & SEN_FLAG_PRESENT))
            return;
    }
    // From down or defective a run request passes through warm-up.
    if (state == SENSOR_RUN && (old == SENSOR_DOWN || old == SENSOR_DEFECTIVE))
        state = SENSOR_WARMUP;
    if (!MayEnter(old, state))
        return;

    // The old calibration is booked before the new state is set up. FailCalibration sets the phase
    // first so this step restores and books it as failed.
    if (old == SENSOR_ZERO || old == SENSOR_CAL)
        LeaveCalibration(s, old);

    switch (state) {
    case SENSOR_RUN:
        gas.status[s] = 0;
        if (s == 4)
            SwitchPellistorMode(PL_MODE_CC);
        break;
    case SENSOR_WARMUP:
        EnterWarmup(s);
        break;
    case SENSOR_DOWN:
        p->flags &= (u8) ~(SEN_FLAG_DEFECTIVE | SEN_FLAG_MEASURING);
        gas.status[s] = 0;
        if (s == 4)
            DisablePellistor();
        break;
    case SENSOR_DEFECTIVE:
        p->flags = (u8)((p->flags & ~SEN_FLAG_MEASURING) | SEN_FLAG_DEFECTIVE);
        if (s == 4)
            DisablePellistor();
        break;
    case SENSOR_ZERO:
        // A zero waits at least 50 seconds for oxygen and 10 for other gases, and at most 180. The
        // old zero is backed up before any change.
        p->cal_timer_min = IsO2(s) ? 50 : 10;
        p->cal_timer_max = 180;
        p->cal_kind = SENSOR_ZERO;
        p->cal_phase = CAL_WAITING;
        StoreZero(s);
        p->cal_step = CAL_STEP_WAIT;
        sim_log("Zero phase: Wait stable\n");
        if (s == 4)
            pl.zero_count = 0;
        break;
    case SENSOR_CAL:
        p->cal_timer_min = 25;
        p->cal_timer_max = 180;
        p->cal_kind = SENSOR_CAL;
        p->cal_phase = CAL_WAITING;
        StoreCal(s);
        p->cal_step = CAL_STEP_WAIT;
        sim_log("Cal phase: Wait stable\n");
        if (s == 4)
            SwitchPellistorMode(PL_MODE_CC);
        break;
    default:
        break;
    }
    // The state is written last, after its set-up, and the host is notified with event 4.
    p->state = state;
    sim_notify(4, s); // the host logs the new state
}

// ---------------------------------------------------------------------------
// Calibration

static void FailCalibration(u8 s, s8 code) {
    sensors[s].cal_phase = CAL_FAILED;
    sensors[s].cal_fail = code;
    ChangeSensorState(s, SENSOR_RUN);
}

// Waiting continues while the minimum timer runs, the filter has fewer than 16 samples or the
// catalytic head is switching. Once the 180-second maximum runs out, evaluation proceeds
// regardless.
static bool StillWaiting(u8 s) {
    const sensor_t* p = &sensors[s];
    bool busy = p->cal_timer_min != 0 || flt.n[s] < 16 || (s == 4 && IsSwitching());
    return busy && p->cal_timer_max != 0;
}

// The stored-value change that moves norm n to the norm of `gas_value`.
static s16 LinearDelta(u8 s, s16 gas_value, s16 n, s16* a, s16* b) {
    const SEN_GAS_STRUCT* g = &sensors[s].sgas;
    *a = InvLinearize(Readout2Norm(gas_value, g->mbb, g->mbe_max, g->res_min), ec_pl_lin[s]);
    *b = InvLinearize(n, ec_pl_lin[s]);
    return Sub(*b, *a);
}

// Skipped at security 30 and above or for a new catalytic head. Limits by security: up to 10 gives
// ±770; 11 gives ±1000; 12 to 19 gives an upper limit of 1500 only; 20 to 29 gives 2000 only. For
// example, norm 800 at security 0 returns CAL_FAIL_HIGH.
s8 CheckZeroLimit(u8 s) {
    if (security >= 30 || (s == 4 && PlIsNewSensor()))
        return 0;
    s16 n = gas.norm[s];
    s16 lo = -32767;
    s16 hi;
    if (security <= 10) {
        lo = -770;
        hi = 770;
    } else if (security == 11) {
        lo = -1000;
        hi = 1000;
    } else if (security < 20) {
        hi = 1500;
    } else {
        hi = 2000;
    }
    if (n > hi)
        return CAL_FAIL_HIGH;
    if (n < lo)
        return CAL_FAIL_LOW;
    return 0;
}

// Also used by span calibration. Alarm bits are cleared, and a negative adaption result fails the
// calibration unless security is 52 or more.
bool ZeroCalAdaptionEC(u8 s) {
    gas.status[s] &= (u16)~ST_ALARMS;
    if (SignalAdaption(s) < 0 && security < 52) {
        FailCalibration(s, CAL_FAIL_ADAPTION);
        return false;
    }
    return true;
}

// Called on every step in the zero state, and each call moves at most one step. Evaluate checks
// the limits and errors, shifts the zero and then settles for 2 seconds with a fresh filter before
// recording zero_after.
void ZeroEC(u8 s) {
    sensor_t* p = &sensors[s];
    if (p->cal_step == CAL_STEP_WAIT) {
        if (StillWaiting(s))
            return;
        p->cal_step = CAL_STEP_EVALUATE;
        sim_log("Sensor %d: Zero phase: Do zero\n", s);
        return;
    }
    if (p->cal_step == CAL_STEP_EVALUATE) {
        p->zero_before = gas.readout[s];
        s8 code = CheckZeroLimit(s);
        if (code != 0) {
            FailCalibration(s, code);
            return;
        }
        if (HasCalRelevantError(s) && security < 52) {
            FailCalibration(s, (s8)CAL_FAIL_ERROR_PRESENT);
            return;
        }
        s16 a, b;
        s16 d = LinearDelta(s, p->zero_gas, gas.norm[s], &a, &b);
        // The norm difference is converted into zero units through span_akt/NORM_FULL.
        p->sgas.zero_akt = Add(p->sgas.zero_akt, MulDiv(d, p->sgas.span_akt, NORM_FULL));
        if (!ZeroCalAdaptionEC(s))
            return;
        sim_log("Sensor %d: Zero phase: Finish\n", s);
        p->cal_step = CAL_STEP_SETTLE;
        p->cal_timer_min = 2;
        flt.n[s] = 0;
        return;
    }
    if (p->cal_step == CAL_STEP_SETTLE && p->cal_timer_min == 0) {
        p->zero_after = gas.readout[s];
        p->cal_phase = CAL_SUCCEEDED;
        ChangeSensorState(s, SENSOR_RUN);
    }
}

// Signal and sensitivity checks of a span; 0 when the span may be taken.
static s8 CheckSpan(u8 s, s16 n, s16 a, s16 b) {
    sensor_t* p = &sensors[s];
    if (IsPID(s)) {
        if (n < 200)
            return CAL_FAIL_LOW;
    } else if (n < 330) {
        return CAL_FAIL_LOW;
    } else if (n <= 769) {
        // A weak signal is trusted only at the service levels.
        return security < 32 ? CAL_FAIL_LOW : 0;
    }
    if (security < 12) {
        s16 c = p->cal_gas;
        s16 r = gas.readout[s];
        if (r < Sub(c, c / 4) || r > Add(c, c / 4))
            return CAL_FAIL_LOW;
    }
    s16 ratio = MulDiv(100, MulDiv(p->sgas.span_akt, b, a), p->sgas.span_nom);
    s16 lo = s == 4 ? 25 : 30;
    s16 hi = s == 4 ? 200 : 140;
    if (ratio < lo)
        return CAL_FAIL_SENS_LOW;
    if (ratio > hi)
        return CAL_FAIL_SENS_HIGH;
    return 0;
}

void CalECPL(u8 s) {
    sensor_t* p = &sensors[s];
    // A suspended catalytic head or a power error fails the span at whatever step it is in.
    if (s == 4 && (pl.suspended || Pl_PowerError())) {
        p->cal_step = CAL_STEP_POWER_ERROR;
        FailCalibration(s, CAL_FAIL_HIGH);
        return;
    }
    if (p->cal_step == CAL_STEP_WAIT) {
        if (StillWaiting(s))
            return;
        sim_log("Sensor %d: Cal phase: Do cal\n", s);
        p->cal_step = CAL_STEP_EVALUATE;
        return;
    }
    if (p->cal_step == CAL_STEP_EVALUATE) {
        p->cal_before = gas.readout[s];
        s16 a, b;
        LinearDelta(s, p->cal_gas, gas.norm[s], &a, &b);
        s8 code = CheckSpan(s, gas.norm[s], a, b);
        if (code == 0 && HasCalRelevantError(s) && security < 52)
            code = (s8)CAL_FAIL_ERROR_PRESENT;
        if (code != 0) {
            FailCalibration(s, code);
            return;
        }
        // The span is scaled by b/a so that the current norm maps to the gas value; the settle
        // step then waits 4 seconds.
        p->sgas.span_akt = MulDiv(p->sgas.span_akt, b, a);
        if (!ZeroCalAdaptionEC(s))
            return;
        sim_log("Sensor %d: Cal phase: Finish\n", s);
        p->cal_step = CAL_STEP_SETTLE;
        p->cal_timer_min = 4;
        flt.n[s] = 0;
        return;
    }
    if (p->cal_step == CAL_STEP_SETTLE && p->cal_timer_min == 0) {
        p->cal_phase = CAL_SUCCEEDED;
        p->cal_after = gas.readout[s];
        ChangeSensorState(s, SENSOR_RUN);
    }
}

void StoreZero(u8 s) {
    sim_log("StoreZero %d\n", s);
    // cal_backup holds a single value: the zero or the span of whichever calibration began last.
    sensors[s].cal_backup = sensors[s].sgas.zero_akt;
    if (s == 4)
        StorePL();
}

void RestoreZero(u8 s) {
    sim_log("RestoreZero %d\n", s);
    sensors[s].sgas.zero_akt = sensors[s].cal_backup;
    if (s == 4)
        RestorePL();
    SignalAdaption(s);
}

void StoreCal(u8 s) {
    sim_log("StoreCal %d\n", s);
    sensors[s].cal_backup = sensors[s].sgas.span_akt;
}

void RestoreCal(u8 s) {
    sim_log("RestoreCal %d\n", s);
    sensors[s].sgas.span_akt = sensors[s].cal_backup;
    SignalAdaption(s);
}

// Bit 0 of cal_fail_bits and cal_tagged stands for zero and bit 1 for span; SaveCalDates writes
// only tagged entries.
void UpdateCalDate(u8 s, char kind, bool ok) {
    sensor_t* p = &sensors[s];
    u16 day = Seconds2Days(GetSeconds());
    if (kind == 'z') {
        p->zero_day = day;
        if (ok)
            p->cal_fail_bits &= (u8)~0x01;
        else
            p->cal_fail_bits |= 0x01;
        p->cal_tagged |= 0x01;
        sim_log("UpdateCalDate: tagging zero %s for sensor %d\n", ok ? "success" : "fail", s);
    } else {
        p->span_day = day;
        if (ok)
            p->cal_fail_bits &= (u8)~0x02;
        else
            p->cal_fail_bits |= 0x02;
        p->cal_tagged |= 0x02;
        sim_log("UpdateCalDate: tagging cal %s for sensor %d\n", ok ? "success" : "fail", s);
    }
    IntervalInfo();
}

// Newest entry first: entry 0 makes room unless it already holds `day`.
static void PushHistory(u16* days, s16* values, u16 day) {
    if ((days[0] & 0x7FFF) == day)
        return;
    days[2] = days[1];
    values[2] = values[1];
    days[1] = days[0];
    values[1] = values[0];
}

void UpdateSencalFromCal(u8 s, SEN_CAL_STRUCT* cal) {
    const sensor_t* p = &sensors[s];
    if (p->cal_tagged & 0x01) {
        PushHistory(cal->zero_day, cal->zero_val, p->zero_day);
        // A failure writes only the marked day, and entry 0 keeps the value it already had.
        if (p->cal_fail_bits & 0x01) {
            cal->zero_day[0] = (u16)(p->zero_day | 0x8000);
        } else {
            cal->zero_day[0] = p->zero_day;
            cal->zero_val[0] = p->sgas.zero_akt;
        }
        sim_log("UpdateSencalFromCal: updating zero\n");
    }
    if (p->cal_tagged & 0x02) {
        PushHistory(cal->span_day, cal->span_val, p->span_day);
        if (p->cal_fail_bits & 0x02) {
            cal->span_day[0] = (u16)(p->span_day | 0x8000);
        } else {
            cal->span_day[0] = p->span_day;
            cal->span_val[0] = CssInvFactorize(s, p->sgas.span_akt);
        }
        sim_log("UpdateSencalFromCal: updating span\n");
    }
}

// Reads the history, merges the tags and writes it back. Tags are cleared only when the write
// succeeds, so after a failed read or write the next call tries again.
void SaveCalDates(u8 s) {
    sensor_t* p = &sensors[s];
    if (!(p->cal_tagged & 0x03)) {
        sim_log("Sensor %d: no new cal dates to save.\n", s);
        return;
    }
    sim_log("Saving cal dates for sensor %d.\n", s);
    SEN_CAL_STRUCT cal;
    if (Para_Cal_to_RAM(s, &cal) != 0)
        return;
    UpdateSencalFromCal(s, &cal);
    if (Para_RAM_to_Cal(s, &cal) == 0)
        p->cal_tagged = 0;
}

// ---------------------------------------------------------------------------
// Limits of the zero and span gas values

s16 SensorLimitNullgas(u8 s, s16 x) {
    const SEN_GAS_STRUCT* g = &sensors[s].sgas;
    return Limit(x, g->mbb, (s16)(g->mbe_max / 20));
}

// For mbe_max 100 the span gas range is 10..105 for ordinary heads and 5..105 for PID heads.
static s16 CalgasLow(u8 s) {
    s16 m = sensors[s].sgas.mbe_max;
    return IsPID(s) ? (s16)(m / 20) : (s16)(m / 10);
}

static s16 CalgasHigh(u8 s) {
    s16 m = sensors[s].sgas.mbe_max;
    return Add(m, (s16)(m / 20));
}

s16 SensorLimitCalgas(u8 s, s16 x) {
    return Limit(x, CalgasLow(s), CalgasHigh(s));
}

// Returns -1 below the range, 1 above it and 0 inside it.
static s8 Within(s16 x, s16 lo, s16 hi) {
    if (x < lo)
        return -1;
    if (x > hi)
        return 1;
    return 0;
}

s8 SensorIsNullgasWithinLimits(u8 s, s16 x) {
    const SEN_GAS_STRUCT* g = &sensors[s].sgas;
    return Within(x, g->mbb, (s16)(g->mbe_max / 20));
}

s8 SensorIsCalgasWithinLimits(u8 s, s16 x) {
    return Within(x, CalgasLow(s), CalgasHigh(s));
}

// ---------------------------------------------------------------------------
// Queries

bool IsMeasuring(u8 s) {
    return s < NSENSORS && (sensors[s].flags & SEN_FLAG_MEASURING) != 0;
}

bool IsDefective(u8 s) {
    return s < NSENSORS && (sensors[s].flags & SEN_FLAG_DEFECTIVE) != 0;
}

// Uses the same test that CalculateReadout applies before it tracks the peak.
bool IsFullMeasuring(u8 s) {
    if (!IsMeasuring(s))
        return false;
    if (s == 4 && pl.suspended)
        return false;
    return device.state != DEVICE_MEASURING || (sensors[s].mon_flags & SEN_MON_SHOWN);
}

bool IsStable_Disp(u8 s) {
    return flt.n[s] > 10;
}

void ClearFilter(u8 s) {
    flt.n[s] = 0;
}

// The tolerance band applies below security 42, without the real-values option and outside
// service.
bool UseToleranceBand() {
    return security < 42 && !(i2c_int[INT_OPTIONS] & OPT_REAL_VALUES) && !srv.service_active;
}

// Returns the first measuring oxygen sensor, or NSENSORS when there is none.
u8 GetO2Idx() {
    for (u8 s = 0; s < NSENSORS; s++)
        if (IsMeasuring(s) && IsO2(s))
            return s;
    return NSENSORS;
}

bool SensorMayAutoCal_Air(u8 s) {
    return IsMeasuring(s) && (i2c_int[INT_AUTOCAL_AIR] & (1u << s));
}

bool SensorMayAutoCal_Gas(u8 s) {
    return IsMeasuring(s) && (i2c_int[INT_AUTOCAL_GAS] & (1u << s));
}

// Counts sensors by mode letter; an unknown letter counts none.
u8 NumberOfSensors(char mode) {
    u8 n = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        bool m = IsMeasuring(s);
        bool count = false;
        switch (mode) {
        case 'M':
            count = m;
            break;
        case 'D':
            count = m || IsDefective(s);
            break;
        case 'E':
            count = IsDefective(s) && (sensors[s].mon_flags & SEN_MON_SHOWN);
            break;
        case 'W':
            count = sensors[s].state == SENSOR_WARMUP;
            break;
        case 'A':
            count = SensorMayAutoCal_Air(s);
            break;
        case 'G':
            count = SensorMayAutoCal_Gas(s);
            break;
        case 'S':
            count = SensorMayAutoCal_Air(s) && IsO2(s);
            break;
        default:
            break;
        }
        if (count)
            n++;
    }
    return n;
}

u16 SensorWarmupRemaining(u8 s) {
    return s < NSENSORS ? gas.warmup[s] : 0;
}

u8 SensorGasCode(u8 s) {
    return s < NSENSORS ? sensors[s].sgas.ga : 0;
}

u8 SensorUnitCode(u8 s) {
    return s < NSENSORS ? sensors[s].sgas.ge : 0;
}

// ---------------------------------------------------------------------------
// Sensor heads

u8 Logical2Physical(u8 s) {
    // Logical sensors 0 and 1 share physical head 0, and sensors 2 to 4 map to heads 1 to 3. An
    // invalid index maps to head 0.
    static const u8 phys[NSENSORS] = {0, 0, 1, 2, 3};
    if (s >= NSENSORS) {
        sim_log("Logical2Physical: invalid idx %d\n", s);
        return 0;
    }
    return phys[s];
}

// Returns null for an invalid index. The struct getters below do not check, but they land on head
// 0.
sensor_t* GetSensor(u8 s) {
    return s < NSENSORS ? &sensors[s] : 0;
}

ram_mk_t* GetMkStruct(u8 s) {
    return &phys_mk[Logical2Physical(s)];
}

SEN_LT_STRUCT* GetLtStruct(u8 s) {
    return &phys_lt[Logical2Physical(s)];
}

bool IsMkLoaded(u8 p) {
    return p < NPHYS && (para_mk_loaded & (1u << p));
}

bool IsLtLoaded(u8 p) {
    return p < NPHYS && (para_lt_loaded & (1u << p));
}

bool IsPID(u8 s) {
    // Types 200..207 count as PID; MbCount takes the low three bits of the same byte.
    return (GetMkStruct(s)->styp_gase & 0xF8) == 200;
}

bool IsCosh(u8 s) {
    return s <= 3 && GetMkStruct(s)->styp_gase == 34;
}

// The working gas data have no separate dual-toxic flag here, so the head
// type alone decides.
bool IsDualtox(u8 s) {
    // Only sensors 0 and 1 qualify, and both are judged from head 0.
    return s < 2 && phys_mk[0].styp_gase == 26;
}

u16 MkMajor(u8 s) {
    return GetMkStruct(s)->mknr / 100;
}

u8 MbCount(u8 s) {
    return GetMkStruct(s)->styp_gase & 7;
}

// Returns constant strings. The catalytic name depends on the language code: 0, 2 and every other
// code give different strings.
const char* SensorSystem(u8 s, bool brackets) {
    static const char* const ec[2][4] = {{"EC0", "EC1", "EC2", "EC3"},
                                         {"(EC0)", "(EC1)", "(EC2)", "(EC3)"}};
    u8 b = brackets ? 1 : 0;
    if (s < 4)
        return IsPID(s) ? (b ? "(PID)" : "PID") : ec[b][s];
    if (s == 4) {
        u8 lang = GetCurrentLanguageCode();
        if (lang == 0)
            return b ? "(WT)" : "WT";
        if (lang == 2)
            return b ? "(IC)" : "IC";
        return b ? "(CC)" : "CC";
    }
    return b ? "(\?\?)" : "\?\?";
}

// ---------------------------------------------------------------------------
// Life cycle

void InitGasValues(u8 s) {
    gas.min[s] = 9999;
    gas.max[s] = -999;
    gas.peak[s] = 0;
    if (s < 4) {
        gas.stel[s] = ClearSTEL(s);
        gas.twa[s] = ClearTWA(s);
    }
}

void InitSensor(u8 s) {
    if (s >= NSENSORS)
        return;
    // Clears every byte of the sensor, including its flags, state, timers and calibration data.
    u8* b = (u8*)&sensors[s];
    for (u16 i = 0; i < sizeof(sensor_t); i++)
        b[i] = 0;
    flt.n[s] = 0;
    InitGasValues(s);
}

// Waits whole time-base ticks, keeping the watchdog fed.
static void WaitTicks(u8 n) {
    // The unsigned difference stays right across a wrap of the tick counter.
    u32 start = GetTimerTickCount();
    while (GetTimerTickCount() - start < n)
        TriggerWatchdog();
}

static bool InRange(s16 mv) {
    return mv >= 101 && mv <= 2299;
}

// Retries up to three times, 100 apart, while voltage 10 or 11 is below 101. Result 4 means
// voltage 12 is below 500; 1 means both are in 101..2299 and sets present; 5 means only voltage 11
// is in range; 6 covers the rest.
static void TestCatalyticBridge() {
    sensor_t* p = &sensors[4];
    Delay(100);
    s16 u10 = GetVoltage(10);
    s16 u11 = GetVoltage(11);
    s16 u12 = GetVoltage(12);
    for (u8 i = 0; i < 3 && (u10 < 101 || u11 < 101); i++) {
        Delay(100);
        u10 = GetVoltage(10);
        u11 = GetVoltage(11);
        u12 = GetVoltage(12);
    }
    if (u12 < 500) {
        p->test_result = 4;
    } else if (InRange(u10) && InRange(u11)) {
        p->test_result = 1;
        p->flags |= SEN_FLAG_PRESENT;
    } else if (InRange(u11)) {
        p->test_result = 5;
    } else {
        p->test_result = 6;
    }
}

// Clears present and open-circuit flags, then powers the catalytic head at full drive and stops
// ADC autorun. Channels 2..5 are sampled before, during and after a test pulse on port D bit 4.
void TestSensors() {
    sim_log("Start sensor test\n");
    for (u8 s = 0; s < NSENSORS; s++) {
        sensors[s].flags &= (u8) ~(SEN_FLAG_PRESENT | SEN_FLAG_OPEN_CIRCUIT);
        sensors[s].test_result = 0;
    }
    EnablePellistor();
    u8 old_a = pl.pwm_target_a;
    u8 old_b = pl.pwm_target_b;
    pl.pwm_target_a = 255;
    pl.pwm_target_b = 255;
    StopAdcAutorun();

    // The test pulse lifts a working electrochemical sensor's output.
    s16 u1[4], u2[4], u3[4];
    for (u8 i = 0; i < 4; i++)
        u1[i] = GetVoltageQuick((u8)(i + 2));
    PORTD.Bit4 = 1;
    WaitTicks(SENSOR_TEST_TICKS);
    for (u8 i = 0; i < 4; i++)
        u2[i] = GetVoltageQuick((u8)(i + 2));
    // The oxygen cell is judged by its standing signal.
    if (u2[3] < 501) {
        sensors[3].test_result = 2;
    } else {
        sensors[3].flags |= SEN_FLAG_PRESENT;
        sensors[3].test_result = 1;
    }
    PORTD.Bit4 = 0;
    WaitTicks(SENSOR_TEST_TICKS);
    for (u8 i = 0; i < 4; i++)
        u3[i] = GetVoltageQuick((u8)(i + 2));
    StartAdcAutorun();

    for (u8 s = 0; s < 4; s++) {
        // A rise of more than 500 during the pulse marks a head present. Heads with mknr 34405
        // that read below 2000 after the pulse are marked open-circuit.
        if (u2[s] - u1[s] > 500)
            sensors[s].flags |= SEN_FLAG_PRESENT;
        if (u3[s] < 2000 && GetMkStruct(s)->mknr == 34405) {
            sensors[s].flags |= SEN_FLAG_OPEN_CIRCUIT;
            sensors[s].test_result = 3;
        }
    }

    // Sensor 0 is a second range of the sensor at position 0.
    u8 type = phys_mk[0].styp_gase;
    // Sensor 0 takes sensor 1's present flag only for head type 34, or type 26 without a double
    // range. Otherwise it is marked absent with result 1.
    bool follows = type == 34 || (type == 26 && !ec1_has_double_range);
    if (!follows) {
        sensors[0].flags &= (u8)~SEN_FLAG_PRESENT;
        sensors[0].test_result = 1;
    } else if (sensors[1].flags & SEN_FLAG_PRESENT) {
        sensors[0].flags |= SEN_FLAG_PRESENT;
        sensors[0].test_result = 1;
    }

    TestCatalyticBridge();
    // The catalytic head stays on at full drive only if its parameters are loaded and enable bit
    // 0x10 is set; otherwise it is switched off and its drive targets restored.
    if (!(sensors[4].flags & SEN_FLAG_PARA_LOADED) || !(i2c_int[INT_SENSOR_ENABLE] & 0x10)) {
        DisablePellistor();
        pl.pwm_target_a = old_a;
        pl.pwm_target_b = old_b;
    }
    Delay(100);
    sim_log("Finish sensor test\n");
}

u8 LoadPhysSensorParameters(u8 p) {
    if (p >= NPHYS)
        return EEP_NOT_FOUND;
    // The two load results are ORed, so the result is 0 only when both return 0.
    return (u8)(Para_Mk_to_RAM(p) | Para_Lt_to_RAM(p));
}

// Returns a bitmask of the logical sensors whose parameters loaded; for head 0 both sensors 0 and
// 1 are tried.
u8 ScanPhysSensorProperties(u8 p) {
    u8 loaded = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        if (Logical2Physical(s) != p)
            continue;
        sensor_t* se = &sensors[s];
        if (Para_Sen_to_RAM(s) == 0 && Para_Gastab_to_RAM(s) == 0) {
            se->flags |= SEN_FLAG_PARA_LOADED;
            SignalAdaption(s);
            loaded |= (u8)(1u << s);
        } else {
            se->flags &= (u8)~SEN_FLAG_PARA_LOADED;
        }
    }
    return loaded;
}

#define LIFETIME_CAP 64000
#define LIFETIME_GRACE 720

// Returns -1 when the record is not loaded or cannot be written. A head with another serial adopts
// this one and counts nothing. Otherwise hours are added, capped at 64000. Status 1 is normal, 2
// means the maximum has been reached and 3 means it is exceeded by more than 720. For example,
// with max 10000 a first count of 10005 is cut back to 10000, and status 3 follows beyond 10720.
// The record is written only if something changed.
s8 IncreaseOperatingHour(u8 p, u16 hours) {
    if (!IsLtLoaded(p))
        return -1;
    SEN_LT_STRUCT* lt = &phys_lt[p];
    bool changed = false;
    u16 serial = (u16)IntGet32(INT_SERIAL);
    if (lt->srnr != serial) {
        sim_log("Physical sensor %d: Neu ins Gerät eingesetzt, zähle Betriebsstunden nicht hoch.\n",
                p);
        lt->srnr = serial;
        changed = true;
        hours = 0;
    } else if (hours > 0) {
        u32 ctr = (u32)lt->ctr + hours;
        lt->ctr = (u16)(ctr > LIFETIME_CAP ? LIFETIME_CAP : ctr);
        sim_log("Physical sensor %d: Erhöhe Betriebsstunden um %d -> %d", p, hours, lt->ctr);
        changed = true;
    }
    u8 stat = 1;
    if (lt->ctr >= lt->max) {
        // The grace period counts from the end of life, however late it was seen.
        if (lt->stat < 2)
            lt->ctr = lt->max;
        stat = 2;
        if ((u32)lt->ctr > (u32)lt->max + LIFETIME_GRACE)
            stat = 3;
    }
    if (stat != lt->stat) {
        lt->stat = stat;
        changed = true;
    }
    if (hours == 0)
        sim_log("Physical sensor %d: +0h.\n", p);
    if (changed && Para_RAM_to_Lt(p) != 0)
        return -1;
    sim_log("  Status %d\n", stat);
    return (s8)stat;
}

void IncreaseAllOperatingHours() {
    // Whole hours go to every head and the leftover minutes stay counted. The stored
    // operating-time stamp is set back by those minutes.
    u32 h = device.sen_operating_minutes / 60;
    u32 rest = device.sen_operating_minutes % 60;
    for (u8 p = 0; p < NPHYS; p++)
        IncreaseOperatingHour(p, (u16)(h > 0xFFFF ? 0xFFFF : h));
    device.sen_operating_minutes = rest;
    IntSet32(INT_OPERATING_TIME, GetSeconds() - rest * 60);
    if (!(device.errors & DEV_ERR_INTERN))
        Para_Intern_Write();
}

// Scales by the stage-2 amplification given in percent; 300 triples the value, and InvTriple
// undoes it.
s16 Triple(s16 x) {
    return MulDiv(x, GetAmplificationOfStage(2), 100);
}

s16 InvTriple(s16 x) {
    return MulDiv(x, 100, GetAmplificationOfStage(2));
}
