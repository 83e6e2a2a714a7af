/*
 * Saves a service visit and runs the main and service menus. srv_changes holds the change bits of
 * each sensor plus a device entry, and the menus set them. ServiceSave writes every marked part
 * and clears only the bits of the parts that were written. Screens are functions called with an
 * action and stacked by PushScreen and PopScreen. The modal pages loop by themselves and call
 * HandleConcurrentProcs so that the device keeps working underneath.
 */
#include "srv.h"

#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

srv_t srv;
u8 locident_user;

// ---------------------------------------------------------------------------
// Saving a service visit

bool ServiceChanged() {
    for (u8 i = 0; i <= NSENSORS; i++)
        if (srv_changes[i])
            return true;
    return false;
}

// Returns 0 when nothing was changed or every write succeeded, otherwise the OR of the failure
// codes.
u8 ServiceSave() {
    if (!ServiceChanged())
        return 0;
    // The sensors' operating hours are booked with the save.
    IncreaseAllOperatingHours();
    u8 rc = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        u8 c = srv_changes[s];
        u8 failed = 0;
        if (c & SRV_CHG_GASTAB) {
            sim_log("Saving gas table %d\n", s);
            failed |= Para_RAM_to_Gastab(s);
        }
        if (c & SRV_CHG_SENSOR) {
            sim_log("Saving sensor data %d\n", s);
            failed |= Para_RAM_to_Sen(s);
            SaveCalDates(s);
        }
        // What could not be written stays marked, so that it is restored.
        if (!failed)
            srv_changes[s] = 0;
        rc |= failed;
    }
    // The device bits are cleared one by one in a copy, which is written back once at the end.
    u8 device_changes = srv_changes[SRV_CHG_DEVICE];
    if (device_changes & SRV_CHG_INTERN) {
        sim_log("Saving internal data\n");
        u8 failed = Para_Intern_Write();
        if (!failed)
            device_changes &= (u8)~SRV_CHG_INTERN;
        rc |= failed;
    }
    if (device_changes & SRV_CHG_TIME) {
        sim_log("Saving time\n");
        u8 failed = ClockWrite(GetSeconds());
        if (!failed)
            device_changes &= (u8)~SRV_CHG_TIME;
        rc |= failed;
    }
    srv_changes[SRV_CHG_DEVICE] = device_changes;
    return rc;
}

void SrvMarkIntern() {
    srv_changes[SRV_CHG_DEVICE] |= SRV_CHG_INTERN;
}

u8 SrvWriteIntern() {
    u8 rc = Para_Intern_Write();
    if (rc)
        SHScreen_ServiceSaveError();
    return rc;
}

// ---------------------------------------------------------------------------
// Small modal pages

bool SHScreen_YesNo(u16 title, const char* text) {
    InitScreen();
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(title);
            PrintWithFont('z', DSP_CENTER, 2, 17, text);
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

void SHScreen_Note(u16 title, const char* text) {
    InitScreen();
    Timer t;
    TimerInit(&t);
    // The note closes after the timer of 5000 runs out or on the right key. StopKey then keeps the
    // closing key from reaching the screen below, and FullRedraw repaints that screen.
    TimerStart(&t, 5000);
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            if (title)
                Head(title);
            PrintWithFont('z', DSP_CENTER, 2, 17, text);
            SoftKeys(0, 0, 37);
        }
        GetKey();
        if (key == KEY_RIGHT_UP || !TimerRunning(&t))
            break;
        HandleConcurrentProcs();
    }
    StopKey();
    FullRedraw();
}

void SoftKeysUpDown(u8 middle) {
    SoftKeys(1, middle, 2);
}

s8 SrvUpDownStep() {
    // Steps on a release, and repeatedly while the key is held and repeating.
    if (key == KEY_LEFT_UP || (key == KEY_LEFT && KeyRepeat()))
        return -1;
    if (key == KEY_RIGHT_UP || (key == KEY_RIGHT && KeyRepeat()))
        return 1;
    return 0;
}

char* SrvValueText(u8 s, s16 v, char* buf) {
    // The text is written into the caller's buffer: the number, formatted with the gas's pot by
    // String_Pot10, then a space and the unit.
    itoa(v, buf);
    String_Pot10(sensors[s].sgas.pot, buf);
    strcat_g(buf, " ");
    strcat_g(buf, ge_string_short(s));
    return buf;
}

// ---------------------------------------------------------------------------
// Main menu

