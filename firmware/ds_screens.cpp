// The docking screens. They show what the link's state machine holds and move
// it only where the user decides (introduction) or where the bump test is
// timed (bump test screen).
#include "cnv.h"
#include "ds.h"
#include "dsp.h"
#include "hardware.h"
#include "intervals.h"
#include "keyboard.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "string_db.h"

// Text ids of the docking screens.
#define TXT_LOST 265
#define TXT_DOCKING_STATION 266
#define TXT_DS_INFO 267
#define TXT_DS_VERSION 268
#define TXT_UPDATE 269
#define TXT_UPGRADE_TO 270
#define TXT_QUESTION 271
#define TXT_BUMP_TEST 272
#define TXT_BT_STARTS_IN 273
#define TXT_CAL_STARTS_IN 274
#define TXT_PREPARING 275
#define TXT_BT_REPORT 276
#define TXT_PREPARING_AIR 277
#define TXT_PREPARING_GAS 278
#define TXT_NO_REPORT 279
#define TXT_PLEASE_WAIT 280
#define TXT_ZERO_REPORT 281
#define TXT_CAL_REPORT 282
#define TXT_SECONDS 246
#define TXT_ERROR 92
#define TXT_ERROR_HEAD 120
#define TXT_CODE 121
#define TXT_ZEROING 94
#define TXT_CALIBRATION 95
#define TXT_CALIBRATION_HEAD 194

// Soft-key label ids.
#define SK_INFO 15
#define SK_TEST 16
#define SK_YES 24
#define SK_CAL 32
#define SK_EXIT 37

// Introduction countdown: 10 s in steps of the 4 Hz down-counter.
#define DS_INTRO_STEPS 40
// Seconds the connection-lost page stays.
#define DS_LOST_SECONDS 10

// Set on entry when CheckIntervals reports an overdue calibration; it picks the text shown and
// which run starts when the countdown ends.
static u8 intro_cal_due;
// Second count last drawn; 0xFF on entry differs from any count and forces the first redraw.
static u8 intro_seconds_shown;
// sec8 as it was at the last redraw of a counting screen.
static u8 shown_second;

// What every docking screen checks first: a lost link, a station or own
// error. True when the screen was replaced.
static bool DsLeaveOnLinkEvents() {
    // The lost link is checked before the abort, so with both a lost link and an abort the lost
    // page wins.
    if (!ConnectedToDS()) {
        ReplaceScreen(Screen_DS_Lost);
        return true;
    }
    if (ds.state == DS_ABORTED) {
        ReplaceScreen(Screen_DS_Error);
        return true;
    }
    // A calibration can take minutes without a key; the station keeps the
    // screens alive while it talks.
    Timeout_Refresh();
    return false;
}

// Redraw once per second while something counts.
static void RedrawEachSecond() {
    // Only a change of sec8 triggers the redraw, so a screen called many times per second draws
    // about once per second.
    if (shown_second != sec8) {
        shown_second = sec8;
        Redraw();
    }
}

// A new phase of the station's run starts on a clear page: lines of the last
// phase would stay under a shorter text.
static void FullRedrawOnNewPhase(u8* drawn) {
    // Callers keep `drawn` in a static that starts at 0xFF, which is no DS_* state, so the first
    // call always clears the page.
    if (*drawn != ds.state) {
        *drawn = ds.state;
        FullRedraw();
    }
}

static void PrintVersion(char align, u8 x, u8 page, u16 version) {
    char buf[12];
    // The version is printed as decimal text run through String_Pot10 with -2, the same conversion
    // Screen_DS_Update uses.
    utoa(version, buf);
    String_Pot10(-2, buf);
    Print(align, x, page, buf);
}

static void PrintLines(u8 page, u16 id) {
    // Font 17 is 0x11, so each line break in the text moves Print one page down.
    SetFont(17);
    Print('z', DSP_CENTER, page, GetString(id));
}

// One line per sensor with a test gas: the gas name left, `what` right.
static void SensorLine(u8 s, u8 page, const char* what) {
    SetFont(17);
    // The whole row is blanked first, so a shorter new value leaves nothing of the old one.
    Erase(0, page, DSP_COLUMNS);
    Print('l', 2, page, ga_string_short(s));
    Print('r', 130, page, what);
}

// ---- introduction ----------------------------------------------------------------

