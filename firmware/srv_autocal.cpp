// AutoCal: the menu, the countdown, the run over all sensors with its map and
// the report; the start-up offer of AutoCal-Air; the danger pages of a
// failed calibration.
#include "alm.h"
#include "backlight.h"
#include "cnv.h"
#include "com.h"
#include "dsp.h"
#include "eep.h"
#include "horn.h"
#include "hardware.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// Gas and unit codes that SetCalMode compares to find a carbon dioxide sensor measuring in %vol.
#define GA_CO2 55
#define GE_VOL 2

// Set by StartMode or the start-up offer; read by the countdown, the run and the titles.
static char autocal_mode; // 'A' fresh air, 'G' test gas
static u8 autocal_super;
static s32 autocal_from_state; // device state the AutoCal menu was opened in
// Seconds left, shared by the AutoCal countdown and the start-up offer. Each counts down once per
// change of GetSeconds and stops at 0.
static u8 countdown;
static u8 shown_blink;
static u32 last_second;

// ---------------------------------------------------------------------------
// Calibration modes

void SetCalMode(u8 s, char mode) {
    sensor_t* p = &sensors[s];
    const s16 cgas = i2c_gas[s].cgas;
    bool o2 = p->sgas.ga == GA_O2;
    // With test gas, an oxygen sensor is zeroed on cgas and any other sensor is spanned on it.
    // Fresh air is the reverse: a span for oxygen and a zero for the rest.
    if (mode == 'G') {
        if (o2) {
            p->zero_gas = cgas;
            ChangeSensorState(s, SENSOR_ZERO);
        } else {
            p->cal_gas = cgas;
            ChangeSensorState(s, SENSOR_CAL);
        }
        return;
    }
    // The span value follows the sensor's decimals. Pot -2 gives 2090, read as 20.90; pot -1 gives
    // 209, read as 20.9; any other pot falls back to cgas.
    if (o2) {
        // Fresh air holds 20.9 %vol oxygen.
        p->cal_gas = p->sgas.pot == -2 ? 2090 : p->sgas.pot == -1 ? 209 : cgas;
        ChangeSensorState(s, SENSOR_CAL);
    } else {
        // Fresh air holds 0.05 %vol carbon dioxide.
        bool co2 = p->sgas.ga == GA_CO2 && p->sgas.ge == GE_VOL && p->sgas.pot == -2;
        // Only a %vol carbon dioxide sensor with pot -2 gets 5, read as 0.05. Every other sensor
        // is zeroed at 0.
        p->zero_gas = co2 ? 5 : 0;
        ChangeSensorState(s, SENSOR_ZERO);
    }
}

// A sensor counts as calibrating while it is in a zero or span state. The run ends when
// AnyCalibrating finds none.
static bool Calibrating(u8 s) {
    return sensors[s].state == SENSOR_ZERO || sensors[s].state == SENSOR_CAL;
}

static bool AnyCalibrating() {
    for (u8 s = 0; s < NSENSORS; s++)
        if (Calibrating(s))
            return true;
    return false;
}

static u16 ModeTitle() {
    return autocal_mode == 'G' ? 244 : 243;
}

// ---------------------------------------------------------------------------
// Danger pages

static u16 FailureText(s8 code) {
    // Several codes share one text, and any code not listed falls to the last one.
    switch (code) {
    case CAL_FAIL_HIGH:
    case CAL_FAIL_SENS_HIGH:
        return 98; // "Readout too high"
    case CAL_FAIL_LOW:
        return 99; // "Readout too low"
    case CAL_FAIL_SENS_LOW:
    case CAL_FAIL_ADAPTION:
        return 100; // "Signal not\ndetectable"
    case CAL_FAIL_ERROR_PRESENT:
        return 101; // "Signal unstable"
    default:
        return 102; // "Memory error"
    }
}

