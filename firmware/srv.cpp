#include "srv.h"

#include "dsp.h"
#include "eep.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "string_db.h"

srv_t srv;
u8 locident_user;

u8 ServiceSave() { // built in S17
    return 0;
}

// ---------------------------------------------------------------------------
// Main menu

static const u16 main_entries[] = {156, 157, 158, 128, 161, 162, 163, 72};
#define MAIN_ENTRY_COUNT (sizeof main_entries / sizeof main_entries[0])

static s8 main_sel;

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

void Screen_Main(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        main_sel = 1;
        ChangeDeviceState(DEVICE_MENU);
        if (i2c_int[INT_OPTIONS] & INT_OPT_RESTRICTED) {
            SHScreen_Securtiy();
            StopKey(); // the key that left the code field is not for the menu
            if (security <= 9) {
                PopScreen();
                return;
            }
            FullRedraw();
        }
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
// Stand-ins for the menu tree: a title and EXIT.

static void StandIn(u16 title) {
    if (NeedRedraw()) {
        SetFont(17);
        Head(title);
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

void Screen_LocIdent(u8) { // built in S17
    StandIn(locident_user ? 111 : 109);
}
void Screen_Logger(u8) { // built in S17
    StandIn(180);
}
void Screen_AlarmClock(u8) { // built in S17
    StandIn(127);
}
void Screen_Service(u8) { // built in S17
    StandIn(167);
}
void Screen_AutoCal(u8) { // built in S17
    StandIn(231);
}
void Screen_Options(u8) { // built in S17
    StandIn(122);
}
void Screen_Rv4(u8) { // built in S17
    StandIn(72);
}