void Screen_DS_Intro(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        ChangeDSState(DS_INTRO);
        // The countdown runs in quarter seconds: 40 steps give the 10 s announced.
        aux_4Hz_timer = DS_INTRO_STEPS;
        check_interval_result_t due;
        CheckIntervals(&due);
        // Only an overdue calibration counts; a calibration that is merely due, or any other due
        // kind, leads to the bump test.
        intro_cal_due = due.kind == DUE_CALIBRATION && due.overdue;
        intro_seconds_shown = 0xFF;
    }
    if (DsLeaveOnLinkEvents())
        return;
    // Rounds up: 40 steps show 10, 1 step left still shows 1, and 0 appears only once the timer
    // has run out.
    u8 seconds = (u8)((aux_4Hz_timer + 3) / 4);
    if (seconds != intro_seconds_shown) {
        intro_seconds_shown = seconds;
        Redraw();
    }
    if (NeedRedraw()) {
        SetFont(17);
        Head(TXT_DOCKING_STATION);
        // With an offered firmware version the page shows that version instead of the coming run,
        // and the right soft key becomes "yes" for the update.
        if (ds.fw_version) {
            SetFont(33);
            Print('z', DSP_CENTER, 2, "K730 FIRMWARE");
            PrintVersion('z', DSP_CENTER, 4, ds.fw_version);
        } else {
            PrintLines(2, intro_cal_due ? TXT_CAL_STARTS_IN : TXT_BT_STARTS_IN);
        }
        char buf[12];
        utoa(seconds, buf);
        String_NCat(buf, GetString(TXT_SECONDS), sizeof buf);
        SetFont(17);
        Erase(0, 6, DSP_COLUMNS);
        Print('z', DSP_CENTER, 6, buf);
        SoftKeys(SK_INFO, SK_CAL, ds.fw_version ? SK_YES : SK_TEST);
    }
    // Keys act at once. Without a key the screen returns while the timer still counts; at zero it
    // falls through to start the run.
    switch (key) {
    case KEY_LEFT_UP:
        PushScreen(Screen_DS_Info);
        return;
    case KEY_MIDDLE_UP:
        ChangeDSState(DS_CAL_READY);
        ReplaceScreen(Screen_DS_Cal);
        return;
    // Without an offered update the right key only ends the countdown early. The choice below
    // still follows intro_cal_due, so an overdue calibration starts even from this key.
    case KEY_RIGHT_UP:
        if (ds.fw_version) {
            ChangeDSState(DS_UPDATE);
            ReplaceScreen(Screen_DS_Update);
            return;
        }
        break;
    default:
        if (aux_4Hz_timer != 0)
            return;
        break;
    }
    if (intro_cal_due) {
        ChangeDSState(DS_CAL_READY);
        ReplaceScreen(Screen_DS_Cal);
    } else {
        ChangeDSState(DS_BT_READY);
        ReplaceScreen(Screen_DS_Bumptest);
    }
}

// ---- bump test -------------------------------------------------------------------

// The finished bump test goes into the history once, then the report shows.
static void BookBumpTest() {
    // Zero from BumpStatus means the test passed, as the log line shows; the same value goes into
    // the history.
    u16 status = BumpStatus();
    InsertIntoBTCalHistory(BTCAL_BUMPTEST, GetSeconds(), status);
    if (status == 0)
        sim_log("BT_DONE: Bumptest OK\n");
    else
        sim_log("*** BT_DONE: Bumptest nicht OK\n");
    IntervalInfo();
    // Leaving this screen right away makes the booking happen only once. The report then sees
    // DS_BT_DONE and shows the bump results.
    ReplaceScreen(Screen_DS_Report);
}

static void DrawBumpTimes() {
    u8 page = 2;
    // Rows go on pages 2 to 6, so at most five sensors are listed.
    for (u8 s = 0; s < NSENSORS && page < 7; s++) {
        // A sensor is left out when the station gives it no test gas and its first alarm time is
        // still unrecorded.
        if (ds_calgas[s] <= 0 && bump_times[s].t[0] == 0)
            continue;
        char line[16] = "";
        // Example: times 12, 0 and 254 become "12 - !" (reached, not yet, too late).
        for (u8 k = 0; k < 3; k++) {
            u8 t = bump_times[s].t[k];
            char num[6];
            if (t == 0)
                String_NCopy(num, "-", sizeof num);
            else if (t == BT_TIME_FAILED)
                String_NCopy(num, "!", sizeof num);
            else
                utoa(t, num);
            if (k)
                String_NCat(line, " ", sizeof line);
            String_NCat(line, num, sizeof line);
        }
        SensorLine(s, page++, line);
    }
}

