// Drawing of the monitor: the layouts by sensor count, the gas blocks, the
// large readout, the detail table, the battery view and the status column.
#include "alm.h"
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "dsp_fonts.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "main.h"
#include "mon.h"
#include "mon_link.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "slow_timer.h"
#include "string_db.h"

// Columns left of a block's right edge that its name line and its value own.
#define NAME_WIDTH 43
#define NAME_WIDTH_5 40
#define VALUE_WIDTH 40
// Columns a big slot owns (its name, unit and four-page value).
#define BIG_WIDTH 50
// The status column.
#define STATUS_RIGHT 27
#define ICON_COLUMNS 10

// What a value place shows instead of a number.
enum {
    VK_VALUE,
    VK_WARMUP,
    VK_OFF,
    VK_TEMP,
    VK_POWER,
    VK_OVER,
    VK_INVALID,
    VK_UNDER,
};

// The order of the checks sets the priority: warm-up, then down or defective, then power,
// over-range, low oxygen, under-range and temperature bits. A temperature error that is the only
// error alternates with the plain value on mon.blink.
static u8 ValueKind(u8 s) {
    u8 state = sensors[s].state;
    if (state == SENSOR_WARMUP)
        return VK_WARMUP;
    if (state == SENSOR_DOWN || state >= SENSOR_DEFECTIVE)
        return VK_OFF;
    u16 st = gas.status[s];
    if (HasOnlyTempError(s))
        return mon.blink ? VK_TEMP : VK_VALUE;
    if (st & ST_PWR)
        return VK_POWER;
    if (st & (ST_MBE | ST_ADH | ST_PLSUSP))
        return VK_OVER;
    if (st & ST_O2LOW)
        return VK_INVALID;
    if (st & (ST_MBB | ST_ADL))
        return VK_UNDER;
    if (st & ST_TEMP)
        return VK_TEMP;
    return VK_VALUE;
}

static bool German() {
    return GetCurrentLanguageCode() == 0;
}

// Value code of StrWert: the peak while peak hold is on.
static u8 ShownValue() {
    return peak_hold ? 9 : 0;
}

static bool ValueInverted(u8 s, u16 alarm_bits) {
    return mon.invert && (HasError(s) || (gas.status[s] & alarm_bits));
}

static const char kUnder[] = "\\\\\\\\";

// Two lines of the 6-column font, right-aligned.
static void TwoLines(u8 right, u8 page, const char* a, const char* b) {
    PrintWithFont('r', right, page, 18, a);
    PrintWithFont('r', right, (u8)(page + 1), 18, b);
}

void ShowGasValueError2(u8 s, u8 right, u8 page) {
    switch (ValueKind(s)) {
    case VK_POWER:
        TwoLines(right, page, "POWER", "ERROR");
        break;
    case VK_OVER:
        PrintWithFont('r', right, page, 34, "^^^^");
        break;
    case VK_INVALID:
        PrintWithFont('r', right, page, 34, "????");
        break;
    case VK_UNDER:
        PrintWithFont('r', right, page, 34, kUnder);
        break;
    case VK_TEMP:
        TwoLines(right, page, " TEMP", "ERROR");
        break;
    default:
        break;
    }
}

// A value place of two pages (font 33) or four pages (font 65).
static void ShowValueIn(u8 s, u8 right, u8 page, u8 font, u8 width, u8 what, u16 alarm_bits) {
    // Left is clamped at 0 so a small right edge cannot wrap; with right 70 and width 40 the place
    // spans columns 30 to 70.
    u8 left = right > width ? (u8)(right - width) : 0;
    // The page count is the font id's high nibble: font 33 erases 2 pages and font 65 erases 4.
    u8 pages = font >> 4;
    u8 kind = ValueKind(s);
    // Only a real number is ever inverted, and only in the invert phase while the sensor has an
    // error or one of the given alarm bits.
    bool inv = kind == VK_VALUE && ValueInverted(s, alarm_bits);
    SetInverse(inv ? 1 : 0);
    for (u8 p = 0; p < pages; p++)
        Erase(left, (u8)(page + p), right);
    char buf[16];
    switch (kind) {
    case VK_WARMUP:
        if (German())
            PrintWithFont('r', right, page, 33, "STRT");
        else
            TwoLines(right, page, "WARM", " UP ");
        break;
    case VK_OFF:
        PrintWithFont('r', right, page, 34, "---");
        break;
    case VK_VALUE:
        PrintWithFont('r', right, page, font, StrWert(s, what, buf));
        break;
    default:
        ShowGasValueError2(s, right, page);
        break;
    }
    // Inverse is switched off again so later drawing on the screen is not inverted.
    SetInverse(0);
}

