/*
 * Runs the instrument's side of the docking-station dialogue. ParseDSTelegram_Rx turns station
 * telegrams into test-gas values and state changes. ChangeDSState runs the entry actions of each
 * state, such as starting the bump test or the zero or span calibration of the sensors. HandleDS,
 * polled from the main loop, drops the link after DS_LINK_SECONDS without a telegram, and
 * HandleDSState advances once no sensor is left in its zero or span state. ParseDSTelegram_Tx
 * answers the station's queries from the shared records ds, bump_times and zerocal_stat. ds_calgas
 * holds one test-gas value per sensor, with -1 for none.
 */
#include "ds.h"

#include "cnv.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "intervals.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "slow_timer.h"
#include "srv.h"

ds_t ds;
s16 ds_calgas[NSENSORS];
u8 bt_txx;
bump_times_t bump_times[NSENSORS];
bumptest_t bumptest;
zerocal_stat_t zerocal_stat;
u8 alarm_report[2];
u8 ds_debug;

// The count of calibrating sensors last logged; 0xFF logs the next one.
static u8 logged_count = 0xFF;

// Seconds without a telegram before the link counts as lost.
#define DS_LINK_SECONDS 5

// Phase code of each station state; 0xFF keeps the previous one.
static const u8 ds_phase_codes[DS_STATE_COUNT] = {0, 0,  1,    2, 3, 4, 5, 6, 7, 8,
                                                  9, 10, 0xFF, 5, 6, 7, 8, 3, 12};

