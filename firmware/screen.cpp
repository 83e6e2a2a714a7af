/*
 * Runs the user interface on a stack of screen functions. HandleScreen is called each pass: it
 * services keys, the long right-key stop and system messages, tells the current screen whether it
 * is entered, re-entered or cycled, and handles the idle time-out that finally pops back to the
 * base screen. Push, pop and replace change only the stack and the pending action, and the next
 * HandleScreen call acts on them. Modal screens for messages, text editing, access codes and the
 * service exit run their own loops and keep measurement going through HandleConcurrentProcs.
 * Shared helpers draw the standard menu, its scroll bar and the three soft-key tabs.
 */
#include "screen.h"

#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "ds.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "mon.h"
#include "mon_alarm.h"
#include "msr.h"
#include "sim_hooks.h"
#include "slow_timer.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// The screen function called each pass; screen_list holds the ones beneath it, with screen_list[0]
// as the base and screen_no as the depth.
Screen_t current_screen;
Screen_t screen_list[SCREEN_STACK_SIZE];
u8 screen_no;
// Action for the next HandleScreen pass: ENTER after a push, REENTER after a pop, else CYCLE.
u8 next_action;
u8 action;
// Bit 0 asks for a redraw, value 2 for a full one that clears the display first.
u8 redraw;
// Set while the short or final period runs, so timeout_ctr reaching 0 then ends the screen instead
// of arming another period.
u8 timeout_blip;
message_t message;
stdmenu_t stdmenu;
char security_entry[5];

// ---------------------------------------------------------------------------
// Stack

void PushScreen(Screen_t screen) {
    // Pushing the current screen again is ignored, so a repeated call neither grows the stack nor
    // re-enters.
    if (screen == current_screen)
        return;
    if (screen_no >= SCREEN_STACK_SIZE) {
        sim_log("*** Screen stack full, push refused\n");
        return;
    }
    screen_list[screen_no++] = current_screen;
    current_screen = screen;
    next_action = SCREEN_ACTION_ENTER;
    Timeout_Refresh();
}

// The leave action and the depth of the screen that set it.
static void (*leave_action)();
// Depth when the action was set; the action fires once the depth falls below it.
static u8 leave_depth;

void SetLeaveAction(void (*leave)()) {
    leave_action = leave;
    leave_depth = screen_no;
}

// Runs the leave action once its screen is no longer on the stack.
static void LeaveDown() {
    // Example: set at depth 2, a pop to depth 1 runs it. It is cleared before the call, so the
    // action may change screens without running twice.
    if (!leave_action || screen_no >= leave_depth)
        return;
    void (*leave)() = leave_action;
    leave_action = nullptr;
    leave();
}

void PopScreen() {
    if (screen_no == 0)
        return;
    current_screen = screen_list[--screen_no];
    next_action = SCREEN_ACTION_REENTER;
    LeaveDown();
}

void ReplaceScreen(Screen_t screen) {
    // At depth 0 nothing is popped and the new screen is pushed over the current one.
    if (screen_no > 0)
        PopScreen();
    // Replacing with the screen beneath is a plain return to it.
    if (screen != current_screen)
        PushScreen(screen);
}

void PopAllScreens() {
    if (screen_no == 0)
        return;
    // screen_list[0] is the screen that was current before the first push.
    current_screen = screen_list[0];
    screen_no = 0;
    next_action = SCREEN_ACTION_REENTER;
    LeaveDown();
}

