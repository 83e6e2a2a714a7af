// Screens of the main menu outside the service visit: options (anti-lazy,
// horn level, contrast, confidence blip), the data logger settings, the
// location and user selection and the pump information. They store their
// changes when they are left, by their key or by the idle time-out.
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "keyboard.h"
#include "log.h"
#include "rv4.h"
#include "main.h"
#include "screen.h"
#include "sim_hooks.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// ---------------------------------------------------------------------------
// Option menu

#define LAZY_OFF 0
// LAZY_ONCE lives only in anti_lazy_request. LAZY_DAYS is the DEVOPT_ANTI_LAZY bit, with its
// weekdays in INT_ANTI_LAZY.
#define LAZY_ONCE 1
#define LAZY_DAYS 2

static u8 lazy_mode;
// Set by this menu's sub-screens and cleared by StoreOptions. While it is set, leaving the menu
// writes the internal data.
static u8 options_changed;
static s8 options_sel;
// String ids of the entries in the order shown: four, or five while the days entry is present.
static u8 options_ids[5];
static u8 options_count;
static const char* const horn_texts[HORN_LEVELS] = {"103dB(A)", "90dB(A)", "0dB(A)"};

static void Screen_AntiLazyDaysMenu(u8 action);
static void Screen_ChoiceDb(u8 action);
static void Screen_ConfidenceBlip(u8 action);
static void SHScreen_Contrast();

static void BuildOptions() {
    options_count = 0;
    options_ids[options_count++] = 123;
    // The days entry exists only in LAZY_DAYS, which shifts the later entries down by one.
    if (lazy_mode == LAZY_DAYS)
        options_ids[options_count++] = 124;
    options_ids[options_count++] = 42;
    options_ids[options_count++] = 147;
    options_ids[options_count++] = 159;
    ClrStdMenu();
    StdHead(122);
    for (u8 i = 0; i < options_count; i++)
        StdEntry(i, options_ids[i]);
    stdmenu.options[0] = lazy_mode == LAZY_OFF    ? "OFF"
                         : lazy_mode == LAZY_ONCE ? "1x"
                                                  : GetString(177);
    u8 horn = i2c_int[INT_ALARM_DISPLAY];
    // The horn entry is always third from the end: index 1 with four entries, index 2 with five. A
    // stored level of 3 or more shows the first text.
    stdmenu.options[options_count - 3] = horn_texts[horn < HORN_LEVELS ? horn : 0];
}

// Runs whether the option menu is left by its key or by the idle time-out. ONCE goes into
// anti_lazy_request and DAYS into the option bit. The write happens only when the bit changed or a
// sub-screen set options_changed.
static void StoreOptions() {
    u8* dev = &i2c_int[INT_DEVICE_OPTIONS];
    u8 before = *dev;
    anti_lazy_request = lazy_mode == LAZY_ONCE;
    if (lazy_mode == LAZY_DAYS)
        *dev |= DEVOPT_ANTI_LAZY;
    else
        *dev &= (u8)~DEVOPT_ANTI_LAZY;
    if (*dev != before)
        options_changed = 1;
    if (options_changed)
        SrvWriteIntern();
    options_changed = 0;
}

void Screen_Options(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        options_sel = 1;
        options_changed = 0;
        if (i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_ANTI_LAZY)
            lazy_mode = LAZY_DAYS;
        else
            lazy_mode = anti_lazy_request ? LAZY_ONCE : LAZY_OFF;
        SetLeaveAction(StoreOptions);
    }
    if (NeedRedraw()) {
        BuildOptions();
        StdMenu(options_count, options_sel);
        SoftKeys(1, options_sel == 1 ? 21 : 20, 37);
    }
    options_sel = HandleStdMenu(options_sel, options_count);
    // Selections are 1-based; a selection below 1 leaves the middle key without effect.
    if (key != KEY_MIDDLE_UP || options_sel < 1)
        return;
    switch (options_ids[options_sel - 1]) {
    case 123:
        // Cycles OFF, 1x, days, OFF. A full redraw follows because the days entry appears or
        // disappears with it.
        lazy_mode = (u8)((lazy_mode + 1) % 3);
        FullRedraw();
        break;
    case 124:
        PushScreen(Screen_AntiLazyDaysMenu);
        break;
    case 42:
        PushScreen(Screen_ChoiceDb);
        break;
    case 147:
        // The contrast page is modal and draws over the menu, hence the full redraw after it.
        SHScreen_Contrast();
        FullRedraw();
        break;
    case 159:
        PushScreen(Screen_ConfidenceBlip);
        break;
    default:
        break;
    }
}

