// The full-screen pages of the start-up: self test, user and location, the
// sensor map and the per-sensor pages, intervals, inspection, clock warnings
// and the warm-up.
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "intervals.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "startstop.h"
#include "string_db.h"

// Soft-key ids.
#define SK_INFO 15
#define SK_OFF 31
#define SK_NEXT 36

// Slot 19 of the text tables, the heading of the sensor-error and clock warning pages.
#define TEXT_WARNING 19
// Caps both the warm-up loop and the progress bar: a startup_seconds value at or above 60 counts
// as done.
#define STARTUP_WARMUP_SECONDS 60

// The warning pages' common foot: "NEXT" and "OFF", red, sound until a key.
static u8 WarningKeys(u8 flags) {
    SoftKeys(0, SK_NEXT, SK_OFF);
    Backlight(BL_RED);
    // Passes on Attention's result, though every caller in this file ignores it.
    return Attention(flags);
}

static void CenterFont(u8 page, u8 font, const char* text) {
    PrintWithFont('z', DSP_CENTER, page, font, text);
}

// Header text: range plus short gas name once the parameters are loaded, otherwise the sensor
// system name copied with the 40-byte buffer as its bound.
void SensorTitle(u8 s) {
    char buf[40];
    SetFont(19);
    if (sensors[s].flags & SEN_FLAG_PARA_LOADED) {
        Range2Text(s, buf);
        strcat_g(buf, ga_string_short(s));
    } else {
        String_NCopy(buf, SensorSystem(s, false), sizeof buf);
    }
    PrintHeader(buf);
}

// ---------------------------------------------------------------------------
// Self test

// A filled arrow head pointing at the line being tested.
static const u8 self_test_mark[7] = {0x7F, 0x7F, 0x3E, 0x3E, 0x1C, 0x1C, 0x08};
static const char* const self_test_shots[3] = {"self_test_alarm1", "self_test_alarm2",
                                               "self_test_alarm3"};

// Plays the three alarm sounds in turn, marking the line of each; any nonzero ActiveWait result
// ends the test early.
void SelfTest() {
    Backlight(BL_GREEN);
    ClrScr();
    SetFont(17);
    Head(0);
    Print('l', 20, 2, GetString(1));
    Print('l', 20, 3, GetString(4));
    Print('l', 20, 4, GetString(3));
    // A nonzero result here returns before any sound has started.
    if (ActiveWait(500, 0))
        return;
    for (u8 i = 0; i < 3; i++) {
        // The three lines sit on pages 2 to 4, so line i is on page i + 2.
        u8 page = (u8)(i + 2);
        SetXY(10, page);
        LCDBlt(self_test_mark, sizeof self_test_mark);
        // Sounds 12, 13 and 14, each forced, one per line.
        SetSound((u8)(SOUND_FORCE | (12 + i)));
        u8 r = ActiveWait(250, 0);
        // The screenshot is taken 250 ms in, while the sound and the mark are both on.
        screenshot(self_test_shots[i]);
        // Waits out the sound in 250 ms steps; the last line gets one more second on top.
        while (!r && horn_sound)
            r = ActiveWait(250, 0);
        if (!r && i == 2)
            r = ActiveWait(1000, 0);
        // Runs also when a wait was cut short, so the 7-column mark is erased from x 10 to 17 and
        // the sound stopped before an early return.
        Erase(10, page, 17);
        Backlight(BL_GREEN);
        SetSound(0);
        if (!r)
            r = ActiveWait(500, 0);
        if (r)
            return;
    }
}

// ---------------------------------------------------------------------------
// Warm-up