bool ScreenInStack(Screen_t screen) {
    if (screen_no == 0)
        return screen == Screen_Monitor; // the base runs whatever was current
    if (current_screen == screen)
        return true;
    for (u8 i = 0; i < screen_no; i++)
        if (screen_list[i] == screen)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Drawing requests and entry steps

void Redraw() {
    redraw |= 1;
}

void FullRedraw() {
    redraw = 2;
}

u8 NeedRedraw() {
    // Any value other than 0 and 1, such as 3 from Redraw after FullRedraw, clears the display and
    // reports 1; the call consumes the request.
    if (redraw != 0 && redraw != 1) {
        ClrScr();
        redraw = 1;
    }
    u8 r = redraw;
    redraw = 0;
    return r;
}

void InitScreen() {
    StopKey();
    Timeout_Refresh();
    ClrScr();
    Redraw();
}

static void EntrySteps() {
    // A nonzero bl_color turns the backlight green on each entry and re-entry.
    if (bl_color)
        Backlight(BL_GREEN);
    FullRedraw();
    ClrStdMenu();
    StopKey();
}

void EnterScreen() {
    EntrySteps();
    // Only a fresh entry restarts the idle time-out; returning to a screen keeps the count.
    Timeout_Refresh();
}

void ReenterScreen() {
    EntrySteps();
}

// ---------------------------------------------------------------------------
// Idle time-out and the screen timer

void Timeout_Refresh() {
    // Access levels below 32 get the user time-out, higher ones the service time-out.
    timeout_ctr = security < 32 ? TIMEOUT_USER : TIMEOUT_SERVICE;
    timeout_blip = 0;
}

void Timeout_Short() {
    timeout_ctr = TIMEOUT_SHORT;
    // With timeout_blip already set, reaching 0 ends the screen at once without a final period.
    timeout_blip = 1;
}

// Returns the remaining count. The first time it reaches 0 it arms the final period and returns
// TIMEOUT_FINAL, so loops that stop on 0 end only after that period or after a short time-out.
u8 Timeout() {
    if (key)
        Timeout_Refresh();
    if (timeout_ctr == 0 && !timeout_blip) {
        timeout_ctr = TIMEOUT_FINAL;
        timeout_blip = 1;
        return TIMEOUT_FINAL;
    }
    return timeout_ctr;
}

void SetScreenTimer(u8 seconds) {
    SlowTimerStart(SLOWTIMER_SCREEN, seconds);
}

bool IsScreenTimerExpired() {
    return !SlowTimerRunning(SLOWTIMER_SCREEN);
}

void StopScreenTimer() {
    SlowTimerStop(SLOWTIMER_SCREEN);
}

// ---------------------------------------------------------------------------
// The screen machine

void HandleBasicScreen() {
    TriggerWatchdog();
    GetKey();
    // Holding the right key longer than 4000 by KeyTime stops the device from any screen.
    if (key == KEY_RIGHT && KeyTime() > 4000) {
        StopDevice();
        FullRedraw();
    }
    Messaging();
}

void HandleScreen() {
    HandleBasicScreen();
    // The action is latched before next_action becomes CYCLE, so a screen sees ENTER or REENTER on
    // exactly one call; a push or pop made inside the screen sets it for the next pass.
    action = next_action;
    if (action == SCREEN_ACTION_ENTER) {
        EnterScreen();
        StopScreenTimer();
    } else if (action == SCREEN_ACTION_REENTER) {
        ReenterScreen();
        StopScreenTimer();
    }
    if (redraw == 2) {
        ClrScr();
        redraw = 1;
    }
    SetFont(17);
    next_action = SCREEN_ACTION_CYCLE;

    // At depth 0 the monitor runs regardless of current_screen.
    if (screen_no == 0)
        current_screen = Screen_Monitor;
    current_screen(action);

    // A key restarts the time-out, and a running count or a newly armed final period leaves
    // stacked screens alone; at depth 0 every path falls through to the device-state check.
    if (key) {
        Timeout_Refresh();
        if (screen_no)
            return;
    } else if (timeout_ctr) {
        if (screen_no)
            return;
    } else if (timeout_blip) {
        // The final period is over: back to the oldest screen, normally the monitor.
        PopAllScreens();
    } else {
        timeout_ctr = TIMEOUT_FINAL;
        timeout_blip = 1;
        if (screen_no)
            return;
    }
    // The pass that re-enters the base screen, as after PopAllScreens, puts the device back into
    // measuring.
    if (action == SCREEN_ACTION_REENTER)
        ChangeDeviceState(DEVICE_MEASURING);
}

// ---------------------------------------------------------------------------
// System messages

static u8 message_shown;

u8 MessageShown() {
    return message_shown;
}

// Shows a message until the time-out or RESET; RESET keeps it from coming back.
// A rising gas alarm ends it at once, and it waits while the alarm lasts.
static void MessageScreen(u8 bit, void (*draw)()) {
    InitScreen();
    u8 shown_minutes = 0xFF;
    u8 rises = MonitorAlarmRises();
    message_shown = bit;
    for (;;) {
        // InitScreen has already asked for the first drawing; this check redraws whenever
        // bat.empty_minutes changes.
        if ((u8)bat.empty_minutes != shown_minutes) {
            shown_minutes = (u8)bat.empty_minutes;
            Redraw();
        }
        if (NeedRedraw()) {
            draw();
            // Soft key 29 is translated entry 12, RESET in each language; ids 0 give no label, so
            // only the middle tab is drawn.
            SoftKeys(0, 29, 0);
        }
        GetKey();
        if (key == KEY_MIDDLE_UP) {
            message.suppressed |= bit;
            break;
        }
        // A time-out also ends the message, but it stays unsuppressed.
        if (Timeout() == 0)
            break;
        HandleConcurrentProcs();
        if (MonitorAlarmRises() != rises)
            break;
    }
    message_shown = 0;
}

static void DrawLast15Minutes() {
    SetFont(17);
    Head(248);
    Print('z', DSP_CENTER, 1, GetString(251));
    char text[12];
    // Negative minutes, including BAT_MINUTES_STOPPED, show as 0; string 253 is used for exactly 1
    // minute.
    s8 minutes = bat.empty_minutes < 0 ? 0 : bat.empty_minutes;
    itoa(minutes, text);
    SetFont(33);
    u8 width = (u8)Pixlen(text);
    SetFont(17);
    const char* unit = GetString(minutes == 1 ? 253 : 254);
    // The large number and the smaller unit are centred together: the number's width in font 33
    // plus the unit's in font 17, half of the total left of DSP_CENTER, with the unit one page
    // lower.
    u8 total = (u8)(width + Pixlen(unit));
    u8 x = (u8)(DSP_CENTER - total / 2);
    PrintWithFont('l', x, 3, 33, text);
    PrintWithFont('l', (u8)(x + width), 4, 17, unit);
    PrintWithFont('z', DSP_CENTER, 6, 17, GetString(252));
}

static void DrawPowerSaveMode() {
    PrintWithFont('z', DSP_CENTER, 2, 33, GetString(250));
}

void SHScreen_Last15Minutes() {
    MessageScreen(MSG_LAST_15_MINUTES, DrawLast15Minutes);
}

void SHScreen_PowerSaveMode() {
    MessageScreen(MSG_POWER_SAVE, DrawPowerSaveMode);
}

void Messaging() {
    // No message while holdoff runs, a key is held, debug bit 0 is set or a gas alarm is on.
    if (message.holdoff > 0 || KeyTime() != 0 || (debug[0] & 0x01) || MonitorGasAlarm())
        return;
    // Last 15 minutes wins over power save; requested bits stay set, so an unsuppressed message
    // returns once holdoff is back at 0.
    u8 pending = (u8)(message.requested & ~message.suppressed);
    if (pending & MSG_LAST_15_MINUTES)
        SHScreen_Last15Minutes();
    else if (pending & MSG_POWER_SAVE)
        SHScreen_PowerSaveMode();
    else
        return;
    StopKey();
    message.holdoff = 60;
    FullRedraw();
}

// ---------------------------------------------------------------------------
// Standard menu

const u8 up_arrow[5] = {0x80, 0xE0, 0xF8, 0xE0, 0x80};
const u8 down_arrow[5] = {0x01, 0x07, 0x1F, 0x07, 0x01};

void ClrStdMenu() {
    stdmenu.head = nullptr;
    for (u8 i = 0; i < STDMENU_ENTRIES; i++) {
        stdmenu.entries[i] = nullptr;
        stdmenu.options[i] = nullptr;
    }
    // Font 17 is the default for entry text; a caller may change it after clearing.
    stdmenu.font = 17;
}

void StdHead(u16 id) {
    stdmenu.head = GetString(id);
}

void StdEntry(u8 i, u16 id) {
    if (i < STDMENU_ENTRIES)
        stdmenu.entries[i] = GetString(id);
}

void StdOpt(u8 i, u16 id) {
    if (i < STDMENU_ENTRIES)
        stdmenu.options[i] = GetString(id);
}

void StdEntries(const u16* ids, u8 n) {
    for (u8 i = 0; i < n && i < STDMENU_ENTRIES; i++)
        stdmenu.entries[i] = GetString(ids[i]);
}

u8 StdMenuEntryCount() {
    u8 n = 0;
    // Entries count up to the first null, so a gap hides every entry after it.
    while (n < STDMENU_ENTRIES && stdmenu.entries[n])
        n++;
    return n;
}

// Example: sel 7 of 10 gives t 4; 10 - 5 = 5 is above 4, so top is 4 and entry index 6 lands on
// the third line. sel 9 gives t 6, so top is count - STDMENU_LINES, and sel 2 gives t -1, clamped
// to 0.
u8 TopMenuLine(s16 sel, s16 count) {
    // The selection sits on the third line while the list can scroll.
    s16 t = (s16)(sel - 3);
    s16 top = count - 5 > t ? t : (s16)(count - STDMENU_LINES);
    return top < 0 ? 0 : (u8)top;
}

// sel is 1-based and its sign is ignored here; 0 highlights nothing and draws no scroll bar. A
// count of 0 counts the entries.
void StdMenu(u8 count, s8 sel) {
    SetFont(19);
    Erase(0, 0, DSP_COLUMNS);
    if (stdmenu.head)
        Print('=', DSP_CENTER, 0, stdmenu.head);
    if (count == 0)
        count = StdMenuEntryCount();
    s16 s = sel < 0 ? (s16)-sel : sel;
    u8 top = TopMenuLine(s, count);
    for (u8 k = 0; k < STDMENU_LINES; k++) {
        u8 i = (u8)(top + k);
        u8 page = (u8)(k + 1);
        if (i < count && i < STDMENU_ENTRIES)
            PrintMenuLine(page, stdmenu.entries[i], stdmenu.options[i], i == s - 1);
        else
            Erase(7, page, DSP_COLUMNS);
    }
    if (s >= 1 && s <= 126)
        ScrollBar(count, (u8)(s - 1), top);
}

// Draws only pages 1 to STDMENU_LINES: columns from 130 are cleared plain, 7 to 130 in the
// highlight colour, text starts at 10 and the option is right-aligned at 127.
void PrintMenuLine(u8 page, const char* text, const char* option, u8 highlighted) {
    if (page < 1 || page > STDMENU_LINES)
        return;
    Erase(130, page, DSP_COLUMNS);
    SetInverse(highlighted);
    Erase(7, page, 130);
    SetFont(stdmenu.font);
    Print('l', 10, page, text);
    SetFont(17);
    Print('r', 127, page, option);
    SetInverse(0);
}

// Example: count 8, index 2 gives length 4 and pos 2*32/8 = 8, so thumb 0xF << 8 covers rows 8 to
// 11, bits 0 to 3 of the byte for page 3. With more than 32 entries the length is 0 and only the
// end rows show.
void ScrollBar(u8 count, u8 index, u8 top) {
    // The track is 32 rows on pages 2..5; its end rows are always drawn.
    u32 mask = 0x80000001UL;
    if (count > 0) {
        u8 length = (u8)(32 / count);
        u8 pos = (u8)MulDiv(index, 32, count);
        u32 thumb = length >= 32 ? 0xFFFFFFFFUL : ((1UL << length) - 1);
        if (pos < 32)
            mask |= thumb << pos;
    }
    for (u8 p = 0; p < 4; p++) {
        u8 b = (u8)(mask >> (8 * p));
        // Each page byte is drawn three columns wide between solid frame columns.
        const u8 column[5] = {0xFF, b, b, b, 0xFF};
        SetXY(0, (u8)(2 + p));
        LCDBlt(column, 5);
    }
    SetXY(0, 1);
    // Up arrow when entries are hidden above, down arrow when some remain below the visible lines.
    if (top > 0)
        LCDBlt(up_arrow, 5);
    else
        LCDFill(0, 5);
    SetXY(0, 6);
    if (count > top + STDMENU_LINES)
        LCDBlt(down_arrow, 5);
    else
        LCDFill(0, 5);
}

s8 HandleStdMenu(s8 sel, u8 count) {
    // Right key up leaves the menu, yet sel is still returned; left key up steps the selection and
    // wraps from count back to 1.
    if (key == KEY_RIGHT_UP)
        PopScreen();
    if (count == 0)
        count = StdMenuEntryCount();
    if (key == KEY_LEFT_UP) {
        sel = (s8)(sel + 1);
        if (sel > (s16)count)
            sel = 1;
        Redraw();
    }
    return sel;
}

// ---------------------------------------------------------------------------
// Soft keys. In font 20 "@" is a down arrow and "^" an up arrow.

const char* const skt_list_univ[SKT_UNIV_COUNT] = {
    "_@@_",   "_^^_", "<<>>", "ABC@@",   "_>>_", "012^^", "OK",   " (RF) ",
    "On/Off", "ZOOM", "INIT", "AutoCAL", "T50",  "T90",   "INFO", "TEST",
};

const char* const skt_list_trans_eng[SKT_TRANS_COUNT] = {
    "Talm",  "SRV",   "DS",     "SELECT", "CHANGE", "EDIT",  "NO",  "YES",
    "ABORT", "START", "GAS",    "PEAK",   "RESET",  "LAMP",  "OFF", "CAL",
    "ZERO",  "ERASE", "DETECT", "NEXT",   "EXIT",   "ALARM", "AIR", "PUMP",
};

// The national letters are the font's codes (octal, so that no letter after
// them is read as part of the code): 0x89 A, 0x8A O and 0x8B U with umlaut.
const char* const skt_list_trans_ger[SKT_TRANS_COUNT] = {
    "Talm",    "SRV",        "DS",     "WAHL",   "\211NDERN", "EDIT",  "NEIN", "JA",
    "ABBRUCH", "START",      "GAS",    "PEAK",   "RESET",     "LAMPE", "AUS",  "KAL",
    "NULL",    "L\212SCHEN", "MESSEN", "WEITER", "ZUR\213CK", "ALARM", "LUFT", "PUMPE",
};

const char* const skt_list_trans_spa[SKT_TRANS_COUNT] = {
    "Talm",  "SRV",    "EB",     "SELEC", "CAMBIO", "EDITAR", "NO",   "SI",
    "ABORT", "EMP",    "GAS",    "PICO",  "RESET",  "LAMP",   "OFF",  "CAL",
    "CERO",  "BORRAR", "DETECT", "PROX",  "SALIR",  "ALARMA", "AIRE", "BOMBA",
};

const char* SoftKeyLabel(u8 id) {
    // Ids 1 to SKT_UNIV_COUNT take the universal labels, the next SKT_TRANS_COUNT ids the current
    // language's list; 0 and larger ids return nullptr and draw no tab.
    if (id >= 1 && id <= SKT_UNIV_COUNT)
        return skt_list_univ[id - 1];
    if (id <= SKT_UNIV_COUNT || id > SKT_UNIV_COUNT + SKT_TRANS_COUNT)
        return nullptr;
    u8 i = (u8)(id - SKT_UNIV_COUNT - 1);
    // Language code 0 selects German, 3 Spanish, any other English.
    switch (GetCurrentLanguageCode()) {
    case 0:
        return skt_list_trans_ger[i];
    case 3:
        return skt_list_trans_spa[i];
    default:
        return skt_list_trans_eng[i];
    }
}

// One black rounded tab with its label on page 7 and a line under it on page 8.
static void SoftKeyTab(u8 slot, const char* text) {
    static const u8 caps_upright[5] = {0x38, 0xFE, 0xFF, 0xFE, 0x38};
    static const u8 caps_rotated[5] = {0x1C, 0x7F, 0xFF, 0x7F, 0x1C};
    const u8* caps = GetDisplayDirection() ? caps_upright : caps_rotated;
    u8 w = (u8)Pixlen(text);
    // The left tab starts at column 0, the right one ends at 127, the middle one is centred; for
    // example, w 30 gives x 48.
    u8 x = slot == 0 ? 0 : slot == 1 ? (u8)((127 - w) / 2) : (u8)(127 - w);
    SetXY(x, 7);
    // Three cap columns before the label and two after it form the rounded ends; the underline on
    // page 8 runs from x + 2 for w + 1 columns.
    LCDBlt(caps, 3);
    Print('l', (u8)(x + 3), 7, text);
    SetXY((u8)(x + 3 + w), 7);
    LCDBlt(caps + 3, 2);
    SetXY((u8)(x + 2), 8);
    LCDFill(0x01, (u8)(w + 1));
}

void SoftKeys(u8 left, u8 middle, u8 right) {
    Erase(0, 7, DSP_COLUMNS);
    Erase(0, 8, DSP_COLUMNS);
    // The caller's font is restored after the labels in font 20.
    u8 font = dsp.font;
    SetFont(20);
    // Rotated, the instrument is held the other way round: the outer labels swap.
    if (GetDisplayDirection() == 0) {
        u8 t = left;
        left = right;
        right = t;
    }
    const u8 ids[3] = {left, middle, right};
    for (u8 slot = 0; slot < 3; slot++) {
        const char* text = SoftKeyLabel(ids[slot]);
        if (text)
            SoftKeyTab(slot, text);
    }
    SetFont(font);
}

// ---------------------------------------------------------------------------
// Character editor

// Index 0, 15 and 50 are spaces; 42..44 are the national letters.
const char edit_alphabet[EDIT_ALPHABET_SIZE + 1] =
    " ./-+9876543210 ABCDEFGHIJKLMNOPQRSTUVWXYZ\x89\x8A\x8B%&?!. ";

static s8 AlphabetIndex(char c) {
    // Space returns 15 before the search, which would otherwise stop at the space at index 0.
    if (c == ' ')
        return 15;
    for (u8 i = 0; i < EDIT_ALPHABET_SIZE; i++)
        if (edit_alphabet[i] == c)
            return (s8)i;
    return -1;
}

static s8 IndexForEdit(char c) {
    s8 i = AlphabetIndex(c);
    return i < 0 ? 15 : i;
}

static void DrawEditField(const char* buffer, u8 length, u8 cursor, bool underscore) {
    char text[20];
    // At most 16 characters fit between the brackets of the 20-byte text; a 4-character field, as
    // for access codes, is drawn large and centred.
    u8 n = length > 16 ? 16 : length;
    text[0] = '<';
    for (u8 i = 0; i < n; i++)
        text[1 + i] = (i == cursor && underscore) ? '_' : buffer[i];
    text[1 + n] = '>';
    text[2 + n] = 0;
    if (length == 4)
        PrintWithFont('z', DSP_CENTER, 3, 34, text);
    else
        PrintWithFont('l', 13, 4, 18, text);
}

// Edits buffer in place and needs length + 1 bytes. Left key raises and right key lowers the
// alphabet index, repeating while held; middle up moves the cursor right and a held middle moves
// it left. Leaving the field at either end returns 0, and a time-out returns 2.
u8 SHScreen_Edit(u16 title, char* buffer, u8 length) {
    // Characters the editor cannot show become spaces; a short text is padded.
    bool ended = false;
    for (u8 i = 0; i < length; i++) {
        if (buffer[i] == 0)
            ended = true;
        if (ended || AlphabetIndex(buffer[i]) < 0)
            buffer[i] = ' ';
    }
    buffer[length] = 0;
    s8 index = length ? IndexForEdit(buffer[0]) : 15;
    s8 cursor = 0;
    u8 blink = blk2Hz;
    bool held = false;
    s8 shown_cursor = cursor;
    s8 shown_index = index;

    InitScreen();
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(title);
            SoftKeys(4, 3, 6);
            DrawEditField(buffer, length, (u8)cursor, held || blk2Hz);
        }
        GetKey();
        if (Timeout() == 0)
            return 2;

        switch (key) {
        case KEY_LEFT_UP:
            index++;
            break;
        case KEY_LEFT:
            if (KeyRepeat())
                index++;
            break;
        case KEY_RIGHT_UP:
            index--;
            break;
        case KEY_RIGHT:
            if (KeyRepeat())
                index--;
            break;
        case KEY_MIDDLE_UP:
            cursor++;
            if (cursor < length)
                index = IndexForEdit(buffer[cursor]);
            break;
        case KEY_MIDDLE:
            if (KeyRepeat()) {
                cursor--;
                if (cursor >= 0)
                    index = IndexForEdit(buffer[cursor]);
            }
            break;
        default:
            break;
        }
        // Checked before the write below, so buffer[cursor] stays within 0 to length - 1.
        if (cursor < 0 || cursor >= length)
            return 0;
        if (index < 0)
            index = 0;
        if (index >= EDIT_ALPHABET_SIZE)
            index = EDIT_ALPHABET_SIZE - 1;
        // The chosen letter is written back on every pass, so the buffer follows what is edited.
        buffer[cursor] = edit_alphabet[index];

        // The cursor shows as an underscore while the middle key is down, else it blinks.
        bool now_held = key == KEY_MIDDLE;
        if (cursor != shown_cursor || index != shown_index || now_held != held || blink != blk2Hz) {
            shown_cursor = cursor;
            shown_index = index;
            held = now_held;
            blink = blk2Hz;
            Redraw();
        }
        HandleConcurrentProcs();
    }
}