void Screen_DS_Bumptest(u8 action) {
    (void)action;
    static u8 drawn_phase = 0xFF;
    if (DsLeaveOnLinkEvents())
        return;
    u8 st = ds.state;
    // While a run is timed, a zero from CaptureAllTimes ends it. The first run moves to
    // DS_BT_DONE, the second to DS_BT2_DONE.
    if (st == DS_BT_RUNNING || st == DS_BT2_RUNNING) {
        RedrawEachSecond();
        if (CaptureAllTimes() == 0) {
            UpdateBumpStatus();
            ChangeDSState(st == DS_BT_RUNNING ? DS_BT_DONE : DS_BT2_DONE);
        }
    }
    // Checked after the transition above, so the booking follows in the same pass. DS_BT2_DONE is
    // not booked here and stays on this screen with the waiting text.
    if (ds.state == DS_BT_DONE) {
        BookBumpTest();
        return;
    }
    FullRedrawOnNewPhase(&drawn_phase);
    if (!NeedRedraw())
        return;
    SetFont(17);
    Head(TXT_BUMP_TEST);
    // While running, the elapsed seconds go on page 1 and the per-sensor times go below.
    if (ds.state == DS_BT_RUNNING || ds.state == DS_BT2_RUNNING) {
        char buf[12];
        utoa(GetBTTime(), buf);
        String_NCat(buf, GetString(TXT_SECONDS), sizeof buf);
        Print('z', DSP_CENTER, 1, buf);
        DrawBumpTimes();
    } else {
        PrintLines(3, ds.state == DS_BT_READY ? TXT_PREPARING : TXT_PLEASE_WAIT);
    }
}

// ---- calibration -----------------------------------------------------------------

static void DrawCalProgress(u16 title, u8 span) {
    PrintLines(1, title);
    u8 page = 3;
    // Only measuring sensors are listed, on pages 3 to 6.
    for (u8 s = 0; s < NSENSORS && page < 7; s++) {
        if (!IsMeasuring(s))
            continue;
        const char* what = "";
        u8 st = sensors[s].state;
        // The checks run in order: a sensor still zeroing or calibrating shows the wait text, then
        // a recorded result, then "-" when its kind flag says no such step was started; anything
        // else leaves the right side empty.
        if (st == SENSOR_ZERO || st == SENSOR_CAL)
            what = GetString(TXT_PLEASE_WAIT);
        else if (sensors[s].cal_phase == CAL_SUCCEEDED)
            what = "OK";
        else if (sensors[s].cal_phase != 0)
            what = GetString(TXT_ERROR);
        else if ((span ? zerocal_stat.span_kind[s] : zerocal_stat.zero_kind[s]) != 0)
            what = "-";
        SensorLine(s, page++, what);
    }
}

void Screen_DS_Cal(u8 action) {
    (void)action;
    static u8 drawn_phase = 0xFF;
    if (DsLeaveOnLinkEvents())
        return;
    u8 st = ds.state;
    // The finished calibration goes straight to the report, which reads zerocal_stat for the
    // results.
    if (st == DS_CAL_DONE) {
        ReplaceScreen(Screen_DS_Report);
        return;
    }
    FullRedrawOnNewPhase(&drawn_phase);
    // Only the four running states count seconds; the ready and done states redraw only when
    // something else asks.
    if (st == DS_ZERO_RUNNING || st == DS_ZERO2_RUNNING || st == DS_SPAN_RUNNING ||
        st == DS_SPAN2_RUNNING)
        RedrawEachSecond();
    if (!NeedRedraw())
        return;
    SetFont(17);
    Head(TXT_CALIBRATION_HEAD);
    switch (st) {
    case DS_ZERO_RUNNING:
    case DS_ZERO2_RUNNING:
        DrawCalProgress(TXT_ZEROING, 0);
        break;
    case DS_SPAN_RUNNING:
    case DS_SPAN2_RUNNING:
        DrawCalProgress(TXT_CALIBRATION, 1);
        break;
    case DS_CAL_READY:
        PrintLines(3, TXT_PREPARING);
        break;
    case DS_ZERO_DONE:
    case DS_ZERO2_DONE:
        PrintLines(3, TXT_PREPARING_GAS);
        break;
    default:
        PrintLines(3, TXT_PLEASE_WAIT);
        break;
    }
}

// ---- report ----------------------------------------------------------------------

static const char* CalResultText(u8 code) {
    // Zero means the step gave no result, shown as "-".
    if (code == 0)
        return "-";
    return code == CAL_SUCCEEDED ? "OK" : GetString(TXT_ERROR);
}