void ShowProgressBar() {
    // Clamped to 60 so the bar stops at full. Worked: startup_seconds 30 gives p = 100 * 30 / 60 =
    // 50.
    u8 t = startup_seconds < STARTUP_WARMUP_SECONDS ? startup_seconds : STARTUP_WARMUP_SECONDS;
    u8 p = (u8)MulDiv(100, t, STARTUP_WARMUP_SECONDS);
    SetInverse(0);
    SetXY(0, 7);
    // Row 7 gets 15 blank columns, p + 1 columns of 0xFE, 100 - p columns of 0x82, one closing
    // 0xFE column and 15 blank ones: 132 columns for every p from 0 to 100.
    LCDFill(0x00, 15);
    LCDFill(0xFE, (u8)(p + 1));
    LCDFill(0x82, (u8)(100 - p));
    LCDFill(0xFE, 1);
    LCDFill(0x00, 15);
}

// Waits while startup_seconds is below 60 and NumberOfSensors('W') is nonzero; startup_seconds is
// not changed here. The page is drawn once, each pass waits one second with AW_PROGRESS, and a
// nonzero ActiveWait result leaves the loop.
void WarmUp() {
    bool drawn = false;
    while (startup_seconds < STARTUP_WARMUP_SECONDS && NumberOfSensors('W')) {
        if (!drawn) {
            ClrScr();
            CenterFont(2, 33, GetString(47));
            drawn = true;
        }
        u8 r = ActiveWait(1000, AW_PROGRESS);
        screenshot("warmup");
        if (r)
            break;
    }
    // The ready page follows whenever NumberOfSensors('M') is nonzero, also after a key has cut
    // the warm-up short.
    if (NumberOfSensors('M')) {
        ClrScr();
        CenterFont(1, 33, GetString(48));
        screenshot("all_sensors_ready");
        ActiveWait(2000, 0);
    }
}

// ---------------------------------------------------------------------------
// Sensor map

struct map_pos_t {
    u8 name_x;
    u8 mark_x;
    u8 page;
};
// One entry per sensor index, in the order of sensors[]; two sensors share page 4 and two share
// page 2.
static const map_pos_t map_pos[NSENSORS] = {
    {50, 55, 5}, {50, 55, 4}, {110, 115, 4}, {50, 55, 2}, {110, 115, 2},
};

// A small hourglass: a sensor being calibrated.
static const u8 hourglass[7] = {0x41, 0x63, 0x77, 0x7F, 0x77, 0x63, 0x41};

// Values of sensor_t.map_mark, set by StartupSensorOverview, which never sets MARK_BUSY.
#define MARK_NONE 0
#define MARK_ENABLED 1
#define MARK_DISABLED 2
#define MARK_DEFECTIVE 3
#define MARK_BUSY 4

// Draws every sensor whose map_mark is not MARK_NONE at its map_pos; highlight is a sensor index
// to invert, or -1 for none.
void ShowSensors(s8 highlight) {
    u8 shown = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        const sensor_t* se = &sensors[s];
        if (se->map_mark == MARK_NONE)
            continue;
        const map_pos_t* m = &map_pos[s];
        // The cleared and inverted area runs from 42 left of the name's right edge to 10 past the
        // mark's start; for the first entry that is x 8 to 65.
        u8 x0 = (u8)(m->name_x - 42);
        u8 x1 = (u8)(m->mark_x + 10);
        SetInverse(0);
        Erase(x0, m->page, x1);
        SetFont(19);
        Print('r', m->name_x, m->page,
              (se->flags & SEN_FLAG_PARA_LOADED) ? ga_string_short(s) : SensorSystem(s, false));
        SetFont(18);
        switch (se->map_mark) {
        case MARK_ENABLED:
            Print('l', m->mark_x, m->page, "|");
            break;
        case MARK_DISABLED:
            Print('l', m->mark_x, m->page, "-");
            break;
        case MARK_DEFECTIVE:
            Print('l', m->mark_x, m->page, "{");
            break;
        case MARK_BUSY:
            SetXY(m->mark_x, m->page);
            LCDBlt(hourglass, sizeof hourglass);
            break;
        // An unknown mark draws no sign, yet the sensor still counts as shown.
        default:
            break;
        }
        if (highlight == (s8)s)
            Invert(x0, m->page, x1);
        shown++;
    }
    // With no sensor drawn the page shows text 55 instead.
    if (shown == 0)
        CenterFont(3, 33, GetString(55));
}