// ---------------------------------------------------------------------------
// Access level

static bool SameCode(const char* entry, const char* code) {
    // A null code, a code shorter than four characters or any differing position fails; only four
    // characters are compared.
    if (!code)
        return false;
    for (u8 i = 0; i < 4; i++)
        if (entry[i] != code[i] || code[i] == 0)
            return false;
    return true;
}

static bool MatchesCode(const char* entry, u8 id) {
    return SameCode(entry, sim_access_code(id));
}

// Compares with the code TimeCode builds for offset.
static bool MatchesDayCode(const char* entry, u16 offset) {
    char code[5];
    TimeCode(offset, code);
    return SameCode(entry, code);
}

// A short full-screen text, measurement running meanwhile.
static void ShowForOneSecond(const char* text) {
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 3, 33, text);
    Timer t;
    TimerInit(&t);
    TimerStart(&t, 1000);
    // Measurement keeps running while the text stays up for about a second.
    while (TimerRunning(&t))
        HandleConcurrentProcs();
    FullRedraw();
}

static void StartLoggerWithDefaults() {
    // Logger channels 0 to 4 go into the first five of 12 slots, and the rest are 0xFF.
    i2c_int[INT_OPTIONS] |= INT_OPT_LOGGER;
    for (u8 i = 0; i < 12; i++)
        i2c_int[INT_LOGGER_CHANNELS + i] = i < 5 ? i : 0xFF;
    LoggerInit('N');
}