// Little-endian: bytes 0x34, 0x12 give 0x1234.
static u16 Get16(const u8* p) {
    return (u16)(p[0] | (p[1] << 8));
}
static void Put16(u8* p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

static bool IsO2(u8 s) {
    return SensorGasCode(s) == GA_O2;
}

// 20.9 Vol% in the reading units of sensor s.
static s16 FreshAirO2(u8 s) {
    return ChangePot(209, -1, sensors[s].sgas.pot);
}

// Alarm threshold k (0..2) of the alarm set in use.
static s16 AlarmThreshold(u8 s, u8 k) {
    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    return k == 0 ? g->a0 : k == 1 ? g->a1 : g->a2;
}

// A threshold is judged only when the test gas can reach it: at or above it,
// for oxygen at or below it and below fresh air (the enrichment alarm of an
// oxygen sensor cannot be reached with a deficiency gas).
static bool ThresholdJudged(u8 s, u8 k) {
    // Without test gas (ds_calgas -1) or with an unset threshold, the threshold is not judged. The
    // bump test then neither times it nor fails it.
    s16 thr = AlarmThreshold(s, k);
    s16 cal = ds_calgas[s];
    if (cal <= 0 || thr <= 0)
        return false;
    if (IsO2(s))
        return cal <= thr && thr < FreshAirO2(s);
    return cal >= thr;
}

// ---- record and state machine ----------------------------------------------------

void InitDS() {
    ds = ds_t{};
}

void ClearCalgas() {
    // Clearing calgas_received makes telegrams 5, 6, 7, 14, 15 and 17 abort with DSError(1) until
    // the station sends telegram 2 again.
    for (u8 s = 0; s < NSENSORS; s++)
        ds_calgas[s] = -1;
    ds.calgas_received = 0;
}

s16 GetCalgas(u8 s) {
    return s < NSENSORS ? ds_calgas[s] : -1;
}

// The catalytic sensor leaves power saving for a test with gas.
static void PlFullPowerForTest() {
    if (pl.mode == PL_MODE_POWER_SAVE)
        SwitchPellistorMode(PL_MODE_CC);
}

void EnterCal() {
    // The calibration results are reset only here, on entering DS_CAL_READY. The second form keeps
    // earlier results of sensors that did not take part.
    zerocal_stat = zerocal_stat_t{};
    ClearCalgas();
    PlFullPowerForTest();
}

void EnterBumpTest() {
    ClearCalgas();
    PlFullPowerForTest();
}

void DSAbortRunning() {
    // Sensors still in zero or span calibration are put back to running; the other sensors are
    // left alone.
    for (u8 s = 0; s < NSENSORS; s++)
        if (sensors[s].state == SENSOR_ZERO || sensors[s].state == SENSOR_CAL)
            ChangeSensorState(s, SENSOR_RUN);
}

static void FinishCalibration() {
    // The same status bits and timestamp go into both the bump-test history and the calibration
    // history. The save requested by service_save is carried out by the next HandleDSState pass.
    u16 status = CalStatus();
    if (status == 0)
        sim_log("ZEROCAL_DONE: Kalibrierung OK\n");
    else
        sim_log("*** ZEROCAL_DONE: Kalibrierung nicht OK\n");
    u32 now = GetSeconds();
    InsertIntoBTCalHistory(BTCAL_BUMPTEST, now, status);
    InsertIntoBTCalHistory(BTCAL_CALIBRATION, now, status);
    IntervalInfo();
    FullRedraw();
    ds.service_save = 1;
}

void ChangeDSState(u8 state) {
    // Repeated or out-of-range states are ignored, so entry actions run only on a real change. For
    // example, DSError in DS_ABORTED stores the new code but aborts nothing twice.
    if (state == ds.state || state >= DS_STATE_COUNT)
        return;
    ds.state = state;
    // Only the entry at index 12 holds 0xFF, so that state keeps the phase that was shown before
    // it.
    if (ds_phase_codes[state] != 0xFF)
        ds.phase = ds_phase_codes[state];
    Redraw();
    switch (state) {
    case DS_IDLE:
    case DS_ABORTED:
        DSAbortRunning();
        break;
    case DS_INTRO:
        bumptest.status = BT_NONE;
        for (u8 s = 0; s < NSENSORS; s++)
            bump_times[s] = bump_times_t{};
        alarm_report[0] = alarm_report[1] = 0;
        break;
    case DS_BT_READY:
        EnterBumpTest();
        break;
    case DS_CAL_READY:
        EnterCal();
        // Both flags start cleared, so HandleDSState reaches DS_CAL_DONE only after zero and span
        // have both finished in this session, in either order.
        ds.zero_done = 0;
        ds.span_done = 0;
        break;
    case DS_BT2_RUNNING:
        // The status is reset because StartBumpTest does nothing while it still reads BT_RUNNING.
        bumptest.status = BT_NONE;
        [[fallthrough]]; // then as a bump test of the first form
    case DS_BT_RUNNING:
        StartBumpTest();
        sim_log("Starte Bumptest, Txx = %d\n", bt_txx);
        break;
    case DS_BT_DONE:
        bumptest.status = BT_FINISHED;
        ds.service_save = 1;
        break;
    case DS_ZERO_RUNNING:
    case DS_ZERO2_RUNNING:
        // 0xFF differs from any count, so the first count of the new step is logged.
        logged_count = 0xFF;
        DSStartAirCal();
        break;
    case DS_ZERO_DONE:
    case DS_ZERO2_DONE:
        // The station must send the test gas again before the next step can start.
        ClearCalgas();
        ds.zero_done = 1;
        break;
    case DS_SPAN_RUNNING:
    case DS_SPAN2_RUNNING:
        logged_count = 0xFF;
        DSStartGasCal();
        break;
    case DS_SPAN_DONE:
    case DS_SPAN2_DONE:
        ClearCalgas();
        ds.span_done = 1;
        break;
    case DS_CAL_DONE:
        FinishCalibration();
        break;
    case DS_BT2_DONE:
        bumptest.status = BT_FINISHED;
        ClearCalgas();
        break;
    default:
        break;
    }
}

void DSError(u8 code) {
    // The code is stored even when the state is already DS_ABORTED and ChangeDSState ignores the
    // call.
    ds.error = code;
    ChangeDSState(DS_ABORTED);
}

u8 ConnectedToDS() {
    return ds.connected;
}

u8 GetDSError() {
    return ds.station_error;
}

u8 DSNewDetect() {
    // Read and clear: this reports 1 once for each time the link was set up.
    u8 n = ds.new_detect;
    ds.new_detect = 0;
    return n;
}

void EnterDS() {
    ChangeDeviceState(DEVICE_DOCKED);
    PushScreen(Screen_DS_Intro);
}

void ExitDS() {
    // The monitor, re-entered at the bottom of the stack, returns the device
    // to measuring, which runs the exit actions of the docked state.
    PopAllScreens();
}

// ---- link supervision ------------------------------------------------------------

void DSMessageReceived() {
    // The first telegram after the link was lost resets the whole record before it marks the link
    // as connected. Every telegram restarts the supervision timer.
    if (!ds.connected) {
        InitDS();
        PeakOff();
        ds.new_detect = 1;
        ds.connected = 1;
    }
    SlowTimerStart(SLOWTIMER_DS_MESSAGE, DS_LINK_SECONDS);
}

void HandleDS() {
    // ChangeDSState(DS_IDLE) runs while the link still counts as connected, and it returns the
    // sensors that are still calibrating to running.
    if (ds.connected && !SlowTimerRunning(SLOWTIMER_DS_MESSAGE)) {
        ChangeDSState(DS_IDLE);
        ds.connected = 0;
        bumptest.status = BT_NONE;
        FullRedraw();
    }
    // Runs on every pass, even without a link, so a pending service save is still carried out.
    HandleDSState();
}

static u8 CountZCSensors() {
    u8 n = 0;
    for (u8 s = 0; s < NSENSORS; s++)
        if (sensors[s].state == SENSOR_ZERO || sensors[s].state == SENSOR_CAL)
            n++;
    return n;
}

void HandleDSState() {
    switch (ds.state) {
    case DS_ZERO_RUNNING:
    case DS_SPAN_RUNNING: {
        // Sensors leave SENSOR_ZERO or SENSOR_CAL when their own calibration ends; the step is
        // finished when none are left.
        u8 n = CountZCSensors();
        // Logged when it changes, not on every pass of the main loop.
        if (n != logged_count) {
            sim_log("*DS* CountZCSensors = %d\n", n);
            logged_count = n;
        }
        if (n)
            break;
        // The first form copies cal_phase for every sensor, including those that took no part;
        // those read 0 because the start functions cleared them. If the other half is already
        // done, the state moves straight to DS_CAL_DONE, for example a zero run after a finished
        // span.
        bool zero = ds.state == DS_ZERO_RUNNING;
        for (u8 s = 0; s < NSENSORS; s++) {
            if (zero)
                zerocal_stat.zero[s] = sensors[s].cal_phase;
            else
                zerocal_stat.span[s] = sensors[s].cal_phase;
        }
        sim_notify(zero ? 8 : 9, 0);
        if (zero)
            ChangeDSState(ds.span_done ? DS_CAL_DONE : DS_ZERO_DONE);
        else
            ChangeDSState(ds.zero_done ? DS_CAL_DONE : DS_SPAN_DONE);
        break;
    }
    case DS_ZERO2_RUNNING:
    case DS_SPAN2_RUNNING: {
        if (CountZCSensors())
            break;
        bool zero = ds.state == DS_ZERO2_RUNNING;
        // Only non-zero phases are copied here, so repeated second-form steps keep the results of
        // sensors that sat out.
        for (u8 s = 0; s < NSENSORS; s++) {
            u8 r = sensors[s].cal_phase;
            if (!r)
                continue;
            if (zero)
                zerocal_stat.zero[s] = r;
            else
                zerocal_stat.span[s] = r;
        }
        ChangeDSState(zero ? DS_ZERO2_DONE : DS_SPAN2_DONE);
        break;
    }
    default:
        break;
    }
    if (ds.service_save) {
        ds.service_save = 0;
        if (ServiceSave() != 0)
            Main_NotifyServiceSaveError();
    }
    // Any error the station reports aborts every active state while the link is up. This is
    // checked on every pass; repeats are ignored by ChangeDSState.
    if (ds.state != DS_IDLE && ds.state != DS_ABORTED && ds.connected && GetDSError() != 0)
        ChangeDSState(DS_ABORTED);
}

// ---- telegrams -------------------------------------------------------------------

// A station text: at most 29 characters from the station's code page.
static void StoreStationText(char* dst, const u8* src, u16 n) {
    // Copying stops at n bytes, at a zero byte or at the buffer limit. The converted text is cut
    // at the last byte, whatever its length after conversion.
    char raw[DS_TEXT_SIZE];
    u16 k = 0;
    for (; k < n && k < DS_TEXT_SIZE - 1 && src[k]; k++)
        raw[k] = (char)src[k];
    raw[k] = 0;
    Convert_From_CP125x(dst, raw);
    dst[DS_TEXT_SIZE - 1] = 0;
}

static bool StateIn(u8 a, u8 b, u8 c) {
    return ds.state == a || ds.state == b || ds.state == c;
}

// d[0] is the telegram number. The result is 0 or a COM_ERR_* code. An empty telegram is accepted
// and does nothing.
u8 ParseDSTelegram_Rx(const u8* d, u16 n) {
    if (n == 0)
        return 0;
    switch (d[0]) {
    case 1:
        if (n < 2)
            return COM_ERR_LENGTH;
        ds.station_error = d[1];
        StoreStationText(ds.station_text, d + 2, (u16)(n - 2));
        ChangeDSState(DS_ABORTED);
        return 0;
    case 2:
        // Two little-endian bytes per sensor from d[1]; sensors past the end get -1. With n = 5,
        // sensors 0 and 1 get values, and sensor 2 (bytes 5 and 6) gets -1.
        for (u8 s = 0; s < NSENSORS; s++) {
            u16 at = (u16)(1 + 2 * s);
            ds_calgas[s] = at + 1 < n ? (s16)Get16(d + at) : -1;
            sim_log("*DS* Calgas idx %d = %d\n", s, ds_calgas[s]);
        }
        ds.calgas_received = 1;
        return 0;
    case 3:
        if (n < 2)
            return COM_ERR_LENGTH;
        // Any non-zero d[1] passes the fixed value to SetSound, and zero passes 0.
        SetSound(d[1] ? 0x91 : 0);
        return 0;
    case 5:
        if (n < 2)
            return COM_ERR_LENGTH;
        // Missing test gas is answered with an abort and error code 1, but the telegram itself
        // counts as accepted.
        if (ds.state != DS_BT_READY)
            return COM_ERR_NOT_AVAILABLE;
        if (!ds.calgas_received) {
            DSError(1);
            return 0;
        }
        bt_txx = d[1];
        ChangeDSState(DS_BT_RUNNING);
        return 0;
    case 6:
        if (ds.state != DS_CAL_READY)
            return COM_ERR_NOT_AVAILABLE;
        if (!ds.calgas_received) {
            DSError(1);
            return 0;
        }
        sim_log("*DS* Start Zero\n");
        ChangeDSState(DS_ZERO_RUNNING);
        return 0;
    case 7:
        // The span may follow a finished zero step or start directly from DS_CAL_READY.
        if (ds.state != DS_CAL_READY && ds.state != DS_ZERO_DONE)
            return COM_ERR_NOT_AVAILABLE;
        if (!ds.calgas_received) {
            DSError(1);
            return 0;
        }
        ChangeDSState(DS_SPAN_RUNNING);
        return 0;
    case 8:
        if (n < 3)
            return COM_ERR_LENGTH;
        alarm_report[0] = d[1];
        alarm_report[1] = d[2];
        return 0;
    case 11:
    case 12:
        if (n < 3)
            return COM_ERR_LENGTH;
        (d[0] == 11 ? ds.fw_version : ds.value2) = Get16(d + 1);
        Redraw();
        return 0;
    case 13:
        if (n < 2)
            return COM_ERR_LENGTH;
        ds.status2 = d[1];
        StoreStationText(ds.status2_text, d + 2, (u16)(n - 2));
        return 0;
    case 14:
    case 15:
    case 16:
        // The second form: 14 runs a zero step, 15 a span step and 16 ends the calibration. Each
        // is allowed from ready or after a previous second-form step.
        if (!StateIn(DS_CAL_READY, DS_ZERO2_DONE, DS_SPAN2_DONE))
            return COM_ERR_NOT_AVAILABLE;
        if (d[0] == 16)
            ChangeDSState(DS_CAL_DONE);
        else if (!ds.calgas_received)
            DSError(1);
        else
            ChangeDSState(d[0] == 14 ? DS_ZERO2_RUNNING : DS_SPAN2_RUNNING);
        return 0;
    case 17:
        if (n < 2)
            return COM_ERR_LENGTH;
        // Accepting DS_BT2_DONE lets the station repeat the second-form bump test.
        if (ds.state != DS_BT_READY && ds.state != DS_BT2_DONE)
            return COM_ERR_NOT_AVAILABLE;
        if (!ds.calgas_received) {
            DSError(1);
            return 0;
        }
        bt_txx = d[1];
        ChangeDSState(DS_BT2_RUNNING);
        return 0;
    case 18:
        if (ds.state != DS_BT_READY && ds.state != DS_BT2_DONE)
            return COM_ERR_NOT_AVAILABLE;
        ChangeDSState(DS_BT_DONE);
        return 0;
    default:
        return COM_ERR_RANGE;
    }
}

// Result class of a calibration result code: 0 none, 1 success, 2 failure.
static u8 ResultClass(u8 code) {
    return code == 0 ? 0 : code == CAL_SUCCEEDED ? 1 : 2;
}

// The request number is echoed in out[0], and q[1] is a selector that defaults to 0. The fixed
// lengths 17, 7 and 32 are two header bytes plus 3, 1 and 6 bytes for each of five sensors.
// Unknown requests leave *len at 0.
u8 ParseDSTelegram_Tx(const u8* q, u16 qn, u8* out, u16* len) {
    *len = 0;
    if (qn == 0)
        return COM_ERR_LENGTH;
    u8 sel = qn > 1 ? q[1] : 0;
    out[0] = q[0];
    switch (q[0]) {
    case 21:
        out[1] = 0;
        out[2] = GetK7xxStatus();
        // The phase is sent only while the device is docked; otherwise 0.
        out[3] = device.state == DEVICE_DOCKED ? ds.phase : 0;
        *len = 4;
        return 0;
    case 22:
        out[1] = (u8)bumptest.status;
        // A threshold with its fail bit set is reported as BT_TIME_FAILED whatever time was
        // recorded for it.
        for (u8 s = 0; s < NSENSORS; s++)
            for (u8 k = 0; k < 3; k++)
                out[2 + 3 * s + k] =
                    (bump_times[s].fail & (1u << k)) ? BT_TIME_FAILED : bump_times[s].t[k];
        *len = 17;
        return 0;
    case 23:
        out[1] = sel;
        for (u8 s = 0; s < NSENSORS; s++)
            out[2 + s] = ResultClass(sel == 0 ? zerocal_stat.zero[s] : zerocal_stat.span[s]);
        *len = 7;
        return 0;
    case 24:
        out[1] = sel;
        for (u8 s = 0; s < NSENSORS; s++) {
            u8* p = out + 2 + 6 * s;
            // Selector 0 reports the zero step and any other value the span step. Kind 0 sends the
            // zero values before and after; any other kind sends the calibration values.
            u8 kind = sel == 0 ? zerocal_stat.zero_kind[s] : zerocal_stat.span_kind[s];
            p[0] = ResultClass(sel == 0 ? zerocal_stat.zero[s] : zerocal_stat.span[s]);
            p[1] = kind;
            const sensor_t* se = &sensors[s];
            Put16(p + 2, (u16)(kind == 0 ? se->zero_before : se->cal_before));
            Put16(p + 4, (u16)(kind == 0 ? se->zero_after : se->cal_after));
        }
        *len = 32;
        return 0;
    default:
        return COM_ERR_RANGE;
    }
}

// ---- bump test -------------------------------------------------------------------

// Response times in seconds over the level points below, per sensor kind.
static const u8 txx_levels[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 93};
static const u8 txx_table_pl[10] = {10, 12, 13, 15, 17, 20, 23, 27, 35, 50};
static const u8 txx_table_pl_heavy[10] = {15, 20, 22, 27, 32, 40, 46, 54, 70, 100};
static const u8 txx_table_pid[10] = {10, 11, 12, 13, 14, 16, 19, 23, 30, 60};
static const u8 txx_table_o2[10] = {8, 9, 10, 12, 14, 16, 19, 23, 30, 45};
static const u8 txx_table_co[10] = {14, 15, 16, 17, 21, 26, 35, 60, 80, 120};
static const u8 txx_table_h2s[10] = {10, 11, 12, 13, 15, 17, 22, 29, 40, 60};
static const u8 txx_table_other[10] = {15, 17, 19, 22, 25, 28, 33, 43, 60, 85};

#define TXX_LIMIT 120

static const u8* TxxTable(u8 s) {
    u8 ga = SensorGasCode(s);
    // The catalytic sensor picks its table from its gas code alone. The other sensors use the PID
    // table first, then a table chosen by gas code.
    if (s == 4) {
        // Light combustibles answer fast; heavier ones slowly.
        if (ga == 39 || ga == 40 || ga == 59 || ga == 60 || ga == 81 || ga == 104)
            return txx_table_pl;
        return txx_table_pl_heavy;
    }
    if (IsPID(s))
        return txx_table_pid;
    switch (ga) {
    case 89:
        return txx_table_o2;
    case 56:
        return txx_table_co;
    case 92:
        return txx_table_h2s;
    default:
        return txx_table_other;
    }
}

// level is the threshold as a percentage of the test gas. Level 5 takes T[0]. Level 45 uses i = 4
// and interpolates between T[3] at 40 and T[4] at 50. Levels from 90 use the last segment, 90 to
// 93, and levels above 93 continue its slope. Where the table does not rise, the lower point is
// used. The result is capped at 120 s.
u8 MaxTxx(u8 s, s16 level) {
    if (level <= 0)
        return 0;
    if (level > 100) {
        sim_log("*** MaxTxx: Level %d > 100\n", level);
        level = 100;
    }
    u8 i = level < 10 ? 0 : level >= 90 ? 9 : (u8)(level / 10);
    const u8* T = TxxTable(s);
    s16 t;
    if (i == 0 || T[i] <= T[i - 1])
        t = T[i == 0 ? 0 : i - 1];
    else
        t = (s16)(T[i - 1] + MulDiv((s16)(T[i] - T[i - 1]), (s16)(level - txx_levels[i - 1]),
                                    (s16)(txx_levels[i] - txx_levels[i - 1])));
    return (u8)(t > TXX_LIMIT ? TXX_LIMIT : t);
}

// For oxygen, the result is the share of the fall from fresh air to the test gas that is needed to
// reach the threshold. If the test gas equals fresh air, 0 is returned, which avoids a division by
// zero. For other gases it is the threshold as a percentage of the test gas.
s16 BumpLevel(u8 s, u8 k) {
    s16 thr = AlarmThreshold(s, k);
    s16 cal = ds_calgas[s];
    if (IsO2(s)) {
        s16 air = FreshAirO2(s);
        if (air == cal)
            return 0;
        return MulDiv(100, (s16)(air - thr), (s16)(air - cal));
    }
    if (cal <= 0)
        return 0;
    return MulDiv(100, thr, cal);
}

u16 GetBTTime() {
    return (u16)(GetSeconds() - bumptest.start);
}

void StartBumpTest() {
    // While a test is running, the start time is kept. Sensors without test gas keep the max from
    // before, which DS_INTRO resets.
    if (bumptest.status == BT_RUNNING)
        return;
    bumptest.start = GetSeconds();
    for (u8 s = 0; s < NSENSORS; s++) {
        if (ds_calgas[s] <= 0)
            continue;
        u8 largest = 0;
        for (u8 k = 0; k < 3; k++) {
            if (AlarmThreshold(s, k) <= 0)
                continue;
            u8 t = MaxTxx(s, BumpLevel(s, k));
            if (t > largest)
                largest = t;
        }
        // Five seconds of margin on the slowest judged threshold.
        bump_times[s].max = largest > 121 ? 126 : (u8)(largest + 5);
    }
    bumptest.status = BT_RUNNING;
}

static bool Reached(u8 s, s16 thr) {
    s16 v = gas.readout[s];
    return IsO2(s) ? v <= thr : v >= thr;
}

// Returns true while threshold k of sensor s is still pending.
static bool CaptureTimeAt(u8 s, u8 k) {
    // A threshold is not pending when it already has a time, when the sensor is not measuring or
    // when the threshold is not judged. It fails when the time exceeds the sensor's max, when 121
    // s is reached, or when the catalytic sensor is suspended.
    bump_times_t* b = &bump_times[s];
    if (b->t[k] != 0 || !IsMeasuring(s) || !ThresholdJudged(s, k))
        return false;
    u16 t = GetBTTime();
    if ((s == 4 && pl.suspended == 1) || t > b->max || t >= 121) {
        b->t[k] = BT_TIME_FAILED;
        return false;
    }
    if (!Reached(s, AlarmThreshold(s, k)))
        return true;
    // 0 means no time yet, so a threshold reached in the first second is stored as 1.
    b->t[k] = t == 0 ? 1 : (u8)t;
    return false;
}

void CaptureTime(u8 s, u8 k) {
    if (s < NSENSORS && k < 3)
        CaptureTimeAt(s, k);
}

// Counts sensors that still have at least one pending threshold; 0 means the capture is complete.
u8 CaptureAllTimes() {
    u8 pending = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        bool any = false;
        for (u8 k = 0; k < 3; k++)
            any |= CaptureTimeAt(s, k);
        pending = (u8)(pending + (any ? 1 : 0));
    }
    return pending;
}