// "Monday" .. "Sunday", bit 0 = Monday of INT_ANTI_LAZY.
static s8 days_sel;

static void Screen_AntiLazyDaysMenu(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        days_sel = 1;
    if (NeedRedraw()) {
        ClrStdMenu();
        StdHead(124);
        // Day d uses string 285 + d and bit d of INT_ANTI_LAZY.
        for (u8 d = 0; d < 7; d++) {
            StdEntry(d, (u16)(285 + d));
            stdmenu.options[d] = (i2c_int[INT_ANTI_LAZY] & (1u << d)) ? "ON   " : "OFF";
        }
        StdMenu(7, days_sel);
        SoftKeys(1, 9, 37);
    }
    days_sel = HandleStdMenu(days_sel, 7);
    if (key == KEY_MIDDLE_UP && days_sel >= 1) {
        // Toggles the chosen day's bit. It reaches storage through options_changed when the option
        // menu's leave action runs.
        i2c_int[INT_ANTI_LAZY] ^= (u8)(1u << (days_sel - 1));
        options_changed = 1;
        Redraw();
    }
}

void Screen_AntiLazyDays(u8 action) {
    Screen_AntiLazyDaysMenu(action);
}

// The horn level: "103dB(A)", "90dB(A)", "0dB(A)" (stealth).
static s8 db_sel;

static void Screen_ChoiceDb(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        u8 horn = i2c_int[INT_ALARM_DISPLAY];
        // A stored level outside 0..2 opens with the first entry selected.
        db_sel = (s8)((horn < HORN_LEVELS ? horn : 0) + 1);
    }
    if (NeedRedraw()) {
        ClrStdMenu();
        StdHead(42);
        for (u8 i = 0; i < HORN_LEVELS; i++)
            stdmenu.entries[i] = horn_texts[i];
        StdMenu(HORN_LEVELS, db_sel);
        SoftKeys(1, 20, 37);
    }
    db_sel = HandleStdMenu(db_sel, HORN_LEVELS);
    if (key == KEY_MIDDLE_UP && db_sel >= 1) {
        // Only a different level marks a change; the middle key leaves either way.
        if (i2c_int[INT_ALARM_DISPLAY] != (u8)(db_sel - 1)) {
            i2c_int[INT_ALARM_DISPLAY] = (u8)(db_sel - 1);
            options_changed = 1;
        }
        PopScreen();
    }
}

// Contrast 0..20, shown at once.
static void SHScreen_Contrast() {
    // A stored value above 20 starts at 8. Each step is applied to the display at once but reaches
    // the internal data only when the page ends.
    u8 c = i2c_int[INT_CONTRAST] > 20 ? 8 : i2c_int[INT_CONTRAST];
    InitScreen();
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(147);
            char n[6];
            itoa(c, n);
            Erase2(0, 2, DSP_COLUMNS);
            PrintWithFont('z', DSP_CENTER, 2, 34, n);
            // A bar of the level.
            SetXY(10, 5);
            // Draws 21 cells for the levels 0 to 20. Cells up to c use the first pattern and the
            // rest the second, so c = 8 marks the first nine.
            for (u8 i = 0; i <= 20; i++)
                LCDFill(i <= c ? 0x7E : 0x42, 5);
            SoftKeysUpDown(7);
        }
        GetKey();
        s8 dir = SrvUpDownStep();
        if (dir) {
            c = (u8)Limit((s16)(c + dir), 0, 20);
            SetContrast(c);
            Redraw();
        }
        // The middle key or the idle time-out ends the page, and the value reached is kept either
        // way.
        if (key == KEY_MIDDLE_UP || Timeout() == 0)
            break;
        HandleConcurrentProcs();
    }
    if (c != i2c_int[INT_CONTRAST]) {
        i2c_int[INT_CONTRAST] = c;
        options_changed = 1;
    }
    StopKey();
}