void ShowValue2(u8 s, u8 right, u8 page) {
    ShowValueIn(s, right, page, 33, VALUE_WIDTH, ShownValue(), ST_AL1 | ST_AL2 | ST_AL3);
}

void ShowValue4(u8 s, u8 right, u8 page) {
    ShowValueIn(s, right, page, 65, BIG_WIDTH, ShownValue(), ST_AL1 | ST_AL2 | ST_AL3);
}

// The status text replaces the name while the sensor has an alarm and no
// fault other than its temperature.
static bool ShowsStatusText(u8 s) {
    return mon.blink && HasAlarm(s) && !IsDefective(s) &&
           (gas.status[s] & ST_ERRORS & (u16)~ST_TEMP) == 0;
}

static const char* GasName(u8 s, u16 width) {
    // A sensor without loaded parameters shows its system name; a missing or empty width-limited
    // name falls back to the long name.
    if (!(sensors[s].flags & SEN_FLAG_PARA_LOADED))
        return SensorSystem(s, true);
    const char* name = ga_string_width(s, width);
    if (!name || !*name)
        return ge_string_long(s);
    return name;
}

void ShowTypeOrUnit(u8 s, u8 right, u8 page) {
    // With five or more sensors the blocks are narrower: 40 columns are erased and the name is
    // asked to fit 35 instead of 42.
    bool five = mon.count >= 5;
    u8 width = five ? NAME_WIDTH_5 : NAME_WIDTH;
    Erase(right > width ? (u8)(right - width) : 0, page, right);
    // In the blink phase a defective sensor's text wins over the status text, and both win over
    // the gas name.
    if (mon.blink && IsDefective(s)) {
        PrintWithFont('r', right, page, 17, GetString(92));
        return;
    }
    if (ShowsStatusText(s)) {
        PrintWithFont('r', right, page, 17, GetStatusString(s));
        return;
    }
    SetFont(19);
    Print('r', right, page, GasName(s, five ? 35 : 42));
}

void ShowGasBlock2(u8 s, u8 right, u8 page) {
    if (!IsMonitored(s))
        return;
    // An upper block (page 0 or 1) puts the name above its value, while a lower block puts the
    // value on its first two pages and the name two pages below. For page 4 this means the value
    // on pages 4 and 5 and the name on page 6.
    if (page <= 1) {
        ShowTypeOrUnit(s, right, page);
        ShowValue2(s, right, (u8)(page + 1));
    } else {
        ShowValue2(s, right, page);
        ShowTypeOrUnit(s, right, (u8)(page + 2));
    }
}

// A slot of the two- and three-sensor layouts: name and unit on pages 0 and
// 1, the value in the four-page font on pages 3 to 6.
static void ShowBig(u8 s, u8 right) {
    // Right must be at least BIG_WIDTH; the callers pass 77 and 132.
    u8 left = (u8)(right - BIG_WIDTH);
    ShowTypeOrUnit(s, right, 0);
    Erase(left, 1, right);
    PrintWithFont('r', right, 1, 17, ge_string_long(s));
    Erase(left, 2, right);
    ShowValue4(s, right, 3);
}

// ---------------------------------------------------------------------------
// Large readout and detail table