// Fail bits are only set here, never cleared; DS_INTRO clears them along with the times. A judged
// threshold without a time (0) does not fail.
void UpdateBumpStatus() {
    for (u8 s = 0; s < NSENSORS; s++) {
        for (u8 k = 0; k < 3; k++) {
            if (!ThresholdJudged(s, k))
                continue;
            u8 t = bump_times[s].t[k];
            if (t == BT_TIME_FAILED || t > MaxTxx(s, BumpLevel(s, k)))
                bump_times[s].fail |= (u8)(1u << k);
        }
    }
}

static u16 AlarmReportBits() {
    u16 bits = 0;
    if (alarm_report[0] & 0x80)
        bits |= 0x100;
    if (alarm_report[1] & 0x80)
        bits |= 0x200;
    return bits;
}

// Bit s is set for each sensor with a failed threshold, and bits 8 and 9 come from the alarm
// report. For example, sensor 2 failing and alarm_report[1] holding 0x80 give 0x204.
u16 BumpStatus() {
    u16 bits = AlarmReportBits();
    for (u8 s = 0; s < NSENSORS; s++)
        if (bump_times[s].fail)
            bits |= (u16)(1u << s);
    return bits;
}

// ---- calibration -----------------------------------------------------------------

static void StartZero(u8 s, s16 gas) {
    sensors[s].zero_gas = gas;
    ChangeSensorState(s, SENSOR_ZERO);
}

