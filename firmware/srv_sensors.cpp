// The sensor menu of the service menu: the sensor choice, per sensor its zero
// and span, zero and span gas, alarm levels, information, calibration dates
// and (catalytic and PID sensors) the unit and gas.
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// Lets the service user pick a sensor whose parameters are loaded and work on it through a
// per-sensor menu: manual zero or span adjustment, zero and span gas values, alarm thresholds,
// sensor information, calibration dates, and a unit or gas line for sensor 4 and PID sensors.
// Screen_Sensors sets srv_sensor, and Screen_SensorMenu sets zerospan_kind or gasvalue_kind before
// pushing a sub-screen. Each sub-screen reads those globals instead of taking arguments, so they
// must be set before the push. Each screen is called repeatedly with an action, draws when
// NeedRedraw asks and reacts to the current key. Value edits step by the gas's resolution.
u8 srv_sensor;
// Requested sensor state for the adjustment screen, SENSOR_ZERO or SENSOR_CAL; it is passed
// straight to ChangeSensorState, compared with the resulting state, and also picks the zero or
// span texts.
u8 zerospan_kind;

// One-based selected line of the sensor choice, reset to 1 on entry and kept across redraws.
static s8 sensors_sel;
// One-based selected line of the per-sensor menu, reset to 1 each time a sensor is opened.
static s8 sensor_sel;
static u8 list_sensor[NSENSORS]; // sensor of each line of the sensor choice
// Line texts of the sensor choice; stdmenu.entries holds pointers into them, so they stay in this
// static array rather than on the stack.
static char list_text[NSENSORS][20];
// Buffer returned by SrvSensorHead; each call overwrites it, so a head pointer kept from an
// earlier call then shows the newer text.
static char head_text[24];
// Value texts of the sensor menu's first two options; options 2 and 3 point at the same buffers.
static char option_text[4][20];
// Last blk2Hz value the adjustment screen drew, so it redraws once per blink change.
static u8 shown_blink;

// Step for value edits: the magnitude of the gas's res_min, or 1 when that is 0, so that a key
// press always moves the value. Example: res_min -5 gives a step of 5.
static s16 ResStep(u8 s) {
    s16 r = Abs(sensors[s].sgas.res_min);
    return r ? r : 1;
}

// Builds the header from the gas's short name and a string by id. When MenuIsPrefix holds and the
// string starts with '-', the dash is dropped from the front and placed between the word and the
// gas name; otherwise the string is appended as it stands. The result lives in head_text.
const char* SrvSensorHead(u8 s, u16 suffix) {
    const char* text = GetString(suffix);
    if (MenuIsPrefix() && text[0] == '-') {
        // Languages that put the word first: "MENU-CO".
        strcpy_g(head_text, text + 1);
        strcat_g(head_text, "-");
        strcat_g(head_text, ga_string_short(s));
    } else {
        strcpy_g(head_text, ga_string_short(s));
        strcat_g(head_text, text);
    }
    return head_text;
}

// ---------------------------------------------------------------------------
// Value steps

void NullgasStellen(s16* x, s8 direction) {
    // Moves *x by direction times one resolution step through Add and Round with that step; below
    // security 52 the result is also bounded by SensorLimitNullgas before being written back.
    u8 s = srv_sensor;
    s16 step = ResStep(s);
    s16 v = Round(Add(*x, (s16)(direction * step)), step);
    if (security < 52)
        v = SensorLimitNullgas(s, v);
    *x = v;
}

// Steps the span gas the same way, bounded below security 52 by SensorLimitCalgas. The result goes
// both to the gas table's cgas, which the sensor menu shows, and to cal_gas, which the adjustment
// screen shows as its target.
void CalgasStellen(s8 direction) {
    u8 s = srv_sensor;
    s16 step = ResStep(s);
    s16 v = Round(Add(i2c_gas[s].cgas, (s16)(direction * step)), step);
    if (security < 52)
        v = SensorLimitCalgas(s, v);
    i2c_gas[s].cgas = v;
    sensors[s].cal_gas = v;
    // A call with direction 0 only reapplies the limit and marks nothing as changed.
    if (direction)
        srv_changes[s] |= SRV_CHG_SPAN_GAS;
}

