// Keys of the home screen.
#include "dsp.h"
#include "eep.h"
#include "horn.h"
#include "keyboard.h"
#include "main.h"
#include "mon.h"
#include "mon_link.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "slow_timer.h"
#include "srv.h"

// Bits for the held-key actions already done during the current press; they are cleared when no
// key is pressed.
u8 mon_key_done;

// Held times in milliseconds.
#define HOLD_KEY_SET 1500
#define HOLD_ACTION 3000
#define HOLD_DETAIL 1000

static void Click() {
    SetSound(16);
}

static void AlternativeKeys() {
    if (mon.key_set != 1) {
        mon.key_set = 1;
        Redraw();
    }
}

static void OpenMainMenu() {
    StopKey();
    PushScreen(Screen_Main);
    ChangeDeviceState(DEVICE_MENU);
}

// CheckAlarms takes the request on its next evaluation; with peak hold on, every peak reset flag
// is set as well.
static void Acknowledge() {
    mon.ack_request = 1;
    if (peak_hold)
        peak_reset_flags = 0xFF;
}

static bool Selectable(u8 s) {
    return IsMeasuring(s) && IsMonitored(s);
}

// Mode 0, the measuring monitored sensors one by one, the battery, mode 0.
static void NextView() {
    Click();
    FullRedraw();
    u8 from = 0;
    // From zoom the search continues after the zoomed sensor: with sensors 0, 1 and 3 selectable,
    // zoom on 1 goes to 3, then to the battery view, then back to normal.
    if (mon.mode == MON_MODE_ZOOM)
        from = (u8)(mon.zoom_sensor + 1);
    else if (mon.mode == MON_MODE_BATTERY) {
        mon.mode = MON_MODE_NORMAL;
        return;
    }
    for (u8 s = from; s < NSENSORS; s++) {
        if (Selectable(s)) {
            mon.mode = MON_MODE_ZOOM;
            mon.zoom_sensor = s;
            return;
        }
    }
    mon.mode = MON_MODE_BATTERY;
}

// Release order: docking info, lamp off, peak hold toggle in the normal key set, then the lamp in
// the alternative set.
static void LeftReleased() {
    if (MonDocked()) {
        MonOpenDockingInfo();
        return;
    }
    if (LampIsOn()) {
        Lamp(0);
        Click();
        Redraw();
        return;
    }
    if (mon.key_set == 0) {
        peak_hold = peak_hold ? 0 : 1;
        if (peak_hold)
            peak_reset_flags = 0xFF;
        Click();
        Redraw();
        return;
    }
    // Skipped if the 3000 ms hold already switched the lamp during this press.
    if (mon_key_done & MON_KEYDONE_LAMP)
        return;
    mon_key_done |= MON_KEYDONE_LAMP;
    if (MonPumpMounted()) {
        MonPumpLamp();
        Click();
    } else if (HasLamp()) {
        Lamp(2);
        Click();
    }
}

static void MiddleReleased() {
    // In the alternative key set the middle key opens the menu instead of acknowledging.
    if (mon.key_set == 1) {
        OpenMainMenu();
        return;
    }
    Acknowledge();
    if (MonCatalyticResetPending())
        MonOpenCatalyticReset();
}

static void AutoCal() {
    if (i2c_int[INT_OPTIONS] & INT_OPT_RESTRICTED) {
        SHScreen_Securtiy();
        StopKey();
        FullRedraw();
        // Under restriction, calibration goes on only when the security level is at least 10 after
        // the security screen.
        if (security < 10)
            return;
    }
    PushScreen(Screen_AutoCal);
    ChangeDeviceState(DEVICE_AUTOCAL);
}

void MonitorHandleMonitorKeys() {
    s16 held = KeyTime();
    switch (key) {
    case 0:
        // Key 0 means no key is pressed, so the held-action bits and the alternative key set are
        // reset.
        mon_key_done = 0;
        if (mon.key_set != 0) {
            mon.key_set = 0;
            Redraw();
        }
        break;
    case KEY_LEFT:
        if (!HasLamp() || MonDocked())
            break;
        if (held > HOLD_KEY_SET && !(mon_key_done & MON_KEYDONE_LEFT_SET1)) {
            mon_key_done |= MON_KEYDONE_LEFT_SET1;
            AlternativeKeys();
            Click();
        }
        if (held > HOLD_ACTION && !(mon_key_done & MON_KEYDONE_LAMP)) {
            mon_key_done |= MON_KEYDONE_LAMP;
            KeyHold();
            Lamp(2);
            Click();
            Redraw();
        }
        break;
    case KEY_MIDDLE:
        // The acknowledge request is set again on each pass while the key is held.
        Acknowledge();
        if (held > HOLD_KEY_SET)
            AlternativeKeys();
        if (held > HOLD_ACTION && !(mon_key_done & MON_KEYDONE_MENU)) {
            mon_key_done |= MON_KEYDONE_MENU;
            OpenMainMenu();
        }
        break;
    case KEY_RIGHT:
        if (held > HOLD_DETAIL && !(mon_key_done & MON_KEYDONE_DETAIL)) {
            mon_key_done |= MON_KEYDONE_DETAIL;
            if (mon.mode == MON_MODE_ZOOM && mon.count > 1) {
                mon.detail = mon.detail == 1 ? 0 : 1;
                // Without this, the release would also step the view.
                KeyHold(); // the release must not step the view as well
                Click();
                FullRedraw();
            }
        }
        break;
    case KEY_LEFT_UP:
        LeftReleased();
        break;
    case KEY_MIDDLE_UP:
        MiddleReleased();
        break;
    case KEY_RIGHT_UP:
        NextView();
        break;
    case KEY_LEFT | KEY_RIGHT | KEY_RELEASED:
        SetDisplayDirection(2);
        FullRedraw();
        break;
    case KEY_MIDDLE | KEY_RIGHT | KEY_RELEASED:
        AutoCal();
        break;
    default:
        break;
    }

    if (key != 0) {
        // Any key restarts the monitor timer with 10.
        SlowTimerStart(SLOWTIMER_MONITOR, 10);
        if (held > HOLD_ACTION)
            AlternativeKeys();
    }
    if (MonDockingNewDetect()) {
        MonOpenDockingIntro();
        // The docking intro takes this pass, so any supervisor request waits for the next one.
        return;
    }
    u8 request = srv.super_request;
    // Cleared as it is read, so each request opens its screen once.
    srv.super_request = 0;
    if (request == 1)
        MonOpenSuperAutoCal();
    else if (request == 2)
        MonOpenSuperService();
}