static void StartSpan(u8 s, s16 gas) {
    sensors[s].cal_gas = gas;
    ChangeSensorState(s, SENSOR_CAL);
}

void DSZeroCalO2(u8 s, s16 gas) {
    // A value below what ChangePot gives for 100 counts as zero gas, anything else as span gas.
    // Each is started only if the sensor's limit check returns 0.
    if (gas < ChangePot(100, -1, sensors[s].sgas.pot)) {
        if (SensorIsNullgasWithinLimits(s, gas) == 0)
            StartZero(s, gas);
    } else if (SensorIsCalgasWithinLimits(s, gas) == 0) {
        StartSpan(s, gas);
    }
}

void DSStartAirCal() {
    for (u8 s = 0; s < NSENSORS; s++) {
        // cal_phase is cleared for every sensor, so HandleDSState copies 0 for sensors that do not
        // start. A test-gas value of 0 is valid for zero. The kind is 1 for any sensor not in
        // zero, including an oxygen sensor sent to span.
        sensors[s].cal_phase = 0;
        s16 gas = ds_calgas[s];
        sim_log("*DS* DSStartAirCal idx %d: calgas = %d\n", s, gas);
        if (IsMeasuring(s) && gas >= 0) {
            sim_log("*DS* DSStartAirCal idx %d: Sensor running and calgas >= 0\n", s);
            if (IsO2(s)) {
                DSZeroCalO2(s, gas);
            } else if (SensorIsNullgasWithinLimits(s, gas) == 0) {
                sim_log("*DS* DSStartAirCal idx %d: Limits okay\n", s);
                StartZero(s, gas);
            } else {
                sim_log("*DS* DSStartAirCal idx %d: Limits NOT okay\n", s);
            }
        }
        zerocal_stat.zero_kind[s] = sensors[s].state == SENSOR_ZERO ? 0 : 1;
    }
}