static const u16 main_entries[] = {156, 157, 158, 128, 161, 162, 163, 72};
#define MAIN_ENTRY_COUNT (sizeof main_entries / sizeof main_entries[0])

static s8 main_sel;

// Selections 1 and 2 open the same screen, with locident_user set only for 2.
static void OpenMainEntry(s8 sel) {
    switch (sel) {
    case 1:
    case 2:
        locident_user = sel == 2;
        PushScreen(Screen_LocIdent);
        break;
    case 3:
        PushScreen((i2c_int[INT_OPTIONS] & INT_OPT_LOGGER) ? Screen_Logger : Screen_LoggerInactive);
        break;
    case 4:
        PushScreen(Screen_AlarmClock);
        break;
    case 5:
        PushScreen(Screen_Service);
        break;
    case 6:
        PushScreen(Screen_AutoCal);
        break;
    case 7:
        PushScreen(Screen_Options);
        break;
    case 8:
        PushScreen(Screen_Rv4);
        break;
    default:
        break;
    }
}

// The access code; false (and the screen popped) when the level is too low.
static bool AskAccess() {
    SHScreen_Securtiy();
    StopKey(); // the key that left the code field is not for the menu
    // Levels 9 and below are refused.
    if (security <= 9) {
        PopScreen();
        return false;
    }
    FullRedraw();
    return true;
}

void Screen_Main(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        main_sel = 1;
        ChangeDeviceState(DEVICE_MENU);
        // A restricted device asks for the code here, while ServiceMenu asks only on unrestricted
        // devices. Each path therefore asks once.
        if ((i2c_int[INT_OPTIONS] & INT_OPT_RESTRICTED) && !AskAccess())
            return;
    }
    if (NeedRedraw()) {
        StdHead(155);
        StdEntries(main_entries, MAIN_ENTRY_COUNT);
        StdMenu(0, main_sel);
        SoftKeys(1, 20, 35);
    }
    main_sel = HandleStdMenu(main_sel, 0);
    if (key == KEY_MIDDLE_UP)
        OpenMainEntry(main_sel);
}

// "Data logger\ninactive": the logger option is off.
void Screen_LoggerInactive(u8) {
    if (NeedRedraw()) {
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(188));
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Service menu and super service menu

static const u16 service_entries[] = {168, 169};
static s8 service_sel;

// Leaving the service menu: save, restore or stay; the whole stack drops
// unless the user chose to stay.
static void LeaveService() {
    // Taken before saving so that a change of the sensor enable mask can be detected afterwards.
    u8 mask_before = srv.saved_sensor_mask;
    if (!ServiceChanged()) {
        PopAllScreens();
        return;
    }
    if (i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_AUTO_SAVE) {
        if (ServiceSave() != 0)
            SHScreen_ServiceSaveError();
    } else {
        // 0 means stay in the menu with the changes kept.
        u8 r = SHScreen_Exit();
        if (r == 0) {
            FullRedraw();
            return;
        }
    }
    // Sensors switched on or off in the system menu start anew.
    if (!ServiceChanged() && i2c_int[INT_SENSOR_ENABLE] != mask_before)
        device.flags |= DEV_FLAG_RESTART;
    PopAllScreens();
}

static void ServiceMenu(u8 action, u16 title, bool ask_code) {
    if (action == SCREEN_ACTION_ENTER) {
        service_sel = 1;
        for (u8 i = 0; i <= NSENSORS; i++)
            srv_changes[i] = 0;
        if (ask_code && !(i2c_int[INT_OPTIONS] & INT_OPT_RESTRICTED) && !AskAccess())
            return;
    }
    if (NeedRedraw()) {
        StdHead(title);
        StdEntries(service_entries, 2);
        StdMenu(0, service_sel);
        SoftKeys(1, 20, 37);
    }
    // The right key leaves before HandleStdMenu sees it.
    if (key == KEY_RIGHT_UP) {
        LeaveService();
        return;
    }
    service_sel = HandleStdMenu(service_sel, 0);
    if (key == KEY_MIDDLE_UP)
        PushScreen(service_sel == 1 ? Screen_System : Screen_Sensors);
}

void Screen_Service(u8 action) {
    ServiceMenu(action, 167, true);
}

// Opened on a request of the PC software: no code.
void Screen_SuperService(u8 action) {
    // This screen is not entered through Screen_Main, so it sets the menu state itself.
    if (action == SCREEN_ACTION_ENTER)
        ChangeDeviceState(DEVICE_MENU);
    ServiceMenu(action, 170, false);
}