// The confidence signal every so many seconds, "--" when off.
#define BLIP_STEP 10
#define BLIP_MAX 120

static void Screen_ConfidenceBlip(u8) {
    if (NeedRedraw()) {
        SetFont(17);
        Head(159);
        char text[24];
        u8 b = i2c_int[INT_BLIP];
        if (b) {
            utoa(b, text);
            strcat_g(text, GetString(160));
        } else {
            strcpy_g(text, "--");
        }
        Erase2(0, 3, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 3, 33, text);
        SoftKeysUpDown(7);
    }
    // Left and right step by 10 seconds within 0..120.
    s8 dir = key == KEY_LEFT_UP ? -1 : key == KEY_RIGHT_UP ? 1 : 0;
    if (dir) {
        s16 b = Limit((s16)(i2c_int[INT_BLIP] + dir * BLIP_STEP), 0, BLIP_MAX);
        // The result is rounded down to a multiple of 10. A stored 15 becomes 20 with right (25)
        // and 0 with left (5). A stored 115 with right gives 125, which is limited to 120.
        i2c_int[INT_BLIP] = (u8)(b - b % BLIP_STEP);
        options_changed = 1;
        sim_log("Signal auf %d Sekunden gesetzt.\n", i2c_int[INT_BLIP]);
        Redraw();
    }
    if (key == KEY_MIDDLE_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Data logger settings

static s8 logger_sel;
static u8 logger_changed;
// Static because stdmenu.options keeps a pointer to it after the draw.
static char logger_interval_text[12];
static const u16 logger_intervals[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
#define LOGGER_INTERVALS (sizeof logger_intervals / sizeof logger_intervals[0])

// Returns the first table value above now, wrapping to 1 after the last: 7 gives 10, and 3600 or
// more gives 1.
static u16 NextInterval(u16 now) {
    for (u8 i = 0; i < LOGGER_INTERVALS; i++)
        if (logger_intervals[i] > now)
            return logger_intervals[i];
    return logger_intervals[0];
}

// The logger is reinitialised with 'N' only when the changed settings were written.
static void StoreLogger() {
    if (logger_changed && SrvWriteIntern() == 0)
        LoggerInit('N');
    logger_changed = 0;
}

void Screen_Logger(u8 action) {
    static const u16 ids[4] = {181, 182, 183, 187};
    if (action == SCREEN_ACTION_ENTER) {
        logger_sel = 1;
        logger_changed = 0;
        SetLeaveAction(StoreLogger);
    }
    u8* mode = &i2c_int[INT_LOGGER_MODE];
    if (NeedRedraw()) {
        ClrStdMenu();
        StdHead(180);
        StdEntries(ids, 4);
        // The options of entries 1 and 2 come from the mode bits, that of entry 3 from the
        // interval.
        stdmenu.options[0] = (*mode & LOG_MODE_STOP_FULL) ? "ON" : "OFF";
        u8 v = *mode & LOG_MODE_VALUE;
        StdOpt(1, v == LOG_MODE_LAST ? 185 : v == LOG_MODE_PEAK ? 184 : 186);
        utoa(IntGet16(INT_LOGGER_INTERVAL), logger_interval_text);
        strcat_g(logger_interval_text, " s");
        stdmenu.options[2] = logger_interval_text;
        StdMenu(4, logger_sel);
        SoftKeys(1, logger_sel == 4 ? 34 : 21, 37);
    }
    logger_sel = HandleStdMenu(logger_sel, 4);
    if (key != KEY_MIDDLE_UP)
        return;
    switch (logger_sel) {
    case 1:
        *mode ^= LOG_MODE_STOP_FULL;
        logger_changed = 1;
        break;
    case 2: {
        // Instant, peak, average.
        u8 v = *mode & LOG_MODE_VALUE;
        // Any value that is neither LOG_MODE_LAST nor LOG_MODE_PEAK moves to LOG_MODE_LAST, and
        // the mode's other bits are kept.
        u8 next = v == LOG_MODE_LAST   ? LOG_MODE_PEAK
                  : v == LOG_MODE_PEAK ? LOG_MODE_AVERAGE
                                       : LOG_MODE_LAST;
        *mode = (u8)((*mode & ~LOG_MODE_VALUE) | next);
        logger_changed = 1;
        break;
    }
    case 3:
        IntSet16(INT_LOGGER_INTERVAL, NextInterval(IntGet16(INT_LOGGER_INTERVAL)));
        logger_changed = 1;
        break;
    case 4:
        // The fourth entry acts at once after a yes. It is not among the settings written on
        // leaving.
        if (SHScreen_YesNo(180, GetString(187)))
            LoggerInit('C');
        FullRedraw();
        break;
    default:
        break;
    }
    Redraw();
}

// ---------------------------------------------------------------------------
// Location and user: the stored texts, one at a time

static u8 loc_index;
static u8 loc_shown;
static char loc_text[TEXT_SIZE + 1];

// Location texts use indexes 0 to 99, user texts 200 to 209.
static u8 LocFirst() {
    return locident_user ? 200 : 0;
}

static u8 LocLast() {
    return locident_user ? 209 : 99;
}

// An empty text, or one made only of spaces, counts as blank.
static bool BlankText(const char* t) {
    for (u8 i = 0; i < TEXT_SIZE && t[i]; i++)
        if (t[i] != ' ')
            return false;
    return true;
}

// The next index holding a text; back to the first after the last.
static u8 NextLoc(u8 i) {
    char t[TEXT_SIZE + 1];
    // Takes one step more than the range's last minus first, which is one full cycle: ten steps
    // for users, a hundred for locations. When no stored text is found, i ends where it started.
    for (u8 n = 0; n <= LocLast() - LocFirst(); n++) {
        i = i >= LocLast() ? LocFirst() : (u8)(i + 1);
        if (Para_Text_Read(i, t) == 0 && !BlankText(t))
            return i;
    }
    return i;
}

static void LoadLoc() {
    if (Para_Text_Read(loc_index, loc_text) != 0)
        loc_text[0] = 0;
    // Caps the text at TEXT_SIZE - 1 characters, whatever was read. loc_shown records which index
    // loc_text holds.
    loc_text[TEXT_SIZE - 1] = 0;
    loc_shown = loc_index;
}

// Left steps to the next stored text, middle selects it, right leaves; the
// middle key held for 2 s edits the text shown.
#define LOC_EDIT_HOLD_MS 2000

static void EditLoc() {
    char edit[TEXT_SIZE + 1];
    for (u8 i = 0; i <= TEXT_SIZE; i++)
        edit[i] = loc_text[i];
    // The edit allows one character less than TEXT_SIZE, and 0 means it was accepted.
    if (SHScreen_Edit(locident_user ? 112 : 110, edit, TEXT_SIZE - 1) == 0) {
        if (Para_Text_Write(loc_index, edit) != 0)
            SHScreen_ServiceSaveError();
        // 0xFF lies outside both ranges, so the next pass reloads the text as stored.
        loc_shown = 0xFF;
    }
    StopKey();
    FullRedraw();
}

void Screen_LocIdent(u8 action) {
    u8 slot = locident_user ? INT_NAME_TEXT : INT_POSITION_TEXT;
    if (action == SCREEN_ACTION_ENTER) {
        // A stored index outside the range of the chosen kind starts at the first one.
        loc_index = i2c_int[slot];
        if (loc_index < LocFirst() || loc_index > LocLast())
            loc_index = LocFirst();
        LoadLoc();
    }
    if (loc_shown != loc_index)
        LoadLoc();
    if (NeedRedraw()) {
        SetFont(17);
        Head(locident_user ? 111 : 109);
        char code[12], n[6];
        strcpy_g(code, GetString(121));
        // The number shown counts from the start of the range, so user index 203 shows 3.
        utoa((u8)(loc_index - LocFirst()), n);
        strcat_g(code, n);
        PrintWithFont('z', DSP_CENTER, 2, 17, code);
        PrintWithFont('z', DSP_CENTER, 4, 17, BlankText(loc_text) ? GetString(113) : loc_text);
        SoftKeys(1, 20, 37);
    }
    switch (key) {
    case KEY_LEFT_UP:
        loc_index = NextLoc(loc_index);
        Redraw();
        break;
    case KEY_MIDDLE:
        // Acts while the middle key is still held, once it has been held longer than 2 s.
        if (KeyTime() > LOC_EDIT_HOLD_MS)
            EditLoc();
        break;
    case KEY_MIDDLE_UP:
        // Only a different choice is written: the index and its text, with the user text following
        // the location text in i2c_txt. The logger is reinitialised only after a successful write.
        if (i2c_int[slot] != loc_index) {
            i2c_int[slot] = loc_index;
            char* dst = i2c_txt + (locident_user ? TEXT_SIZE : 0);
            for (u8 i = 0; i < TEXT_SIZE; i++)
                dst[i] = loc_text[i];
            if (SrvWriteIntern() == 0)
                LoggerInit('N');
        }
        PopScreen();
        break;
    case KEY_RIGHT_UP:
        PopScreen();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Pump information

// The pump's identity, firmware, serial number, state and battery; "No pump"
// without one. Refreshed once a second.
static u32 rv4_shown_second;

static void DrawPumpInfo() {
    SetFont(17);
    Head(72);
    if (!RV4_IsMounted()) {
        PrintWithFont('z', DSP_CENTER, 3, 33, GetString(73));
        return;
    }
    char line[32], n[12];
    strcpy_g(line, "Typ:");
    strcat_g(line, RVX_Name());
    PrintWithFont('l', 4, 1, 17, line);
    // Shows the version as fw / 100 and two digits of fw % 100: 123 shows "V1.23", and 105 shows
    // "V1.05", with DoubleDigit keeping the zero. A value of 0 shows "Bootloader" instead.
    u16 fw = RV4_GetFirmwareVersion();
    if (fw == 0) {
        strcpy_g(line, "Bootloader");
    } else {
        strcpy_g(line, "FW:V");
        strcat_g(line, utoa(fw / 100, n));
        strcat_g(line, ".");
        DoubleDigit(n, (u8)(fw % 100));
        strcat_g(line, n);
    }
    PrintWithFont('l', 4, 2, 17, line);
    strcpy_g(line, "SN:");
    strcat_g(line, ultoa(RV4_GetSerial(), n));
    PrintWithFont('l', 4, 3, 17, line);
    strcpy_g(line, GetString(74));
    strcat_g(line, " ");
    switch (RV4_GetState()) {
    case RV4_PUMPING:
        strcat_g(line, GetString(RV4_HasPumpAlarm() ? 77 : 76));
        break;
    case RV4_ERROR:
        strcat_g(line, "Error ");
        strcat_g(line, utoa(RV4_GetError(), n));
        break;
    case RV4_AUTO_OFF:
        strcat_g(line, GetString(63));
        break;
    default:
        strcat_g(line, GetString(75));
        break;
    }
    PrintWithFont('l', 4, 4, 17, line);
    strcpy_g(line, GetString(66));
    strcat_g(line, utoa(RV4_GetCharge(), n));
    strcat_g(line, "%");
    PrintWithFont('l', 4, 5, 17, line);
}

void Screen_Rv4(u8) {
    u32 now = GetSeconds();
    // A full redraw once per second keeps the shown pump state and charge current.
    if (now != rv4_shown_second) {
        rv4_shown_second = now;
        FullRedraw();
    }
    if (NeedRedraw()) {
        DrawPumpInfo();
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}