void DSStartGasCal() {
    for (u8 s = 0; s < NSENSORS; s++) {
        // Only sensors back in SENSOR_RUN take part. Oxygen accepts 0 and goes to zero; other
        // sensors need at least 1. A sensor that is not attempted keeps its previous span_kind.
        if (sensors[s].state != SENSOR_RUN)
            continue;
        // A sensor left out of the span must not report its zero result.
        sensors[s].cal_phase = 0;
        s16 gas = ds_calgas[s];
        bool attempted = true;
        if (gas >= 1) {
            if (IsO2(s))
                DSZeroCalO2(s, gas);
            else if (SensorIsCalgasWithinLimits(s, gas) == 0)
                StartSpan(s, gas);
        } else if (gas == 0 && IsO2(s)) {
            DSZeroCalO2(s, gas);
        } else {
            attempted = false;
        }
        if (attempted)
            zerocal_stat.span_kind[s] = sensors[s].state == SENSOR_ZERO ? 0 : 1;
    }
}

u16 CalStatus() {
    // Only measuring sensors count. A zero or span result code from 3 to 5 sets the sensor's bit,
    // on top of the alarm report bits.
    u16 bits = AlarmReportBits();
    for (u8 s = 0; s < NSENSORS; s++) {
        if (!IsMeasuring(s))
            continue;
        u8 z = zerocal_stat.zero[s];
        u8 c = zerocal_stat.span[s];
        if (z >= 3 && z <= 5) {
            sim_log("*** CalStatus: Sensor %d: zero_stat = %d\n", s, z);
            bits |= (u16)(1u << s);
        }
        if (c >= 3 && c <= 5) {
            sim_log("*** CalStatus: Sensor %d: cal_stat = %d\n", s, c);
            bits |= (u16)(1u << s);
        }
    }
    return bits;
}

// ---- debug output ----------------------------------------------------------------

void DsDebugOn() {
    ds_debug = 1;
}
void DsDebugOff() {
    ds_debug = 0;
}
u8 GetDsDebug() {
    return ds_debug;
}
