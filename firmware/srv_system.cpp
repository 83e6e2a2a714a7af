// The system menu of the service menu and its screens: intervals, inspection,
// time, system options, sensor enable masks, information, EEPROM, reference
// voltage and serial number.
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "intervals.h"
#include "hardware.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "mon.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// Runs the system part of the service menu: a list of entries, three of them shown only from
// security 42, each opening a screen that views or edits device settings in the internal data
// (i2c_int through IntGet and IntSet) or the clock. OpenSystemEntry sets btcal_kind or enable_ofs
// before pushing the screen that reads it, and refuses most entries while err_int is set. Edits
// call SrvMarkIntern or set an srv_changes bit, and interval and time edits also call
// IntervalInfoNext. Screens are called repeatedly with an action, draw on NeedRedraw and react to
// the current key; the serial editor and the yes/no prompt block until answered.
#define SECONDS_PER_DAY 86400UL

// One-based selected line of the system menu.
static s8 system_sel;
// Entry ids minus 100 in display order, up to nine base and three service entries; only the first
// system_count are valid.
static u8 system_ids[12];
static u8 system_count;

// ---------------------------------------------------------------------------
// Bump test and calibration intervals

static u8 btcal_kind;

// Shows the last and next bump test or calibration date and edits the interval in days. Bump dates
// are stored in seconds and converted to days, calibration dates already in days. A value of 0
// means none and shows string 113 for the last date and "--" for the next one.
static void Screen_BtCalInfo(u8) {
    bool bump = btcal_kind == BTCAL_BUMPTEST;
    u8 ofs = bump ? INT_BUMP_INTERVAL : INT_CAL_INTERVAL;
    if (NeedRedraw()) {
        SetFont(17);
        Head(bump ? 193 : 194);
        char d[CLK_DATE_SIZE + 2], n[8];
        u16 last =
            bump ? (u16)(interval_info.last_bt_time ? Seconds2Days(interval_info.last_bt_time) : 0)
                 : interval_info.last_cal_day;
        u16 next =
            bump ? (u16)(interval_info.next_bt_time ? Seconds2Days(interval_info.next_bt_time) : 0)
                 : interval_info.next_cal_day;
        PrintWithFont('l', 4, 1, 17, GetString(14));
        PrintWithFont('r', 127, 1, 17, last ? Days2Datestr(last, d) : GetString(113));
        PrintWithFont('l', 4, 2, 17, GetString(15));
        PrintWithFont('r', 127, 2, 17, next ? Days2Datestr(next, d) : "--");
        PrintWithFont('l', 4, 4, 17, GetString(230));
        // An interval of 0 shows "--"; 1 takes the singular string 176, and any other value takes
        // 177.
        u16 days = IntGet16(ofs);
        char text[20];
        if (days) {
            strcpy_g(text, utoa(days, n));
            strcat_g(text, GetString(days == 1 ? 176 : 177));
        } else {
            strcpy_g(text, "--");
        }
        Erase2(0, 5, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 5, 33, text);
        SoftKeysUpDown(37);
    }
    s8 dir = SrvUpDownStep();
    // Steps by one day within 0..999, but not while err_int is set, then calls IntervalInfoNext
    // before redrawing.
    if (dir && !err_int) {
        s16 days = (s16)IntGet16(ofs);
        days = Limit((s16)(days + dir), 0, 999);
        IntSet16(ofs, (u16)days);
        SrvMarkIntern();
        IntervalInfoNext();
        Redraw();
    }
    if (key == KEY_MIDDLE_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Inspection: the next date half a year or a year ahead

static void Screen_Inspetion(u8) {
    // Shows the stored next inspection date; the middle key sets a new one counted from now, and
    // the right key leaves.
    if (NeedRedraw()) {
        SetFont(17);
        Head(191);
        PrintWithFont('z', DSP_CENTER, 2, 17, GetString(201));
        char d[CLK_DATE_SIZE + 2];
        Erase2(0, 3, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 3, 33,
                      Days2Datestr(Seconds2Days(IntGet32(INT_NEXT_INSPECTION)), d));
        SoftKeys(0, 21, 37);
    }
    if (key == KEY_MIDDLE_UP) {
        // A year from today, or half a year when the date is already more
        // than that ahead: the key alternates 12 and 6 months.
        u32 now = GetSeconds();
        u32 half = 182UL * SECONDS_PER_DAY;
        u32 next = IntGet32(INT_NEXT_INSPECTION);
        // Example: with the date a year ahead, next lies beyond now plus 183 days, so the new date
        // is now plus 182 days. Pressing again finds it not beyond that and sets now plus 365
        // days.
        u32 ahead = next > now + half + SECONDS_PER_DAY ? half : 365UL * SECONDS_PER_DAY;
        IntSet32(INT_NEXT_INSPECTION, now + ahead);
        // Setting a date clears DEV_FLAG_INSPECTION.
        device.flags &= (u8)~DEV_FLAG_INSPECTION;
        SrvMarkIntern();
        Redraw();
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Time and date

static const u8 month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Every fourth year only, which is right for 1980..2099 because 2000 is a leap year and 2100 lies
// outside that range.
static bool LeapYear(u16 y) {
    return (y % 4) == 0; // 1980..2099
}

// month runs from 1 to 12; month_days holds the lengths of a non-leap year.
static u8 DaysOfMonth(u8 month, u16 year) {
    return (u8)(month == 2 && LeapYear(year) ? 29 : month_days[month - 1]);
}

// Days since 1980-01-01 of a date of 1980..2099.
static u16 DmyToDays(u8 day, u8 month, u16 year) {
    // Example: 1 March 1981 gives 366 for 1980, plus 31 and 28 for January and February, plus 0,
    // so 425. The largest result, at the end of 2099, still fits in u16.
    u16 d = 0;
    for (u16 y = 1980; y < year; y++)
        d = (u16)(d + (LeapYear(y) ? 366 : 365));
    for (u8 m = 1; m < month; m++)
        d = (u16)(d + DaysOfMonth(m, year));
    return (u16)(d + day - 1);
}

// Days2Dmy gives the year modulo 100; 1980 to 2099 by the day number.
#define DAYS_TO_2000 7305

// Turns a two-digit year into four digits by the day number, since days from 7305 on are 2000 or
// later. Example: days 7305 with yy 0 give 2000; days 7304 with yy 99 give 1999.
static u16 FullYear(u16 days, u8 yy) {
    return (u16)(yy + (days >= DAYS_TO_2000 ? 2000 : 1900));
}

static u8 time_field; // 1 hours, 2 minutes, 3 day, 4 month, 5 year; +10 while editing
// Last blk2Hz value seen, so the screen redraws once per blink change.
static u8 time_blink;

// Changes one field of the current clock and writes the clock back with the seconds set to 0.
// Hours, minutes and months wrap, the year is held within 1980..2099, and the day is left
// unbounded until it is checked against the month.
static void StepTime(u8 field, s8 dir) {
    u32 t = GetSeconds();
    hms_t hms;
    dmy_t dmy;
    Seconds2Hms(t, &hms);
    Days2Dmy(Seconds2Days(t), &dmy);
    s16 h = hms.hours, mi = hms.minutes;
    s16 day = dmy.day, month = dmy.month, year = (s16)FullYear(Seconds2Days(t), dmy.year);
    switch (field) {
    case 1:
        h = (s16)((h + dir + 24) % 24);
        break;
    case 2:
        mi = (s16)((mi + dir + 60) % 60);
        break;
    case 3:
        day = (s16)(day + dir);
        break;
    case 4:
        // Example: month 12 with dir +1 gives (11 + 1 + 12) % 12 + 1 = 1.
        month = (s16)((month - 1 + dir + 12) % 12 + 1);
        break;
    default:
        year = Limit((s16)(year + dir), 1980, 2099);
        break;
    }
    // A day below 1 wraps to the last day of the month. A day above it wraps to 1 when the day
    // itself was stepped, and is clamped otherwise, so 31 January stepped to February becomes 28
    // or 29.
    u8 dim = DaysOfMonth((u8)month, (u16)year);
    if (day < 1)
        day = dim;
    if (day > dim)
        day = field == 3 ? 1 : dim;
    u32 nt = (u32)DmyToDays((u8)day, (u8)month, (u16)year) * SECONDS_PER_DAY + (u32)h * 3600 +
             (u32)mi * 60;
    SetSeconds(nt);
    srv_changes[SRV_CHG_DEVICE] |= SRV_CHG_TIME;
    IntervalInfoNext();
}

// time_field 1 to 5 picks hours, minutes, day, month or year. Left moves the pick; middle adds 10
// to edit that field with up and down, and middle again returns to picking. The picked field
// blanks while blk2Hz is 0.
static void Screen_Time(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        time_field = 1;
    if (time_blink != blk2Hz) {
        time_blink = blk2Hz;
        Redraw();
    }
    if (NeedRedraw()) {
        SetFont(17);
        Head(190);
        bool off = blk2Hz == 0;
        u8 f = time_field > 10 ? (u8)(time_field - 10) : time_field;
        u32 t = GetSeconds();
        char tm[CLK_TIME_SIZE + 2];
        Longsec2Time(t, tm, 0);
        // Characters 0-1 and 3-4 of the time text are blanked for hours and minutes.
        if (off && f == 1)
            tm[0] = tm[1] = ' ';
        if (off && f == 2)
            tm[3] = tm[4] = ' ';
        PrintWithFont('l', 4, 1, 17, GetString(199));
        Erase2(0, 2, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 2, 34, tm);
        // The date as its label shows it: DD.MMM.YYYY (or MMM/DD/YYYY in the
        // US region), the month by its name.
        dmy_t dmy;
        Days2Dmy(Seconds2Days(t), &dmy);
        u16 year = FullYear(Seconds2Days(t), dmy.year);
        char dd[3], mm[4], yy[5];
        DoubleDigit(dd, dmy.day);
        strcpy_g(mm, MonthName(dmy.month));
        utoa(year, yy);
        if (off && f == 3)
            dd[0] = dd[1] = ' ';
        if (off && f == 4)
            mm[0] = mm[1] = mm[2] = ' ';
        if (off && f == 5)
            yy[0] = yy[1] = yy[2] = yy[3] = ' ';
        // lel_standard 1 selects the US order and its label.
        bool us = device.lel_standard == 1;
        char date[16];
        strcpy_g(date, us ? mm : dd);
        strcat_g(date, us ? "/" : ".");
        strcat_g(date, us ? dd : mm);
        strcat_g(date, us ? "/" : ".");
        strcat_g(date, yy);
        PrintWithFont('l', 4, 4, 17, GetString(us ? 198 : 197));
        Erase2(0, 5, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 5, 34, date);
        if (time_field > 10)
            SoftKeysUpDown(7);
        else
            SoftKeys(5, 22, 37);
    }
    if (time_field > 10) {
        s8 dir = SrvUpDownStep();
        if (dir) {
            StepTime((u8)(time_field - 10), dir);
            Redraw();
        }
        if (key == KEY_MIDDLE_UP)
            time_field = (u8)(time_field - 10);
        return;
    }
    switch (key) {
    case KEY_LEFT_UP:
        time_field = time_field >= 5 ? 1 : (u8)(time_field + 1);
        Redraw();
        break;
    case KEY_MIDDLE_UP:
        time_field = (u8)(time_field + 10);
        Redraw();
        break;
    case KEY_RIGHT_UP:
        PopScreen();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// System options

#define LANG_CHOICES 4
// Texts of the four language choices; on leaving, lang_index maps a choice to the stored language,
// and choice 2 also sets lel_standard to 1.
static const u16 lang_texts[LANG_CHOICES] = {212, 213, 214, 218};
static u8 lang_choice;
static s8 sysopt_sel;
static u8 sysopt_count;

// Recovers the choice from the current language code: 0 and 3 map directly, and any other code
// maps to 2 or 1 by lel_standard.
static u8 CurrentLangChoice() {
    switch (GetCurrentLanguageCode()) {
    case 0:
        return 0;
    case 3:
        return 3;
    default:
        return device.lel_standard ? 2 : 1;
    }
}

static const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

// The restricted-mode line appears only from security 42.
static void BuildSystemOptions() {
    static const u16 ids[6] = {211, 220, 225, 226, 135, 227};
    static const char* const zoom_texts[3] = {"10s", "Fix", "Fix+"};
    ClrStdMenu();
    StdHead(192);
    sysopt_count = security >= 42 ? 6 : 5;
    StdEntries(ids, sysopt_count);
    stdmenu.options[0] = GetString(lang_texts[lang_choice]);
    stdmenu.options[1] = OnOff(i2c_int[INT_OPTIONS] & INT_OPT_VIBRATOR);
    // The latching line shows ON while DEVOPT_NON_LATCHING is clear.
    stdmenu.options[2] = OnOff(!(i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_NON_LATCHING));
    stdmenu.options[3] = OnOff(i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_AUTO_SAVE);
    u8 zoom = MonitorZoomDisplay();
    // Zoom values above 2 are shown with the first text.
    stdmenu.options[4] = zoom_texts[zoom > 2 ? 0 : zoom];
    if (sysopt_count > 5)
        StdOpt(5, (i2c_int[INT_OPTIONS] & INT_OPT_RESTRICTED) ? 229 : 228);
}

// Applies the middle key to one line. The language line only changes lang_choice; the others
// toggle or cycle bits in the internal data and call SrvMarkIntern. Unknown lines return without
// doing so.
static void ChangeSystemOption(u8 sel) {
    u8* dev = &i2c_int[INT_DEVICE_OPTIONS];
    switch (sel) {
    case 1:
        lang_choice = (u8)((lang_choice + 1) % LANG_CHOICES);
        break;
    case 2:
        i2c_int[INT_OPTIONS] ^= INT_OPT_VIBRATOR;
        break;
    case 3:
        *dev ^= DEVOPT_NON_LATCHING;
        break;
    case 4:
        *dev ^= DEVOPT_AUTO_SAVE;
        break;
    case 5: {
        // Zoom cycles 0, 1, 2, 0 within the ZOOM_DISPLAY_MASK field and leaves the other option
        // bits as they are.
        u8 zoom = (u8)((MonitorZoomDisplay() + 1) % 3);
        *dev = (u8)((*dev & ~ZOOM_DISPLAY_MASK) | (zoom << ZOOM_DISPLAY_SHIFT));
        break;
    }
    case 6:
        i2c_int[INT_OPTIONS] ^= INT_OPT_RESTRICTED;
        break;
    default:
        return;
    }
    SrvMarkIntern();
}

void Screen_SystemOptions(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        sysopt_sel = 1;
        // lang_choice starts from the current language, so the first press moves on from it.
        lang_choice = CurrentLangChoice();
    }
    if (NeedRedraw()) {
        BuildSystemOptions();
        StdMenu(0, sysopt_sel);
        // Yes/no lines switch, the others cycle.
        bool on_off = sysopt_sel >= 2 && sysopt_sel <= 4;
        SoftKeys(1, on_off ? 9 : 21, 37);
    }
    if (key == KEY_RIGHT_UP) {
        // The language and date format change when the menu is left.
        static const u8 lang_index[LANG_CHOICES] = {0, 1, 1, 2};
        // Example: choice 2 gives language 1 with lel 1, stored in INT_LOCALE as 1 | 1 << 4 =
        // 0x11. Nothing is stored or marked when neither value changed.
        u8 lel = lang_choice == 2 ? 1 : 0;
        if (sprache != lang_index[lang_choice] || device.lel_standard != lel) {
            sprache = lang_index[lang_choice];
            device.lel_standard = lel;
            i2c_int[INT_LOCALE] = (u8)(sprache | (lel << 4));
            SrvMarkIntern();
        }
    }
    sysopt_sel = HandleStdMenu(sysopt_sel, sysopt_count);
    if (key == KEY_MIDDLE_UP) {
        ChangeSystemOption((u8)sysopt_sel);
        Redraw();
    }
}

// ---------------------------------------------------------------------------
// Sensor enable masks: measuring, AutoCal-Air, AutoCal-Gas

static u8 enable_ofs;
static s8 enable_sel;
static char enable_text[NSENSORS][20];

static void Screen_EnableSensors(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        enable_sel = 1;
    if (NeedRedraw()) {
        ClrStdMenu();
        StdHead(enable_ofs == INT_SENSOR_ENABLE ? 203 : enable_ofs == INT_AUTOCAL_AIR ? 243 : 244);
        for (u8 s = 0; s < NSENSORS; s++) {
            strcpy_g(enable_text[s], SensorSystem(s, false));
            if (sensors[s].flags & SEN_FLAG_PARA_LOADED) {
                strcat_g(enable_text[s], " ");
                strcat_g(enable_text[s], ga_string_short(s));
            }
            stdmenu.entries[s] = enable_text[s];
            stdmenu.options[s] = OnOff(i2c_int[enable_ofs] & (1u << s));
        }
        StdMenu(NSENSORS, enable_sel);
        SoftKeys(1, 9, 37);
    }
    enable_sel = HandleStdMenu(enable_sel, NSENSORS);
    if (key == KEY_MIDDLE_UP && enable_sel >= 1) {
        i2c_int[enable_ofs] ^= (u8)(1u << (enable_sel - 1));
        SrvMarkIntern();
        Redraw();
    }
}

// ---------------------------------------------------------------------------
// Information

static char sysinfo_serial[12];
static char sysinfo_variant[6];

// Shows fixed device name and version strings, the serial number padded with zeros to eight
// digits, the battery type and, from security 42, the variant number.
void Screen_Sysinfo(u8) {
    if (NeedRedraw()) {
        static const u16 ids[5] = {208, 209, 210, 221, 224};
        ClrStdMenu();
        StdHead(207);
        u8 n = security >= 42 ? 5 : 4;
        StdEntries(ids, n);
        stdmenu.options[0] = "K730";
        stdmenu.options[1] = "3.44";
        char digits[12];
        ultoa(IntGet32(INT_SERIAL), digits);
        // sysinfo_serial is static, so the option pointer to it stays valid after this function
        // returns.
        String_PrependZero(sysinfo_serial, digits, 8);
        stdmenu.options[2] = sysinfo_serial;
        StdOpt(3, bat.type == 0 ? 222 : 223);
        if (n > 4)
            stdmenu.options[4] = utoa(i2c_int[INT_VARIANT], sysinfo_variant);
        StdMenu(n, 0);
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// EEPROM: factory settings of the device data, the gas table and the texts

static s8 eeprom_sel;

static void Screen_Eeprom(u8 action) {
    static const u16 ids[3] = {137, 43, 156};
    if (action == SCREEN_ACTION_ENTER)
        eeprom_sel = 1;
    if (NeedRedraw()) {
        ClrStdMenu();
        stdmenu.head = "EEPROM MENU";
        StdEntries(ids, 3);
        StdMenu(3, eeprom_sel);
        SoftKeys(1, 29, 37);
    }
    eeprom_sel = HandleStdMenu(eeprom_sel, 3);
    if (key != KEY_MIDDLE_UP)
        return;
    if (SHScreen_YesNo(204, "RESET REALLY?")) {
        u8 rc;
        if (eeprom_sel == 1) {
            rc = Para_Intern_Set();
            rc |= Para_Intern_Read();
        } else if (eeprom_sel == 2) {
            rc = Para_Gastab_Set();
        } else {
            rc = Para_Text_Set();
        }
        sim_log("EEPROM reset %d: %d\n", eeprom_sel, rc);
        if (rc)
            SHScreen_ServiceSaveError();
        // The sensors start anew with what is stored now.
        device.flags |= DEV_FLAG_RESTART;
    }
    // A full redraw after any middle key, because the prompt screens replaced the display.
    FullRedraw();
}

// ---------------------------------------------------------------------------
// Reference voltage of the converter

// The start-up check refuses any other value with a critical error that
// does not return, so the editor keeps to the same range.
#define UREF_MIN 2380
#define UREF_MAX 2500

// Steps the stored reference voltage by 1 mV within UREF_MIN..UREF_MAX and calls SrvMarkIntern on
// each step.
static void Screen_Ref(u8) {
    if (NeedRedraw()) {
        SetFont(17);
        Head(205);
        char v[12];
        utoa(IntGet16(INT_UREF), v);
        strcat_g(v, " mV");
        Erase2(0, 3, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 3, 33, v);
        SoftKeysUpDown(37);
    }
    s8 dir = SrvUpDownStep();
    if (dir) {
        s16 u = Limit((s16)(IntGet16(INT_UREF) + dir), UREF_MIN, UREF_MAX);
        IntSet16(INT_UREF, (u16)u);
        SrvMarkIntern();
        Redraw();
    }
    if (key == KEY_MIDDLE_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Serial number: eight digits in the character editor

static void Screen_Serial(u8) {
    // Blocks in the character editor with the stored serial shown as eight zero-padded digits. The
    // edited value is stored only when all eight characters are digits and they differ from what
    // was shown; then the screen leaves at once. Example: "00012345" parses to 12345.
    char buf[10];
    char shown[10];
    char digits[12];
    ultoa(IntGet32(INT_SERIAL), digits);
    String_PrependZero(shown, digits, 8);
    strcpy_g(buf, shown);
    if (SHScreen_Edit(206, buf, 8) == 0) {
        u32 v = 0;
        bool ok = true;
        for (u8 i = 0; i < 8; i++) {
            if (buf[i] < '0' || buf[i] > '9')
                ok = false;
            else
                v = v * 10 + (u32)(buf[i] - '0');
        }
        // A longer number shows only its last eight digits: it is kept unless
        // the digits were edited.
        if (ok && String_Compare(buf, shown) != 0) {
            IntSet32(INT_SERIAL, v);
            SrvMarkIntern();
        }
    }
    // The key that ended the editor is dropped so that it does not act on the system menu.
    StopKey();
    PopScreen();
}

// ---------------------------------------------------------------------------
// System menu

#define SYS_BUMP 193
// String ids of the entries, which are also the ids that OpenSystemEntry switches on.
#define SYS_CAL 194
#define SYS_INSPECTION 196
#define SYS_TIME 131
#define SYS_OPTIONS 132
#define SYS_ENABLE 203
#define SYS_AIR 243
#define SYS_GAS 244
#define SYS_INFO 107
#define SYS_EEPROM 204
#define SYS_REF 205
#define SYS_SERIAL 206

// The nine base entries are always listed; the EEPROM, reference and serial entries only from
// security 42. Each id is stored minus 100 and has 100 added back when the entry is named and
// opened.
static void BuildSystemMenu() {
    static const u16 base[9] = {SYS_BUMP,   SYS_CAL, SYS_INSPECTION, SYS_TIME, SYS_OPTIONS,
                                SYS_ENABLE, SYS_AIR, SYS_GAS,        SYS_INFO};
    static const u16 service[3] = {SYS_EEPROM, SYS_REF, SYS_SERIAL};
    system_count = 0;
    for (u8 i = 0; i < 9; i++)
        system_ids[system_count++] = (u8)(base[i] - 100);
    if (security >= 42)
        for (u8 i = 0; i < 3; i++)
            system_ids[system_count++] = (u8)(service[i] - 100);
    ClrStdMenu();
    StdHead(202);
    for (u8 i = 0; i < system_count; i++)
        StdEntry(i, (u16)(system_ids[i] + 100));
}

// Sets the selector a screen needs and pushes that screen. The time entry opens
// Screen_ClockDamaged instead while RUN_NO_RTC_SYNC is set.
static void OpenSystemEntry(u16 id) {
    // Without valid internal data only what does not depend on it opens.
    if (err_int && id != SYS_BUMP && id != SYS_CAL && id != SYS_TIME && id != SYS_EEPROM)
        return;
    switch (id) {
    case SYS_BUMP:
    case SYS_CAL:
        btcal_kind = id == SYS_BUMP ? BTCAL_BUMPTEST : BTCAL_CALIBRATION;
        PushScreen(Screen_BtCalInfo);
        break;
    case SYS_INSPECTION:
        PushScreen(Screen_Inspetion);
        break;
    case SYS_TIME:
        PushScreen((device.run_flags & RUN_NO_RTC_SYNC) ? Screen_ClockDamaged : Screen_Time);
        break;
    case SYS_OPTIONS:
        PushScreen(Screen_SystemOptions);
        break;
    case SYS_ENABLE:
    case SYS_AIR:
    case SYS_GAS:
        enable_ofs = id == SYS_ENABLE ? INT_SENSOR_ENABLE
                     : id == SYS_AIR  ? INT_AUTOCAL_AIR
                                      : INT_AUTOCAL_GAS;
        PushScreen(Screen_EnableSensors);
        break;
    case SYS_INFO:
        PushScreen(Screen_Sysinfo);
        break;
    case SYS_EEPROM:
        PushScreen(Screen_Eeprom);
        break;
    case SYS_REF:
        PushScreen(Screen_Ref);
        break;
    case SYS_SERIAL:
        PushScreen(Screen_Serial);
        break;
    default:
        break;
    }
}

void Screen_System(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        system_sel = 1;
    if (NeedRedraw()) {
        BuildSystemMenu();
        StdMenu(system_count, system_sel);
        SoftKeys(1, 20, 37);
    }
    system_sel = HandleStdMenu(system_sel, system_count);
    // An entry opens only for a selection within 1..system_count.
    if (key == KEY_MIDDLE_UP && system_sel >= 1 && system_sel <= system_count)
        OpenSystemEntry((u16)(system_ids[system_sel - 1] + 100));
}