void MonitorReadoutZoom(u8 s) {
    // The readout uses the whole width right of the status column. Its header follows the same
    // priority as the block names, but the status text shows for any alarm, without the
    // temperature-only exemption.
    Erase2(STATUS_RIGHT, 0, DSP_COLUMNS);
    if (mon.blink && IsDefective(s)) {
        PrintWithFont('r', 132, 0, 33, GetString(92));
    } else if (mon.blink && HasAlarm(s)) {
        PrintWithFont('r', 132, 0, 33, GetStatusString(s));
    } else if (!(sensors[s].flags & SEN_FLAG_PARA_LOADED)) {
        PrintWithFont('r', 132, 0, 35, SensorSystem(s, true));
    } else {
        // The long name and the second long string are joined by a space within 24 bytes.
        char line[24];
        String_NCopy(line, ge_string_long(s), sizeof line);
        String_NCat(line, " ", sizeof line);
        String_NCat(line, ga_string_long(s), sizeof line);
        PrintWithFont('r', 132, 0, 35, line);
    }

    // Numbers and the range markers use font 81, whose high nibble is 5 and matches the five pages
    // that Erase5 clears. Warm-up and invalid values use font 65, and the error words take two
    // lines of font 33.
    u8 kind = ValueKind(s);
    bool inv = kind == VK_VALUE && ValueInverted(s, ST_AL1 | ST_AL2 | ST_AL3);
    SetInverse(inv ? 1 : 0);
    Erase5(STATUS_RIGHT, 2, DSP_COLUMNS);
    char buf[16];
    switch (kind) {
    case VK_WARMUP:
        PrintWithFont('r', 132, 2, 65, German() ? "START" : GetString(47));
        break;
    case VK_OFF:
        PrintWithFont('r', 132, 2, 81, "---");
        break;
    case VK_OVER:
        PrintWithFont('r', 132, 2, 81, "::::");
        break;
    case VK_UNDER:
        PrintWithFont('r', 132, 2, 81, ";;;;");
        break;
    case VK_INVALID:
        PrintWithFont('r', 132, 2, 65, "????");
        break;
    case VK_POWER:
        PrintWithFont('r', 132, 2, 33, "POWER");
        PrintWithFont('r', 132, 4, 33, "ERROR");
        break;
    case VK_TEMP:
        PrintWithFont('r', 132, 2, 33, "TEMP");
        PrintWithFont('r', 132, 4, 33, "ERROR");
        break;
    default:
        PrintWithFont('r', 132, 2, 81, StrWert(s, ShownValue(), buf));
        break;
    }
    SetInverse(0);
}

// The table has two columns, with right edges 70 and 130: value codes 5 or 6 (oxygen or not) and
// the shown value on row 1, then an inverted name and unit band on row 3.
static void ShowDetail(u8 s) {
    bool o2 = SensorGasCode(s) == GA_O2;
    for (u8 p = 0; p < 7; p++)
        Erase(STATUS_RIGHT, p, DSP_COLUMNS);
    PrintWithFont('r', 70, 0, 17, GetString(o2 ? 67 : 68));
    if (mon.blink && HasAlarm(s))
        PrintWithFont('r', 130, 0, 17, GetStatusString(s));
    else
        PrintWithFont('r', 130, 0, 17, GetString(peak_hold ? 70 : 69));
    ShowValueIn(s, 70, 1, 33, 43, o2 ? 5 : 6, ST_AL1 | ST_AL2 | ST_AL3);
    ShowValueIn(s, 130, 1, 33, 59, ShownValue(), ST_AL1 | ST_AL2 | ST_AL3);

    SetInverse(1);
    Erase(STATUS_RIGHT, 3, DSP_COLUMNS);
    SetFont(19);
    Print('r', 70, 3, ge_string_long(s));
    Print('l', 77, 3, ga_string_long(s));
    SetInverse(0);

    // Only toxic gases get the second row, and each of its values is inverted only on its own
    // ST_STEL or ST_TWA bit.
    if (ToxGas(s)) {
        ShowValueIn(s, 70, 4, 33, 43, 8, ST_STEL);
        ShowValueIn(s, 130, 4, 33, 59, 16, ST_TWA);
        PrintWithFont('r', 70, 6, 17, GetString(44));
        PrintWithFont('r', 130, 6, 17, GetString(45));
    }
}

// ---------------------------------------------------------------------------
// Battery view

static void ShowBatteryView() {
    Erase2(STATUS_RIGHT, 0, DSP_COLUMNS);
    PrintWithFont('r', 132, 0, 33, GetString(221));
    Erase5(STATUS_RIGHT, 2, DSP_COLUMNS);
    char buf[8];
    // While the battery is low or empty, a fixed text replaces the percentage.
    if (bat.low_state != BAT_NORMAL) {
        PrintWithFont('r', 132, 2, 81, ",5/");
        return;
    }
    // The capacity is rounded to the nearest 5 %: 7300 gives 7550 / 500 = 15, and 15 times 5 is
    // 75. The result is then kept within 5 to 100.
    s16 pct = (s16)(((s32)bat.capacity + 250) / 500 * 5);
    pct = Limit(pct, 5, 100);
    itoa(pct, buf);
    String_NCat(buf, "/", sizeof buf);
    PrintWithFont('r', 132, 2, 81, buf);
}

// ---------------------------------------------------------------------------
// Status column

// A loudspeaker with a cross: the horn is silenced.
static const u8 silence_symbol[13] = {0x18, 0x18, 0x3C, 0x7E, 0xFF, 0x00, 0x00,
                                      0x42, 0x24, 0x18, 0x18, 0x24, 0x42};