// Sets each sensor's map mark, warns when any is defective, then shows the map for five seconds.
void StartupSensorOverview() {
    bool defective = false;
    for (u8 s = 0; s < NSENSORS; s++) {
        sensor_t* se = &sensors[s];
        // Defective is tested first, so it wins over the loaded and enabled flags; sensors without
        // parameters get MARK_NONE and stay off the map.
        if (se->state == SENSOR_DEFECTIVE) {
            se->map_mark = MARK_DEFECTIVE;
            defective = true;
        } else if (!(se->flags & SEN_FLAG_PARA_LOADED)) {
            se->map_mark = MARK_NONE;
        } else if (!(se->flags & SEN_FLAG_ENABLED)) {
            se->map_mark = MARK_DISABLED;
        } else {
            se->map_mark = MARK_ENABLED;
        }
    }
    if (defective) {
        ClrScr();
        CenterFont(0, 33, GetString(TEXT_WARNING));
        CenterFont(2, 17, GetString(23));
        Backlight(BL_ORANGE);
        screenshot("StartupSensorError");
        // A key skips the warning only: the map follows.
        ActiveWait(5000, 0);
    }
    ClrScr();
    SetFont(17);
    Head(18);
    ShowSensors(-1);
    screenshot("StartupSensorOverview");
    ActiveWait(5000, 0);
}

// ---------------------------------------------------------------------------
// Per-sensor pages

void ShowDefective(u8 s) {
    const sensor_t* se = &sensors[s];
    char buf[40];
    ClrScr();
    SensorTitle(s);
    // One page per defect code, then the common warning foot; an unknown code shows text 25 with
    // the code number.
    switch (se->defect_code) {
    case DEFECT_PARA:
        CenterFont(2, 33, GetString(24));
        strcpy_g(buf, "Code: ");
        // utoa writes the number at the end of buf, right after "Code: ".
        utoa(se->load_error, buf + String_Len(buf));
        CenterFont(6, 17, buf);
        break;
    case DEFECT_REMOVED:
        CenterFont(1, 33, GetString(26));
        CenterFont(5, 17, GetString(27));
        break;
    case DEFECT_LIFETIME:
        CenterFont(2, 33, GetString(37));
        CenterFont(4, 33, GetString(38));
        break;
    case DEFECT_WRONG_SLOT:
        // A CO+H2S sensor is named as such; any other takes its short gas name.
        strcpy_g(buf, IsCosh(s) ? "CO+H2S" : ga_string_short(s));
        strcat_g(buf, " ");
        strcat_g(buf, GetString(28));
        CenterFont(1, 35, buf);
        // Sensor indexes 0 and 1 get text 30, all others text 29.
        CenterFont(5, 17, GetString(s <= 1 ? 30 : 29));
        break;
    case DEFECT_UNSUPPORTED:
        CenterFont(2, 33, GetString(32));
        break;
    default:
        CenterFont(2, 33, GetString(25));
        strcpy_g(buf, "Code: ");
        utoa(se->defect_code, buf + String_Len(buf));
        CenterFont(6, 17, buf);
        break;
    }
    screenshot("StartupSensorError");
    WarningKeys(0);
}

// An oxygen sensor of type 2 may run 30 days past its lifetime.
static bool HasLifetimeGrace(u8 s) {
    return SensorGasCode(s) == GA_O2 && (GetMkStruct(s)->styp_gase >> 3) == 2;
}