// Maps the one-based alarm line to its threshold in the gas table: 1 to 3 are the alarm levels, 4
// is STEL and 5 is TWA; any other level gives null.
static s16* AlarmField(u8 s, u8 level) {
    I2C_GAS_STRUCT* g = &i2c_gas[s];
    switch (level) {
    case 1:
        return &g->a0;
    case 2:
        return &g->a1;
    case 3:
        return &g->a2;
    case 4:
        return &g->stel;
    case 5:
        return &g->twa;
    default:
        return nullptr;
    }
}

// Steps one threshold and clamps it between MinAlarmThreshold and MaxAlarmThreshold at every
// security level. It then marks the gas table changed and records a service event with the
// zero-based level.
void AlarmStellen(u8 level, s8 direction) {
    u8 s = srv_sensor;
    s16* f = AlarmField(s, level);
    // Unknown levels change nothing and record no event.
    if (!f)
        return;
    s16 step = ResStep(s);
    s16 v = Round(Add(*f, (s16)(direction * step)), step);
    *f = Limit(v, MinAlarmThreshold(s), MaxAlarmThreshold(s));
    srv_changes[s] |= SRV_CHG_GASTAB;
    SetSrvEvent(s, (u8)(level - 1));
}

// Gives the line that follows line in the alarm screen, wrapping round to 1.
u8 NextAlarmLine(u8 line) {
    if (ToxGas(srv_sensor)) {
        // Alarm 3 gives way to STEL and TWA.
        static const u8 next_tox[6] = {1, 2, 4, 4, 5, 1};
        return line <= 5 ? next_tox[line] : 1;
    }
    return line >= 3 ? 1 : (u8)(line + 1);
}

// ---------------------------------------------------------------------------
// Sensor choice

static u8 BuildSensorList() {
    u8 n = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        if (!(sensors[s].flags & SEN_FLAG_PARA_LOADED))
            continue;
        strcpy_g(list_text[n], SensorSystem(s, false));
        strcat_g(list_text[n], " ");
        strcat_g(list_text[n], ga_string_short(s));
        list_sensor[n] = s;
        n++;
    }
    ClrStdMenu();
    for (u8 i = 0; i < n; i++)
        stdmenu.entries[i] = list_text[i];
    return n;
}

static void Screen_SensorMenu(u8 action);

// Shows the sensor choice, or string 55 with only the right soft key when no sensor has its
// parameters loaded.
void Screen_Sensors(u8 action) {
    if (action == SCREEN_ACTION_ENTER)
        sensors_sel = 1;
    if (NeedRedraw()) {
        u8 n = BuildSensorList();
        StdHead(171);
        if (n == 0) {
            PrintWithFont('z', DSP_CENTER, 3, 33, GetString(55));
            SoftKeys(0, 0, 37);
        } else {
            StdMenu(n, sensors_sel);
            SoftKeys(1, 20, 37);
        }
    }
    u8 n = StdMenuEntryCount();
    sensors_sel = HandleStdMenu(sensors_sel, n);
    // The middle key opens the chosen sensor's menu, translating the one-based line through
    // list_sensor.
    if (key == KEY_MIDDLE_UP && n > 0 && sensors_sel >= 1) {
        srv_sensor = list_sensor[sensors_sel - 1];
        PushScreen(Screen_SensorMenu);
    }
}

// ---------------------------------------------------------------------------
// Zero and span gas values

static u8 gasvalue_kind; // SENSOR_ZERO or SENSOR_CAL