// A modal loop with a red backlight. It redraws on request and keeps HandleConcurrentProcs running
// on each pass. It ends on the middle key or the idle time-out, then asks the screen below for a
// full redraw.
void SHScreen_CalDanger(u8 s, char kind) {
    InitScreen();
    Backlight(BL_RED);
    for (;;) {
        if (NeedRedraw()) {
            PrintWithFont('z', DSP_CENTER, 0, 33, GetString(93));
            SetFont(19);
            Print('z', DSP_CENTER, 2, ga_string_long(s));
            // Kind 'z' picks the text for a failed zero; any other kind picks the span text.
            PrintWithFont('z', DSP_CENTER, 3, 17, GetString(kind == 'z' ? 94 : 95));
            PrintWithFont('z', DSP_CENTER, 4, 17, GetString(97));
            PrintWithFont('z', DSP_CENTER, 5, 17, GetString(FailureText(sensors[s].cal_fail)));
            SoftKeys(0, 7, 0);
        }
        GetKey();
        if (key == KEY_MIDDLE_UP || Timeout() == 0)
            break;
        HandleConcurrentProcs();
    }
    StopKey();
    FullRedraw();
}

// ---------------------------------------------------------------------------
// The sensor map with the AutoCal marks

// Marks of the start-up map: 1 check, 2 "-", 3 defect, 4 hourglass.
static void DrawAutocalMap() {
    // The tests run in order. A sensor that is not measuring always gets 0, and one still
    // calibrating gets the hourglass whatever its phase. Any non-zero phase other than
    // CAL_SUCCEEDED counts as defect, and phase 0 (never started) shows "-".
    for (u8 s = 0; s < NSENSORS; s++) {
        sensor_t* p = &sensors[s];
        if (!IsMeasuring(s))
            p->map_mark = 0;
        else if (Calibrating(s))
            p->map_mark = 4;
        else if (p->cal_phase == CAL_SUCCEEDED)
            p->map_mark = 1;
        else if (p->cal_phase)
            p->map_mark = 3;
        else
            p->map_mark = 2;
    }
    ShowSensors(-1);
}

// ---------------------------------------------------------------------------
// AutoCal menu

static bool AskGasApplied() {
    // Modal: right answers yes, while left or the idle time-out answers no. The first line of text
    // differs when the device is docked.
    InitScreen();
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(244);
            bool docked = device.state == DEVICE_DOCKED;
            PrintWithFont('z', DSP_CENTER, 1, 17, GetString(docked ? 241 : 240));
            PrintWithFont('z', DSP_CENTER, 4, 33, GetString(242));
            SoftKeys(23, 0, 24);
        }
        GetKey();
        if (key == KEY_LEFT_UP)
            return false;
        if (key == KEY_RIGHT_UP)
            return true;
        if (Timeout() == 0)
            return false;
        HandleConcurrentProcs();
    }
}

static void StartMode(char mode) {
    autocal_mode = mode;
    // With no sensor able to run the mode, the note page replaces the menu, so its exit returns
    // below the menu. Otherwise the countdown is pushed above the menu.
    if (NumberOfSensors(mode) == 0)
        ReplaceScreen(Screen_AutocalNosens);
    else
        PushScreen(Screen_AutocalCountdown);
}

static void AutoCalMenu(u8 action, bool super) {
    // Entering puts the device into DEVICE_AUTOCAL and remembers the earlier state. Security 11 is
    // what FinishRun needs before it saves the results.
    if (action == SCREEN_ACTION_ENTER) {
        autocal_super = super;
        autocal_from_state = device.state;
        ChangeDeviceState(DEVICE_AUTOCAL);
        Backlight(BL_GREEN);
        SetSound(0);
        SetDisplayDirection(1);
        // Readings without the tolerance band, as in every service visit.
        srv.service_active = 1;
        security = 11;
        Timeout_Refresh();
    }
    if (NeedRedraw()) {
        SetFont(17);
        Head(super ? 232 : 231);
        PrintWithFont('z', DSP_CENTER, 1, 17, GetString(233));
        PrintWithFont('l', 10, 3, 17, GetString(236));
        Print_(GetString(238));
        PrintWithFont('l', 10, 4, 17, GetString(237));
        Print_(GetString(239));
        SoftKeys(39, 27, 37);
    }
    switch (key) {
    case KEY_LEFT_UP:
        StartMode('A');
        break;
    case KEY_MIDDLE_UP:
        // The modal question drew over the menu, so a "no" draws the menu again in full.
        if (AskGasApplied())
            StartMode('G');
        else
            FullRedraw();
        break;
    case KEY_RIGHT_UP:
        // Back in the main menu the menu state holds again.
        if (autocal_from_state == DEVICE_MENU)
            ChangeDeviceState(DEVICE_MENU);
        PopScreen();
        break;
    default:
        break;
    }
}