// A sensor with grace shows the days it has left, any other the plain text 38; the page ends with
// an orange backlight and Attention.
void ShowSensorLifetimeWarning(u8 s) {
    ClrScr();
    SensorTitle(s);
    CenterFont(2, 33, GetString(37));
    if (HasLifetimeGrace(s)) {
        const SEN_LT_STRUCT* lt = GetLtStruct(s);
        // The overrun of lt->ctr past lt->max, divided by 24, gives whole days past. Worked: an
        // overrun of 100 gives 4, so 26 days are left; from 30 days past the count stays at 0.
        u16 past = lt->ctr > lt->max ? (u16)((lt->ctr - lt->max) / 24) : 0;
        u16 days = past < 30 ? (u16)(30 - past) : 0;
        char buf[64];
        strcpy_g(buf, GetString(39));
        utoa(days, buf + String_Len(buf));
        // Texts 176 and 177 are the singular and plural unit; 0 days takes the plural.
        strcat_g(buf, GetString(days == 1 ? 176 : 177));
        // German dative plural: "in 2 Tagen", but "in 1 Tag".
        if (GetCurrentLanguageCode() == 0 && days != 1)
            strcat_g(buf, "n");
        strcat_g(buf, GetString(40));
        CenterFont(4, 17, buf);
    } else {
        CenterFont(4, 33, GetString(38));
    }
    SoftKeys(0, SK_NEXT, SK_OFF);
    Backlight(BL_ORANGE);
    screenshot("StartupLifetimeWarning");
    Attention(0);
}

// True when the alarm levels need checking: a level above MaxAlarmThreshold (all five for toxic
// gases, the first three otherwise) or levels out of order. A level of 0 is left out of the order
// tests.
bool CheckAlarmLevels(u8 s) {
    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    const s16 levels[5] = {g->a0, g->a1, g->a2, g->stel, g->twa};
    bool tox = ToxGas(s);
    s16 max = MaxAlarmThreshold(s);
    for (u8 i = 0; i < (tox ? 5 : 3); i++)
        if (levels[i] > max)
            return true;
    // For oxygen only the first two levels are compared, and the first lying below the second is
    // the case that returns true.
    if (g->ga == GA_O2)
        return g->a1 != 0 && g->a0 < g->a1;
    if (g->a1 != 0 && g->a0 > g->a1)
        return true;
    // Only non-toxic gases have the third level compared. Worked: a0 20, a1 40, a2 30 returns true
    // because a1 exceeds a2.
    return !tox && g->a2 != 0 && (g->a1 > g->a2 || g->a0 > g->a2);
}

void ShowAlarmsStartup(u8 s) {
    // One bit per sensor index in a u8, so s must stay below 8.
    u8 bit = (u8)(1u << s);
    bool changed = (startup.alarms_changed & bit) != 0;
    // The change bit is cleared before the page appears, so one change brings up the check page
    // only once.
    startup.alarms_changed &= (u8)~bit;
    if (changed || CheckAlarmLevels(s)) {
        ClrScr();
        SensorTitle(s);
        CenterFont(2, 33, GetString(46));
        screenshot("StartupCheckAlarms");
        WarningKeys(0);
    }
    // The alarm page itself follows in every case, for two seconds.
    ClrScr();
    SensorTitle(s);
    PrintWithFont('l', 0, 1, 17, GetString(43));
    ShowAlarms(s, 0, 0);
    screenshot("StartupShowAlarms");
    ActiveWait(2000, 0);
}

static void PrintDateLine(u8 page, u16 label, u16 day) {
    char buf[CLK_DATE_SIZE];
    SetFont(17);
    Print('l', 0, page, GetString(label));
    // Day 0 means no date and shows text 113.
    Print('r', 131, page, day ? Days2Datestr(day, buf) : GetString(113));
}

void ShowCalDatesOnly(u8 s) {
    const sensor_t* se = &sensors[s];
    ClrScr();
    SensorTitle(s);
    PrintWithFont('l', 0, 1, 17, GetString(33));
    PrintDateLine(3, 105, se->zero_day);
    PrintDateLine(4, 95, se->span_day);
    u16 interval = IntGet16(INT_CAL_INTERVAL);
    // The due day is span_day plus the interval, shown only when both are nonzero. Worked: 100 and
    // 30 give day 130.
    if (interval != 0 && se->span_day != 0)
        PrintDateLine(6, 15, (u16)(se->span_day + interval));
}

