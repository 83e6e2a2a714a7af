// The full-screen messages and notices of the monitor.
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "main.h"
#include "mon.h"
#include "mon_link.h"
#include "screen.h"
#include "string_db.h"

// All message text is drawn in font 33 and centred, so callers choose only the page.
static void Line(u8 page, const char* text) {
    PrintWithFont('z', DSP_CENTER, page, 33, text);
}

// A text followed by " !", centred as one.
static void LineWithMark(u8 page, u16 id) {
    // The copy and the append are both limited by the 40-byte buffer size, so a long text and its
    // mark share those 40 bytes.
    char buf[40];
    String_NCopy(buf, GetString(id), sizeof buf);
    String_NCat(buf, " !", sizeof buf);
    Line(page, buf);
}

static void ChargeLine() {
    // Without mon.pump_charge_shown the pump on and off messages show only their headline.
    if (!mon.pump_charge_shown)
        return;
    char buf[24];
    char num[8];
    String_NCopy(buf, GetString(66), sizeof buf);
    // The charge number goes after string 66 and is followed by a percent sign, so a charge of 80
    // ends the line with 80%.
    String_NCat(buf, utoa(MonPumpCharge(), num), sizeof buf);
    String_NCat(buf, "%", sizeof buf);
    Line(4, buf);
}

static void AlarmClockTime() {
    char buf[CLK_TIME_SIZE];
    // The stored minute is taken modulo 1440 so it falls within one day, then made into seconds:
    // 1530 gives 90 minutes, which is 5400 s before formatting.
    u32 t = (u32)(IntGet16(INT_ALARM_MINUTE) % 1440) * 60;
    Longsec2Time(t, buf, 2);
    if (device.lel_standard != 1)
        buf[5] = 0; // "hh:mm"
    Line(4, buf);
}

// Ids that are not listed draw nothing; the pump fault and error ids share one text, and only the
// lost-pump and alarm-clock screens also set soft keys.
void MonitorShowMessage(u32 m) {
    switch (m) {
    case MON_MSG_APPLICATION:
        Line(1, GetString(51));
        Line(4, GetString(49));
        break;
    case MON_MSG_GAS_TOO_HIGH:
        Line(1, GetString(61));
        break;
    case MON_MSG_PUMP_ON:
        Line(1, GetString(62));
        ChargeLine();
        break;
    case MON_MSG_PUMP_OFF:
        Line(1, GetString(63));
        ChargeLine();
        break;
    case MON_MSG_PUMP_CHOKED:
        Line(1, GetString(71));
        LineWithMark(4, 77);
        break;
    case MON_MSG_PUMP_FAULT:
    case MON_MSG_PUMP_ERROR:
        Line(1, GetString(71));
        Line(4, GetString(79));
        break;
    case MON_MSG_PUMP_LOST:
        Line(1, GetString(71));
        Line(3, GetString(84));
        SoftKeys(0, 29, 0);
        break;
    case MON_MSG_PUMP_FAULTY:
        Line(1, GetString(71));
        LineWithMark(3, 85);
        PrintWithFont('z', DSP_CENTER, 7, 17, GetString(86));
        break;
    case MON_MSG_PUMP_LOW_BATTERY:
        Line(1, GetString(71));
        LineWithMark(4, 81);
        break;
    case MON_MSG_PUMP_BATTERY_EMPTY:
        Line(1, GetString(71));
        LineWithMark(4, 82);
        PrintWithFont('z', DSP_CENTER, 7, 17, GetString(83));
        break;
    case MON_MSG_PUMP_ALARM_OK:
        Line(1, GetString(71));
        Line(3, "Alarm OK!");
        break;
    case MON_MSG_ALARM_CLOCK:
        Line(2, GetString(129));
        AlarmClockTime();
        SoftKeys(0, 29, 0);
        break;
    default:
        break;
    }
}