void Screen_DS_Report(u8 action) {
    (void)action;
    if (DsLeaveOnLinkEvents())
        return;
    // The right key leaves the docked state from the report.
    if (key == KEY_RIGHT_UP) {
        ExitDS();
        return;
    }
    if (!NeedRedraw())
        return;
    SetFont(17);
    u8 page = 2;
    if (ds.state == DS_BT_DONE) {
        Head(TXT_BT_REPORT);
        for (u8 s = 0; s < NSENSORS && page < 7; s++) {
            bool tested = false;
            for (u8 k = 0; k < 3; k++)
                tested |= bump_times[s].t[k] != 0;
            if (tested)
                SensorLine(s, page++, bump_times[s].fail ? GetString(TXT_ERROR) : "OK");
        }
    } else if (ds.state == DS_CAL_DONE) {
        Head(TXT_ZERO_REPORT);
        for (u8 s = 0; s < NSENSORS && page < 7; s++) {
            u8 z = zerocal_stat.zero[s];
            u8 c = zerocal_stat.span[s];
            // Sensors with neither a zero nor a span result are skipped. Example: zero succeeded
            // and span 0 gives "OK / -".
            if (!z && !c)
                continue;
            char line[16];
            String_NCopy(line, CalResultText(z), sizeof line);
            String_NCat(line, " / ", sizeof line);
            String_NCat(line, CalResultText(c), sizeof line);
            SensorLine(s, page++, line);
        }
    }
    // No row was written, so the report's header is overwritten by the station header and the
    // no-report text.
    if (page == 2) {
        Head(TXT_DOCKING_STATION);
        PrintLines(3, TXT_NO_REPORT);
    }
    SoftKeys(0, 0, SK_EXIT);
}

// ---- information, error, update, link lost --------------------------------------

void Screen_DS_Info(u8 action) {
    // This screen is pushed over the introduction, so both the key and the timer pop back to it.
    // It does not check the link itself.
    if (action == SCREEN_ACTION_ENTER)
        SetScreenTimer(DS_LOST_SECONDS);
    if (key == KEY_RIGHT_UP || IsScreenTimerExpired()) {
        PopScreen();
        return;
    }
    if (!NeedRedraw())
        return;
    SetFont(17);
    Head(TXT_DS_INFO);
    Print('l', 2, 2, GetString(TXT_DS_VERSION));
    if (ds.fw_version)
        PrintVersion('r', 130, 2, ds.fw_version);
    if (ds.station_error) {
        char buf[12];
        String_NCopy(buf, GetString(TXT_CODE), sizeof buf);
        // The station's code number is appended right after the code label.
        utoa(ds.station_error, buf + String_Len(buf));
        Print('l', 2, 3, buf);
    }
    Print('l', 2, 4, ds.station_text);
    Print('l', 2, 5, ds.status2_text);
    SoftKeys(0, 0, SK_EXIT);
}

void Screen_DS_Error(u8 action) {
    (void)action;
    // DsLeaveOnLinkEvents is not used here: while ds.state is DS_ABORTED it would replace this
    // screen with itself. Only the lost link and the keep-alive are taken over.
    if (!ConnectedToDS()) {
        ReplaceScreen(Screen_DS_Lost);
        return;
    }
    Timeout_Refresh();
    if (key == KEY_RIGHT_UP) {
        ExitDS();
        return;
    }
    if (!NeedRedraw())
        return;
    SetFont(17);
    Head(TXT_DOCKING_STATION);
    SetFont(33);
    Print('z', DSP_CENTER, 1, GetString(TXT_ERROR_HEAD));
    SetFont(17);
    char buf[12];
    String_NCopy(buf, GetString(TXT_CODE), sizeof buf);
    // A station error code is shown in preference to the device's own error code.
    utoa(ds.station_error ? ds.station_error : ds.error, buf + String_Len(buf));
    Print('z', DSP_CENTER, 4, buf);
    Print('z', DSP_CENTER, 5, ds.station_text);
    SoftKeys(0, 0, SK_EXIT);
}

void Screen_DS_Update(u8 action) {
    (void)action;
    if (DsLeaveOnLinkEvents())
        return;
    // This screen handles no key; it only shows the question and waits while the link checks above
    // stay in force.
    if (!NeedRedraw())
        return;
    SetFont(17);
    Head(TXT_UPDATE);
    char version[12];
    utoa(ds.fw_version, version);
    String_Pot10(-2, version);
    char buf[40];
    String_NCopy(buf, GetString(TXT_UPGRADE_TO), sizeof buf);
    String_NCat(buf, version, sizeof buf);
    String_NCat(buf, GetString(TXT_QUESTION), sizeof buf);
    Print('z', DSP_CENTER, 2, buf);
    PrintLines(6, TXT_PLEASE_WAIT);
}

void Screen_DS_Lost(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        SetScreenTimer(DS_LOST_SECONDS);
    // The page leaves the docked state after DS_LOST_SECONDS or at the right key.
    if (key == KEY_RIGHT_UP || IsScreenTimerExpired()) {
        ExitDS();
        return;
    }
    if (!NeedRedraw())
        return;
    SetFont(33);
    Print('z', DSP_CENTER, 1, GetString(TXT_LOST));
    SoftKeys(0, 0, SK_EXIT);
}