void Screen_AutoCal(u8 action) {
    AutoCalMenu(action, false);
}

void Screen_SuperAutoCal(u8 action) {
    AutoCalMenu(action, true);
}

// "No sensors\nenabled for\n" and the mode.
void Screen_AutocalNosens(u8) {
    if (NeedRedraw()) {
        char text[48];
        strcpy_g(text, GetString(178));
        strcat_g(text, GetString(ModeTitle()));
        PrintWithFont('z', DSP_CENTER, 1, 17, text);
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP) {
        // This page took the menu's place, so it restores the menu state the way the menu's own
        // exit would.
        if (autocal_from_state == DEVICE_MENU)
            ChangeDeviceState(DEVICE_MENU);
        PopScreen();
    }
}

// ---------------------------------------------------------------------------
// Countdown

void Screen_AutocalCountdown(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        // Test gas waits 30 seconds, fresh air 10.
        countdown = autocal_mode == 'G' ? 30 : 10;
        last_second = GetSeconds();
    }
    u32 now = GetSeconds();
    if (now != last_second) {
        last_second = now;
        if (countdown)
            countdown--;
        Redraw();
    }
    // Refreshed on every call, so the idle time-out never ends the countdown.
    Timeout_Refresh();
    if (NeedRedraw()) {
        SetFont(17);
        Head(ModeTitle());
        PrintWithFont('z', DSP_CENTER, 2, 17, GetString(245));
        char n[6];
        itoa(countdown, n);
        Erase2(0, 3, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 3, 34, n);
        PrintWithFont('z', DSP_CENTER, 5, 17, GetString(247));
        SoftKeys(26, 0, 35);
    }
    if (key == KEY_RIGHT_UP) {
        // Right aborts: every screen is popped, back past the AutoCal menu.
        PopAllScreens();
        return;
    }
    // Left skips the wait. Either way the run replaces the countdown, so leaving the report does
    // not come back here.
    if (key == KEY_LEFT_UP || countdown == 0)
        ReplaceScreen(Screen_RunAutocal);
}

// ---------------------------------------------------------------------------
// The run

static void FinishRun() {
    // Any sensor still calibrating, as after the middle key, goes back to SENSOR_RUN before the
    // results are shown.
    for (u8 s = 0; s < NSENSORS; s++)
        if (Calibrating(s))
            ChangeSensorState(s, SENSOR_RUN);
    // One danger page per failed sensor, in sensor order. Each page waits for its key or the
    // time-out before the next one.
    for (u8 s = 0; s < NSENSORS; s++)
        if (sensors[s].cal_phase == CAL_FAILED)
            SHScreen_CalDanger(s, sensors[s].cal_kind == SENSOR_ZERO ? 'z' : 'c');
    ReplaceScreen(Screen_AutocalReport);
    // The results are saved only at security 11 or more, as set by the AutoCal menu and the
    // start-up offer. A failed save shows its error page.
    if (security >= 11 && ServiceSave() != 0)
        SHScreen_ServiceSaveError();
}