void ShowCalDates(u8 s) {
    ShowCalDatesOnly(s);
    screenshot("StartupShowCalDates");
    ActiveWait(2000, 0);
    // Only sensors whose cal_needed bit is set go on to the warning loop.
    if (!(startup.cal_needed & (1u << s)))
        return;
    for (;;) {
        ClrScr();
        SensorTitle(s);
        const SEN_LT_STRUCT* lt = GetLtStruct(s);
        // Text 34 when lifetime data is not loaded or lt->stat is below 2; otherwise texts 35 and
        // 36.
        if (!IsLtLoaded(Logical2Physical(s)) || lt->stat < 2) {
            CenterFont(2, 33, GetString(34));
        } else {
            CenterFont(2, 33, GetString(35));
            CenterFont(4, 17, GetString(36));
        }
        SoftKeys(SK_INFO, SK_NEXT, SK_OFF);
        Backlight(BL_RED);
        screenshot("StartupCalibrationNeeded");
        // The left key shows the dates for three seconds and then the warning again; any other
        // result ends the loop.
        if (Attention(AW_LEFT) != AW_KEY_LEFT)
            return;
        ShowCalDatesOnly(s);
        ActiveWait(3000, 0);
    }
}

// A defective sensor gets its defect page only and a sensor not measuring gets none; others get
// alarms, calibration dates, then the lifetime and bad-signal pages when flagged.
void StartupSensorDetails(u8 s) {
    const sensor_t* se = &sensors[s];
    if (se->state == SENSOR_DEFECTIVE) {
        ShowDefective(s);
        return;
    }
    if (!IsMeasuring(s))
        return;
    ShowAlarmsStartup(s);
    ShowCalDates(s);
    if (startup.lifetime_flag & (1u << s))
        ShowSensorLifetimeWarning(s);
    if (se->flags & SEN_FLAG_ADAPTION_ERROR) {
        ClrScr();
        SensorTitle(s);
        CenterFont(2, 33, GetString(31));
        screenshot("StartupBadSignal");
        WarningKeys(0);
    }
}

// ---------------------------------------------------------------------------
// User and location

// A stored text as a display string without trailing blanks.
static void TextForDisplay(const char* stored, char* out) {
    char raw[TEXT_SIZE + 1];
    // Exactly TEXT_SIZE bytes are copied and terminated here, so the stored text need not end in a
    // zero.
    for (u8 i = 0; i < TEXT_SIZE; i++)
        raw[i] = stored[i];
    raw[TEXT_SIZE] = 0;
    Convert_From_CP125x(out, raw);
    u8 n = String_Len(out);
    // Cuts trailing blanks and control codes below 0x20; an all-blank text ends empty, and the
    // caller then shows text 113.
    while (n > 0 && (out[n - 1] == ' ' || (u8)out[n - 1] < 0x20))
        out[--n] = 0;
}

static void ShowNowCentered(u8 page) {
    char buf[CLK_DATETIME_SIZE];
    SetFont(18);
    Erase(0, page, DSP_COLUMNS);
    Print('z', DSP_CENTER, page, Longsec2DateTime(GetSeconds(), buf, 0));
}

// Shows user, location and the clock for up to ten 500 ms waits; a key ends it early and is
// consumed with StopKey.
void ShowLocPidTime() {
    char stored[TEXT_SIZE];
    char user[2 * TEXT_SIZE + 1];
    char location[2 * TEXT_SIZE + 1];
    Para_Text_Read(i2c_int[INT_NAME_TEXT], stored);
    TextForDisplay(stored, user);
    Para_Text_Read(i2c_int[INT_POSITION_TEXT], stored);
    TextForDisplay(stored, location);

    SetSound(0);
    Backlight(BL_GREEN);
    ClrScr();
    SetFont(17);
    Print('l', 4, 0, GetString(5));
    Print('l', 20, 1, user[0] ? user : GetString(113));
    Print('l', 4, 2, GetString(6));
    Print('l', 20, 3, location[0] ? location : GetString(113));
    ShowNowCentered(6);
    for (u8 i = 0; i < 10; i++) {
        u8 r = ActiveWait(500, AW_PROGRESS);
        HandleConcurrentProcs();
        // The time line is redrawn on each 2 Hz flag, which this loop clears.
        if (flag2Hz) {
            flag2Hz = 0;
            ShowNowCentered(6);
        }
        if (r) {
            StopKey();
            break;
        }
    }
    screenshot("LocPidTime");
}