// The symbol is drawn at column 0, page 0 in place of the clock, and follows the invert phase.
void Show0dB() {
    SetInverse(mon.invert ? 1 : 0);
    SetXY(0, 0);
    LCDBlt(silence_symbol, sizeof silence_symbol);
    SetInverse(0);
}

static void ShowClock() {
    Erase(0, 0, STATUS_RIGHT);
    // The silenced-horn symbol comes first, then the docking error text in the off phase of the
    // blink, then the clock.
    if (i2c_int[INT_ALARM_DISPLAY] == 2) {
        Show0dB();
        return;
    }
    if (MonDockingError() && !mon.blink) {
        PrintWithFont('l', 0, 0, 17, "{DS{");
        return;
    }
    char buf[CLK_TIME_SIZE];
    Longsec2Time(GetSeconds(), buf, 1);
    // Only the first five characters are kept.
    buf[5] = 0;
    // The 12-hour clock shows its seconds by the colon.
    if (device.lel_standard == 1 && !mon.blink)
        buf[2] = ' ';
    PrintWithFont('l', 0, 0, 16, buf);
}

// Icon of pages 1 and 2, 0xFF for none.
static u8 StatusIcon() {
    // The pump alarm comes first and blinks icon 8. Pump state 5 shows icon 7. State 4, or state 3
    // with a low charge, alternates icons 9 and 10, and state 3 otherwise animates icons 3 to 6.
    // The lamp shows icon 2.
    u8 pump = MonPumpState();
    if (MonPumpAlarm())
        return mon.blink ? 8 : 0xFF;
    if (pump == 5)
        return 7;
    if (pump == 4 || (pump == 3 && MonPumpChargeLow()))
        return blk2Hz ? 10 : 9;
    // A tick count of 300 gives 300 / 144 = 2, then 2 % 4 = 2, so icon 5.
    if (pump == 3)
        return (u8)(3 + GetTimerTickCount() / 144 % 4); // 10 Hz
    if (LampIsOn())
        return 2;
    return 0xFF;
}

// The value 0xFE is never returned by StatusIcon, so the first comparison always redraws the icon.
static u8 shown_icon = 0xFE;

static void ShowIcon(u8 icon, u8 page) {
    SetXY(0, page);
    if (icon == 0xFF)
        EraseIcon16(ICON_COLUMNS);
    else
        PrintIcon16(icon);
}

static u8 charging_shown;

void ShowBattery() {
    // While charging, mode 1 alternates 10 and 8 bars on bit 1 of sec8, and mode 2 fills ms100 /
    // 24 bars, capped at 10.
    u8 n = bat.bars > 10 ? 10 : bat.bars;
    bool charging = CanCharge() && ChargeMode() != 0;
    if (charging) {
        if (ChargeMode() == 1)
            n = (sec8 & 2) ? 10 : 8;
        else
            n = (u8)(ms100 / 24 > 10 ? 10 : ms100 / 24);
        // Sound 16 plays only on the change into charging, which charging_shown tracks from call
        // to call.
        if (!charging_shown)
            SetSound(16);
    }
    charging_shown = charging ? 1 : 0;

    // An empty battery blinks by erasing both icon pages in the off phase.
    if (bat.low_state == BAT_EMPTY && !mon.blink) {
        Erase(0, 3, ICON_COLUMNS);
        Erase(0, 4, ICON_COLUMNS);
        return;
    }
    u16 mask = 0;
    // Each bar shifts the mask right and sets bit 13, so 3 bars give 0x3800. The low byte fills
    // columns 2 to 7 on page 3 and the high byte fills them on page 4.
    for (u8 i = 0; i < n; i++)
        mask = (u16)((mask >> 1) | 0x2000);
    static const u8 cap[6] = {0x04, 0x07, 0x05, 0x05, 0x07, 0x04};
    u8 top[10];
    u8 bottom[10];
    top[0] = 0xFC;
    top[1] = 0x04;
    top[8] = 0x04;
    top[9] = 0xFC;
    bottom[0] = 0xFF;
    bottom[1] = 0x80;
    bottom[8] = 0x80;
    bottom[9] = 0xFF;
    for (u8 i = 0; i < 6; i++) {
        top[2 + i] = (u8)((mask & 0xFF) | cap[i]);
        bottom[2 + i] = (u8)((mask >> 8) | 0x80);
    }
    SetXY(0, 3);
    LCDBlt(top, 10);
    SetXY(0, 4);
    LCDBlt(bottom, 10);
}