void Screen_RunAutocal(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        // Phases and fail codes are cleared for every sensor, so the map and report show only this
        // run.
        for (u8 s = 0; s < NSENSORS; s++) {
            sensors[s].cal_phase = 0;
            sensors[s].cal_fail = 0;
        }
        bool startup = device.state == DEVICE_AUTOZERO;
        for (u8 s = 0; s < NSENSORS; s++) {
            // Only sensors in SENSOR_RUN are started. A sensor the check refuses keeps phase 0 and
            // shows "-" on the map.
            if (sensors[s].state != SENSOR_RUN)
                continue;
            bool may = autocal_mode == 'G' ? SensorMayAutoCal_Gas(s) : SensorMayAutoCal_Air(s);
            // At start-up only oxygen and the catalytic sensor are zeroed on air.
            if (startup && autocal_mode == 'A' && sensors[s].sgas.ga != GA_O2 && s != 4)
                may = false;
            if (may)
                SetCalMode(s, autocal_mode);
        }
        sim_log("AutoCal-%s started\n", autocal_mode == 'G' ? "Gas" : "Air");
    }
    if (blk2Hz != shown_blink) {
        shown_blink = blk2Hz;
        Redraw();
    }
    // The run ends on the first call that finds no sensor calibrating. With none started, it goes
    // straight to the report.
    bool running = AnyCalibrating();
    if (running)
        Timeout_Refresh();
    if (NeedRedraw()) {
        SetFont(17);
        Head(ModeTitle());
        DrawAutocalMap();
        SoftKeys(0, 25, 0);
    }
    // The middle key stops the run early.
    if (!running || key == KEY_MIDDLE_UP)
        FinishRun();
}

// ---------------------------------------------------------------------------
// Report

void Screen_AutocalReport(u8) {
    if (NeedRedraw()) {
        SetFont(17);
        Head(103);
        u8 page = 1;
        for (u8 s = 0; s < NSENSORS && page <= 6; s++) {
            const sensor_t* p = &sensors[s];
            if (!p->cal_phase || !IsMeasuring(s))
                continue;
            PrintWithFont('l', 4, page, 19, ga_string_short(s));
            const char* what = GetString(p->cal_kind == SENSOR_ZERO ? 105 : 106);
            PrintWithFont('l', 44, page, 17, what);
            // "|" on success, the aborted text, or "{" for any other phase.
            const char* result = p->cal_phase == CAL_SUCCEEDED ? "|"
                                 : p->cal_phase == CAL_ABORTED ? GetString(104)
                                                               : "{";
            PrintWithFont('r', 127, page, 17, result);
            // The reading the calibration ended with.
            char value[16];
            StrWertFlt(s, 0, value);
            PrintWithFont('r', 119, page, 17, value);
            page++;
        }
        // No sensor was listed, so only this text is shown.
        if (page == 1)
            PrintWithFont('z', DSP_CENTER, 3, 17, GetString(104));
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopAllScreens();
}

// ---------------------------------------------------------------------------
// Start-up offer

void Screen_AutozeroStartup(u8 action) {
    // Both ENTER and FIRST restart the 10-second count and draw the page in full.
    if (action == SCREEN_ACTION_ENTER || action == SCREEN_ACTION_FIRST) {
        countdown = 10;
        last_second = GetSeconds();
        FullRedraw();
    }
    u32 now = GetSeconds();
    if (now != last_second) {
        last_second = now;
        if (countdown)
            countdown--;
        Redraw();
    }
    if (NeedRedraw()) {
        SetFont(17);
        Head(57);
        char n[6];
        itoa(countdown, n);
        Erase2(0, 1, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 1, 34, n);
        PrintWithFont('z', DSP_CENTER, 4, 17, GetString(60));
        SoftKeys(35, 0, 33);
    }
    // Right accepts at once: an air run replaces this page.
    if (key == KEY_RIGHT_UP) {
        autocal_mode = 'A';
        // The result is kept like that of the AutoCal menu.
        security = 11;
        ReplaceScreen(Screen_RunAutocal);
        return;
    }
    // Left, or the count reaching 0, declines and returns to the screen below.
    if (key == KEY_LEFT_UP || countdown == 0)
        PopScreen();
}