// ---------------------------------------------------------------------------
// Intervals and inspection

void ShowBTCalIfNeeded() {
    check_interval_result_t r;
    CheckIntervals(&r);
    sim_log("CheckIntervals: type=%d, overdue=%d\n", r.kind, r.overdue);
    u16 text;
    // Bump test uses texts 11 and 13, calibration 10 and 12, the second of each when overdue; any
    // other kind shows no page.
    if (r.kind == DUE_BUMPTEST)
        text = r.overdue ? 13 : 11;
    else if (r.kind == DUE_CALIBRATION)
        text = r.overdue ? 12 : 10;
    else
        return;
    const char* t = GetString(text);
    char buf[CLK_DATE_SIZE];
    ClrScr();
    // Texts with three or more lines are printed in font 17, shorter ones in font 33.
    CenterFont(1, CountLines(t) >= 3 ? 17 : 33, t);
    CenterFont(5, 33, Days2Datestr(r.day, buf));
    screenshot("StartupBTCal");
    // Overdue waits for a key under the warning foot; otherwise the page goes after three seconds.
    if (r.overdue)
        WarningKeys(0);
    else
        ActiveWait(3000, 0);
}

void ShowInspection() {
    u32 next = IntGet32(INT_NEXT_INSPECTION);
    // A next-inspection time of 0 means none is set, and no page is shown.
    if (next == 0)
        return;
    char buf[CLK_DATE_SIZE];
    // Overdue comes from DEV_FLAG_INSPECTION, not from a comparison of dates.
    bool overdue = (device.flags & DEV_FLAG_INSPECTION) != 0;
    ClrScr();
    CenterFont(1, 33, GetString(overdue ? 9 : 8));
    CenterFont(5, 33, Days2Datestr(Seconds2Days(next), buf));
    if (overdue) {
        screenshot("inspection_overdue");
        WarningKeys(0);
    } else {
        screenshot("inspection");
        ActiveWait(3000, 0);
    }
}

// ---------------------------------------------------------------------------
// Clock warnings

static void ClockWarningHead() {
    ClrScr();
    CenterFont(0, 33, GetString(TEXT_WARNING));
}

// Text 21, then text 20 and the current time on page 6.
void ClockDamagedWarning() {
    ClockWarningHead();
    CenterFont(2, 17, GetString(21));
    CenterFont(4, 17, GetString(20));
    ShowNowCentered(6);
    screenshot("StartupClockDamagedWarning");
    WarningKeys(0);
}

void ClockSetBackWarning() {
    ClockWarningHead();
    CenterFont(3, 17, GetString(20));
    ShowNowCentered(5);
    screenshot("StartupClockSetBackWarning");
    WarningKeys(0);
}

void TimeUnreasonable() {
    ClockWarningHead();
    CenterFont(3, 33, GetString(22));
    screenshot("StartupTimeUnreasonable");
    WarningKeys(0);
}

// ---------------------------------------------------------------------------
// The end of the start-up

void ShowAlarmsActive() {
    ClrScr();
    CenterFont(1, 33, GetString(49));
    // Text 53 is added only when INT_ALARM_DISPLAY is 2; text 54 is shown in every case.
    if (i2c_int[INT_ALARM_DISPLAY] == 2)
        CenterFont(5, 17, GetString(53));
    CenterFont(6, 17, GetString(54));
    screenshot("alarms_active");
    ActiveWait(2000, 0);
}