static void ShowPeakMark() {
    // With peak hold the mark alternates icons 0 and 1 on bit 6 of ms100; without it, the place is
    // erased.
    ShowIcon(peak_hold ? ((ms100 & 0x40) ? 0 : 1) : 0xFF, 5);
}

static void ShowStatusColumn() {
    ShowClock();
    shown_icon = StatusIcon();
    ShowIcon(shown_icon, 1);
    ShowBattery();
    ShowPeakMark();
}

// ---------------------------------------------------------------------------
// Soft keys

static void ShowSoftKeys() {
    // In key set 0 each later test overrides the earlier one, so docking beats the lamp and the
    // lamp beats peak.
    if (mon.key_set == 0) {
        u8 left = 28; // PEAK
        if (LampIsOn())
            left = 30; // LAMP
        if (MonDocked())
            left = 19; // DS
        SoftKeys(left, 29, 10);
        return;
    }
    u8 left = 0;
    if (MonDocked())
        left = 19;
    else if (HasLamp() || MonPumpMounted())
        left = 30;
    SoftKeys(left, 18, 31);
}

// ---------------------------------------------------------------------------
// The screen

static void ShowLayout() {
    const u8* l = mon.layout;
    // With five or more sensors only the first five layout entries are drawn, and the upper block
    // at column 52 stays empty.
    switch (mon.count) {
    case 0:
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(56));
        break;
    case 1:
        MonitorReadoutZoom(l[0]);
        break;
    case 2:
        ShowBig(l[0], 132);
        ShowBig(l[1], 77);
        break;
    case 3:
        ShowGasBlock2(l[0], 70, 0);
        ShowGasBlock2(l[1], 70, 4);
        ShowBig(l[2], 132);
        break;
    case 4:
        ShowGasBlock2(l[0], 70, 0);
        ShowGasBlock2(l[1], 132, 0);
        ShowGasBlock2(l[2], 70, 4);
        ShowGasBlock2(l[3], 132, 4);
        break;
    default:
        ShowGasBlock2(l[3], 132, 0);
        ShowGasBlock2(l[4], 132, 4);
        ShowGasBlock2(l[0], 92, 0);
        ShowGasBlock2(l[1], 92, 4);
        ShowGasBlock2(l[2], 52, 4);
        break;
    }
}

static void Phases() {
    // Below zero the blink follows bit 2 of sec8, so it is four times slower than bit 0.
    if (tmp.t[1] < 0) {
        // In the cold the display is slow: blink slowly, never invert.
        mon.blink = (u8)((sec8 >> 2) & 1);
        mon.invert = 1;
    } else {
        mon.blink = (u8)(sec8 & 1);
        mon.invert = mon.blink;
    }
    // A zoom or battery view ends only after SLOWTIMER_MONITOR has run out, and only when zoom
    // display is off or an alarm is active. It then redraws fully with a sound.
    if (mon.mode != MON_MODE_NORMAL && !SlowTimerRunning(SLOWTIMER_MONITOR)) {
        u8 zoom = MonitorZoomDisplay();
        if (zoom == 0 || mon.alarm_type != 0) {
            mon.mode = MON_MODE_NORMAL;
            FullRedraw();
            SetSound(16);
        }
    }
    // In zoom mode, zoom display setting 2 keeps the backlight on.
    if (mon.mode == MON_MODE_ZOOM && MonitorZoomDisplay() == 2)
        Backlight(BL_KEY);
}

void MonitorShowMonitor() {
    Phases();
    // A full redraw or mon_refresh redraws the body and the status column, but soft keys are drawn
    // only on a full redraw. Otherwise only a changed status icon is redrawn.
    u8 full = NeedRedraw();
    if (full || mon_refresh) {
        mon_refresh = 0;
        if (mon.mode == MON_MODE_BATTERY)
            ShowBatteryView();
        else if (mon.mode == MON_MODE_ZOOM && mon.detail == 1 && mon.count > 1)
            ShowDetail(mon.zoom_sensor);
        else if (mon.mode == MON_MODE_ZOOM)
            MonitorReadoutZoom(mon.zoom_sensor);
        else
            ShowLayout();
        ShowStatusColumn();
        if (full)
            ShowSoftKeys();
    } else if (StatusIcon() != shown_icon) {
        shown_icon = StatusIcon();
        ShowIcon(shown_icon, 1);
    }
    // The acknowledge request is cleared on every pass before the keys are handled.
    mon.ack_request = 0;
    MonitorHandleMonitorKeys();
}