void SHScreen_Securtiy() {
    // From level 42 up, only the level is reset and the field keeps the last entry.
    if (security < 42) {
        // The day-code level survives, so that its follow-up code can be typed.
        if (security != 1)
            security = 0;
        for (u8 i = 0; i < 4; i++)
            security_entry[i] = ' ';
        security_entry[4] = 0;
    } else {
        security = 0;
    }
    // Leaving the editor by time-out returns with the level already lowered above.
    if (SHScreen_Edit(151, security_entry, 4) != 0)
        return;

    const char* e = security_entry;
    u32 serial = IntGet32(INT_SERIAL);
    u8 level = security;
    bool debug_code = false;
    // Example: serial 12345678 gives 1234 + 5678 = 6912 as the day-code offset.
    if (MatchesDayCode(e, (u16)(serial / 10000 % 10000 + serial % 10000)))
        level = 1;
    // The logger code counts only when level 1 came from an earlier entry, since security still
    // holds the old level.
    if (security == 1 && MatchesCode(e, ACCESS_CODE_LOGGER)) {
        StartLoggerWithDefaults();
        level = 2;
    }
    // The checks run in order and each match overwrites level, so the last match decides.
    if (MatchesCode(e, ACCESS_CODE_GERMAN)) {
        sprache = GetLanguageIndexFromCode(0);
        level = 2;
    }
    if (MatchesCode(e, ACCESS_CODE_ENGLISH_UK)) {
        sprache = GetLanguageIndexFromCode(1);
        device.lel_standard = 0;
        level = 2;
    }
    if (MatchesCode(e, ACCESS_CODE_ENGLISH_US)) {
        sprache = GetLanguageIndexFromCode(1);
        device.lel_standard = 1;
        level = 2;
    }
    if (MatchesCode(e, ACCESS_CODE_SPANISH)) {
        sprache = GetLanguageIndexFromCode(3);
        level = 2;
    }
    if (MatchesCode(e, ACCESS_CODE_TOLERANCE_BAND)) {
        i2c_int[INT_OPTIONS] &= (u8)~INT_OPT_REAL_VALUES;
        level = 2;
    }
    if (MatchesCode(e, ACCESS_CODE_REAL_VALUES)) {
        i2c_int[INT_OPTIONS] |= INT_OPT_REAL_VALUES;
        level = 2;
    }
    if (SameCode(e, access_codes.level12))
        level = 12;
    if (SameCode(e, access_codes.level22))
        level = 22;
    // The three day-code offsets give levels 32, 42 and 52.
    static const u8 day_levels[3] = {32, 42, 52};
    for (u8 i = 0; i < 3; i++)
        if (MatchesDayCode(e, access_codes.day_offset[i]))
            level = day_levels[i];
    if (MatchesCode(e, ACCESS_CODE_DS_DEBUG)) {
        debug_code = true;
        if (GetDsDebug()) {
            DsDebugOff();
            ShowForOneSecond("DS debug OFF");
        } else {
            DsDebugOn();
            ShowForOneSecond("DS debug ON");
        }
    }
    // An entry that matches nothing keeps the starting level: 1 stays 1, and anything else is
    // already 0.
    security = level;

    // No match and no debug toggle shows string 152 for a second.
    if (security == 0 && !debug_code)
        ShowForOneSecond(GetString(152));
    if (security == 2) {
        // A setting changed by code is stored at once; no access remains.
        security = 0;
        if (Para_Intern_Write() != 0)
            SHScreen_ServiceSaveError();
    }
}

// ---------------------------------------------------------------------------
// Exit question of the service menu

u8 SHScreen_Exit() {
    // Soft keys 25, 23 and 24 are translated entries 8, 6 and 7 (ABORT, NO, YES): abort returns 0,
    // no restores the service settings and yes saves them, both returning 1; a time-out returns 2.
    InitScreen();
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(153);
            PrintWithFont('z', DSP_CENTER, 2, 33, GetString(154));
            SoftKeys(25, 23, 24);
        }
        GetKey();
        if (key == KEY_LEFT_UP)
            return 0;
        if (key == KEY_MIDDLE_UP) {
            if (ServiceRestore() != 0)
                SHScreen_ServiceRestoreError();
            return 1;
        }
        if (key == KEY_RIGHT_UP) {
            if (ServiceSave() != 0)
                SHScreen_ServiceSaveError();
            return 1;
        }
        if (Timeout() == 0)
            return 2;
        HandleConcurrentProcs();
    }
}