// Edits the zero gas (the sensor's zero_gas) or the span gas (the gas table's cgas), as
// gasvalue_kind chooses. Each step redraws, and the middle key returns.
static void Screen_GasValue(u8) {
    u8 s = srv_sensor;
    if (NeedRedraw()) {
        PrintHeader(SrvSensorHead(s, gasvalue_kind == SENSOR_ZERO ? 165 : 166));
        PrintWithFont('z', DSP_CENTER, 2, 17, GetString(gasvalue_kind == SENSOR_ZERO ? 118 : 119));
        char v[24];
        // These are the same fields the sensor menu shows as its options, so the menu reflects the
        // edit after returning.
        s16 x = gasvalue_kind == SENSOR_ZERO ? sensors[s].zero_gas : i2c_gas[s].cgas;
        Erase2(0, 3, DSP_COLUMNS);
        PrintWithFont('z', DSP_CENTER, 3, 33, SrvValueText(s, x, v));
        SoftKeysUpDown(7);
    }
    s8 dir = SrvUpDownStep();
    if (dir) {
        if (gasvalue_kind == SENSOR_ZERO)
            NullgasStellen(&sensors[s].zero_gas, dir);
        else
            CalgasStellen(dir);
        Redraw();
    }
    if (key == KEY_MIDDLE_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Alarm levels

static u8 alarm_line;
// 0 while a line is being chosen, 1 while its value is being stepped.
static u8 alarm_adjusting;

// Shows alarms 1 and 2 and, for toxic gases, STEL and TWA in place of alarm 3; the soft keys
// depend on whether a value is being adjusted.
static void DrawAlarmLevels() {
    u8 s = srv_sensor;
    SetFont(17);
    PrintHeader(ga_string_long(s));
    u8 sel = alarm_line;
    ShowAlarmLine(s, 0, sel, alarm_adjusting, GetString(1));
    ShowAlarmLine(s, 1, sel, alarm_adjusting, GetString(2));
    if (ToxGas(s)) {
        ShowAlarmLine(s, 3, sel, alarm_adjusting, GetString(44));
        ShowAlarmLine(s, 4, sel, alarm_adjusting, GetString(45));
    } else {
        ShowAlarmLine(s, 2, sel, alarm_adjusting, GetString(3));
    }
    if (alarm_adjusting)
        SoftKeysUpDown(7);
    else
        SoftKeys(1, 22, 37);
}

void Screen_Alarm(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        alarm_line = 1;
        alarm_adjusting = 0;
    }
    if (NeedRedraw())
        DrawAlarmLevels();
    if (!alarm_adjusting) {
        switch (key) {
        case KEY_LEFT_UP:
            alarm_line = NextAlarmLine(alarm_line);
            Redraw();
            break;
        case KEY_MIDDLE_UP:
            alarm_adjusting = 1;
            // A full redraw, because the soft key set changes with the mode.
            FullRedraw();
            break;
        case KEY_RIGHT_UP:
            PopScreen();
            break;
        default:
            break;
        }
        // In choosing mode no value step is taken.
        return;
    }
    s8 dir = SrvUpDownStep();
    if (dir) {
        AlarmStellen(alarm_line, dir);
        Redraw();
    }
    if (key == KEY_MIDDLE_UP) {
        alarm_adjusting = 0;
        FullRedraw();
    }
}

// ---------------------------------------------------------------------------
// Manual zero and span

// A 13-column hourglass on pages 4 and 5 whose sand runs down with `level` 0..7.
static void DrawHourglass(u8 x, u8 level) {
    // Each column is 16 bits: its low byte goes to page 4 and its high byte to page 5.
    u8 top[13], bottom[13];
    for (u8 c = 0; c < 13; c++) {
        u8 d = c < 6 ? c : (u8)(12 - c); // distance from the outer edge
        // Frame: top and bottom bars, and the two glass walls meeting in the middle.
        u16 col = 0x8001;
        // Bits 0 and 15 form the top and bottom bars, and columns 0 and 12 are solid. Example:
        // column 3 has d = 3, so its walls are bits 4 and 11.
        if (c == 0 || c == 12)
            col = 0xFFFF;
        else
            col |= (u16)((1u << (1 + d)) | (1u << (14 - d)));
        // Sand: the upper bulb empties from its top, the lower one fills from the bottom.
        u8 upper = (u8)(7 - level);
        // The upper sand sets the rows from just inside the wall down to 7 that are at least 1 +
        // level, so level 0 fills the whole bulb and level 7 leaves it empty.
        for (u8 r = 1 + d + 1; r < 8 && c > 0 && c < 12; r++)
            if (r >= 8 - upper)
                col |= (u16)(1u << r);
        // The lower sand sets the rows from just inside the wall up to 8 that are at least 15 -
        // level, so level 0 leaves the bulb empty and level 7 fills it.
        for (u8 r = 14 - d - 1; r > 7 && c > 0 && c < 12; r--)
            if (r >= 15 - level)
                col |= (u16)(1u << r);
        top[c] = (u8)col;
        bottom[c] = (u8)(col >> 8);
    }
    SetXY(x, 4);
    LCDBlt(top, 13);
    SetXY(x, 5);
    LCDBlt(bottom, 13);
}

static void PrintZeroSpanHeader(u8 s) {
    SetFont(17);
    PrintHeader(SrvSensorHead(s, zerospan_kind == SENSOR_ZERO ? 165 : 166));
}

// Page 1 shows the live reading; it is called again while the result is shown, to keep the value
// current.
static void PrintZeroSpanReadout(u8 s) {
    char v[24];
    Erase(0, 1, DSP_COLUMNS);
    PrintWithFont('l', 4, 1, 17, GetString(117));
    PrintWithFont('r', 127, 1, 17, SrvValueText(s, gas.readout[s], v));
}

// Page 2 shows the target: zero_gas for a zero, cal_gas for a span.
static void PrintZeroSpanTarget(u8 s) {
    char v[24];
    bool zero = zerospan_kind == SENSOR_ZERO;
    s16 x = zero ? sensors[s].zero_gas : sensors[s].cal_gas;
    Erase(0, 2, DSP_COLUMNS);
    PrintWithFont('l', 4, 2, 17, GetString(zero ? 118 : 119));
    PrintWithFont('r', 127, 2, 17, SrvValueText(s, x, v));
}

static void DrawZeroSpan(u8 s) {
    PrintZeroSpanHeader(s);
    PrintZeroSpanReadout(s);
    // For a zero of sensor 4, no target line is drawn.
    if (!(zerospan_kind == SENSOR_ZERO && s == 4))
        PrintZeroSpanTarget(s);
}

// The passed end: the hourglass turns a little longer, then "  OK  " with
// the final reading for a few seconds.
static void ZeroSpanPassed(u8 s) {
    // For a zero of sensor 4 while pl.mode is power save and PlPowerSaveModeSupportedByMR holds, a
    // warning line is printed and the backlight turns orange.
    if (s == 4 && zerospan_kind == SENSOR_ZERO && pl.mode == PL_MODE_POWER_SAVE &&
        PlPowerSaveModeSupportedByMR()) {
        PrintWithFont('z', DSP_CENTER, 6, 17, "No Power-Save Mode!");
        Backlight(BL_ORANGE);
    }
    // Waits for aux_4Hz_timer to fall from 6 to 0, calling HandleConcurrentProcs on each pass so
    // that other work goes on while this screen blocks, with the hourglass still turning.
    aux_4Hz_timer = 6;
    while (aux_4Hz_timer) {
        DrawHourglass(58, (u8)((ms100 >> 4) & 7));
        HandleConcurrentProcs();
    }
    Erase2(0, 3, DSP_COLUMNS);
    Erase2(0, 4, DSP_COLUMNS);
    PrintWithFont('z', DSP_CENTER, 4, 33, "  OK  ");
    SetSound(16);
    // Shows OK for 3000 timer units and refreshes the reading every 300, so about ten times.
    Timer total, refresh;
    TimerInit(&total);
    TimerInit(&refresh);
    TimerStart(&total, 3000);
    while (TimerRunning(&total)) {
        if (!TimerRunning(&refresh)) {
            PrintZeroSpanReadout(s);
            TimerStart(&refresh, 300);
        }
        HandleConcurrentProcs();
    }
    // Drops a key pressed during the wait so that it does not act on the next screen.
    StopKey();
}

// Runs one manual zero or span adjustment of srv_sensor. On entry cal_phase is cleared and the
// sensor is asked to take the zerospan_kind state; if it does not, the screen leaves at once.
// While the sensor stays in the zero or cal state, the screen redraws on each blink and animates
// the hourglass, and the left key aborts by requesting SENSOR_RUN. Once the state changes,
// cal_phase decides what follows: success shows the passed sequence, failure the danger screen
// with 'z' or 'c', and anything else leaves without a message.
void Screen_ZeroSpanAdjust(u8 action) {
    u8 s = srv_sensor;
    if (action == SCREEN_ACTION_ENTER) {
        sensors[s].cal_phase = 0;
        ChangeSensorState(s, zerospan_kind);
        if (sensors[s].state != zerospan_kind) {
            PopScreen(); // only a measuring sensor can be adjusted
            return;
        }
    }
    Timeout_Refresh();
    if (blk2Hz != shown_blink) {
        shown_blink = blk2Hz;
        Redraw();
    }
    if (NeedRedraw()) {
        DrawZeroSpan(s);
        SoftKeys(25, 0, 0);
    }
    // Drawn on every call, not only on redraw, so the sand moves a step each time ms100 passes 16
    // counts.
    DrawHourglass(58, (u8)((ms100 >> 4) & 7));
    if (key == KEY_LEFT_UP)
        ChangeSensorState(s, SENSOR_RUN);
    u8 st = sensors[s].state;
    if (st == SENSOR_ZERO || st == SENSOR_CAL)
        return;
    if (sensors[s].cal_phase == CAL_SUCCEEDED)
        ZeroSpanPassed(s);
    else if (sensors[s].cal_phase == CAL_FAILED)
        SHScreen_CalDanger(s, zerospan_kind == SENSOR_ZERO ? 'z' : 'c');
    PopScreen();
}

// ---------------------------------------------------------------------------
// Information and calibration dates

// "SN:" serial, "ID:" and "MK" the head's model, "TR:" the temperature range,
// "OT:" the operating hours of the lifetime, then the measuring range.
static void Screen_SensorInfo(u8) {
    u8 s = srv_sensor;
    if (NeedRedraw()) {
        SetFont(17);
        PrintHeader(ga_string_long(s));
        const ram_mk_t* mk = GetMkStruct(s);
        const SEN_LT_STRUCT* lt = GetLtStruct(s);
        char line[40], n[12];
        strcpy_g(line, GetString(172));
        strcat_g(line, utoa(mk->srnr, n));
        PrintWithFont('l', 4, 1, 17, line);
        strcpy_g(line, "MK");
        strcat_g(line, utoa(MkMajor(s), n));
        PrintWithFont('l', 76, 1, 17, line);
        strcpy_g(line, "ID:");
        strcat_g(line, utoa(mk->mknr, n));
        PrintWithFont('l', 4, 2, 17, line);
        strcpy_g(line, GetString(174));
        // itoa rather than utoa, so a minimum temperature below zero keeps its sign.
        strcat_g(line, itoa(mk->tmin, n));
        strcat_g(line, "...");
        strcat_g(line, itoa(mk->tmax, n));
        strcat_g(line, "`C");
        PrintWithFont('l', 4, 3, 17, line);
        strcpy_g(line, GetString(175));
        // The lifetime counter over its maximum, for example 1200/20000h.
        strcat_g(line, utoa(lt->ctr, n));
        strcat_g(line, "/");
        strcat_g(line, utoa(lt->max, n));
        strcat_g(line, "h");
        PrintWithFont('l', 4, 4, 17, line);
        char range[32];
        PrintWithFont('l', 4, 5, 17, Range2Text(s, range));
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

// Lists the last three zero dates on pages 1 to 3 and the last three span dates on pages 4 to 6,
// with labels 105 and 106 at the right of pages 1 and 4.
static void Screen_SensorCalDates(u8) {
    u8 s = srv_sensor;
    if (NeedRedraw()) {
        SetFont(17);
        PrintHeader(SrvSensorHead(s, 189));
        SEN_CAL_STRUCT cal;
        // When the calibration record cannot be read, every date counts as 0 and shows string 113.
        bool ok = Para_Cal_to_RAM(s, &cal) == 0;
        for (u8 i = 0; i < 3; i++) {
            char d[CLK_DATE_SIZE + 2];
            u8 page = (u8)(1 + i);
            u16 zd = ok ? cal.zero_day[i] : 0;
            u16 sd = ok ? cal.span_day[i] : 0;
            // The low 15 bits hold the day number, and bit 15 is a flag drawn as '{' before the
            // date; a day of 0 shows string 113.
            const char* zt = (zd & 0x7FFF) ? Days2Datestr(zd & 0x7FFF, d) : GetString(113);
            PrintWithFont('l', 2, page, 17, zd & 0x8000 ? "{" : " ");
            PrintWithFont('l', 8, page, 17, zt);
            char d2[CLK_DATE_SIZE + 2];
            const char* st = (sd & 0x7FFF) ? Days2Datestr(sd & 0x7FFF, d2) : GetString(113);
            PrintWithFont('l', 2, (u8)(page + 3), 17, sd & 0x8000 ? "{" : " ");
            PrintWithFont('l', 8, (u8)(page + 3), 17, st);
        }
        PrintWithFont('r', 127, 1, 17, GetString(105));
        PrintWithFont('r', 127, 4, 17, GetString(106));
        SoftKeys(0, 0, 37);
    }
    if (key == KEY_RIGHT_UP)
        PopScreen();
}

// ---------------------------------------------------------------------------
// Unit and gas of the catalytic and PID sensors

static u8 unit_sel;

// Catalytic: "%LEL" with the 4.4 or 5.0 Vol% standard, or "Vol%".
static const u16 pl_unit_texts[3] = {149, 150, 146};

// Current unit index of sensor 4: 2 when its sgas.ge is 2, otherwise 1 or 0 according to
// device.lel_standard.
static u8 PlUnitChoice() {
    if (sensors[4].sgas.ge == 2)
        return 2;
    return device.lel_standard ? 1 : 0;
}

// Shows the unit and gas. Only for sensor 4 does the middle key cycle unit_sel through 0, 1, 2 and
// back to 0. Leaving with the right key converts only when the choice differs from the stored one,
// and the screen is left either way.
static void Screen_UnitGas(u8 action) {
    u8 s = srv_sensor;
    if (action == SCREEN_ACTION_ENTER)
        unit_sel = s == 4 ? PlUnitChoice() : 0;
    if (NeedRedraw()) {
        SetFont(17);
        Head(s == 4 ? 143 : 141);
        char text[24];
        if (s == 4) {
            PrintWithFont('l', 4, 2, 17, GetString(142));
            PrintWithFont('r', 127, 2, 17, GetString(pl_unit_texts[unit_sel]));
        } else {
            PrintWithFont('l', 4, 2, 17, GetString(141));
        }
        strcpy_g(text, ga_string_long(s));
        PrintWithFont('r', 127, 3, 17, text);
        SoftKeys(0, s == 4 ? 21 : 0, 37);
    }
    if (s == 4 && key == KEY_MIDDLE_UP) {
        unit_sel = (u8)((unit_sel + 1) % 3);
        Redraw();
    }
    if (key == KEY_RIGHT_UP) {
        if (s == 4 && unit_sel != PlUnitChoice()) {
            // Index 2 passes unit 2; the others pass unit 3, with lel 1 only for index 1. Example:
            // index 1 gives ConvertPlUnit(3, 1).
            u8 unit = unit_sel == 2 ? 2 : 3;
            u8 lel = unit_sel == 1 ? 1 : 0;
            // Only a return of 1 marks the gas table and sensor of slot 4 as changed and calls
            // SrvMarkIntern.
            if (ConvertPlUnit(unit, lel) == 1) {
                srv_changes[4] |= SRV_CHG_GASTAB | SRV_CHG_SENSOR;
                SrvMarkIntern();
            }
        }
        PopScreen();
    }
}

// ---------------------------------------------------------------------------
// The menu of one sensor

static void BuildSensorMenu(u8 s) {
    // Seven fixed lines open, in order, zero adjustment, span adjustment, zero gas, span gas,
    // alarms, information and calibration dates. Sensor 4 adds an eighth line with string 143, PID
    // sensors one with string 141, and both open the unit and gas screen.
    static const u16 ids[7] = {105, 106, 118, 119, 43, 107, 33};
    ClrStdMenu();
    stdmenu.head = SrvSensorHead(s, 164);
    StdEntries(ids, 7);
    stdmenu.options[0] = SrvValueText(s, sensors[s].zero_gas, option_text[0]);
    stdmenu.options[1] = SrvValueText(s, i2c_gas[s].cgas, option_text[1]);
    stdmenu.options[2] = stdmenu.options[0];
    stdmenu.options[3] = stdmenu.options[1];
    if (s == 4)
        StdEntry(7, 143);
    else if (IsPID(s))
        StdEntry(7, 141);
}

static void Screen_SensorMenu(u8 action) {
    u8 s = srv_sensor;
    // Each visit resets the zero target to 0 and copies the span target from the gas table's cgas.
    if (action == SCREEN_ACTION_ENTER) {
        sensor_sel = 1;
        sensors[s].zero_gas = 0;
        sensors[s].cal_gas = i2c_gas[s].cgas;
    }
    if (NeedRedraw()) {
        BuildSensorMenu(s);
        StdMenu(0, sensor_sel);
        SoftKeys(1, 20, 37);
    }
    sensor_sel = HandleStdMenu(sensor_sel, 0);
    if (key != KEY_MIDDLE_UP)
        return;
    // The middle key opens the screen of the selected line, setting zerospan_kind or gasvalue_kind
    // first where that screen needs it.
    switch (sensor_sel) {
    case 1:
    case 2:
        zerospan_kind = sensor_sel == 1 ? SENSOR_ZERO : SENSOR_CAL;
        PushScreen(Screen_ZeroSpanAdjust);
        break;
    case 3:
    case 4:
        gasvalue_kind = sensor_sel == 3 ? SENSOR_ZERO : SENSOR_CAL;
        PushScreen(Screen_GasValue);
        break;
    case 5:
        PushScreen(Screen_Alarm);
        break;
    case 6:
        PushScreen(Screen_SensorInfo);
        break;
    case 7:
        PushScreen(Screen_SensorCalDates);
        break;
    case 8:
        PushScreen(Screen_UnitGas);
        break;
    default:
        break;
    }
}
