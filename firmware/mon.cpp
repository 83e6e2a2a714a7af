/*
 * Runs the home screen as a three-state machine in mon.msg_state: monitor, message and notice.
 * Messages use one shown slot and one waiting slot. Notices are bits in mon.notice_flags that stay
 * until acknowledged and are offered in a fixed priority. The monitor state draws the readings and
 * refreshes the pump-empty and alarm-clock bits. It then starts a pending message or, with no
 * alarm and mon_timers at 0, the first pending notice. Message and notice pages record
 * MonitorAlarmRises when they appear and give way once that count moves.
 */
#include "mon.h"

#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "keyboard.h"
#include "main.h"
#include "mon_alarm.h"
#include "mon_link.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"

#include <string.h>

mon_t mon;
alarm_override_t alarm_override;
s8 mon_message_timer;
u8 mon_refresh;

// The notice shown has had its sound and its time.
static u8 notice_started;
// Alarm rises counted when the message or notice on display appeared.
static u8 page_rises;

u8 MonitorZoomDisplay() {
    // Bits 5-6 give 0..3; the value 3 is treated as 0.
    u8 z = (u8)((i2c_int[INT_DEVICE_OPTIONS] & ZOOM_DISPLAY_MASK) >> ZOOM_DISPLAY_SHIFT);
    return z > 2 ? 0 : z;
}

void MonitorInit() {
    memset(&mon, 0, sizeof mon);
    // A fresh notice then starts with its sound and timer.
    notice_started = 0;
}

bool IsMonitored(u8 sensor) {
    // Out-of-range indexes return false.
    return sensor < NSENSORS && (sensors[sensor].mon_flags & SEN_MON_SHOWN) != 0;
}

void DetermineMonitorLayout() {
    // Enabled sensors are packed in order into layout and the rest is zeroed: enabled 0, 1, 3 and
    // 4 give 0,1,3,4, which the swap below turns into 3,4,0,1.
    u8 n = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        if (sensors[s].flags & SEN_FLAG_ENABLED) {
            sensors[s].mon_flags |= SEN_MON_SHOWN;
            mon.layout[n++] = s;
        } else {
            sensors[s].mon_flags &= (u8)~SEN_MON_SHOWN;
        }
    }
    for (u8 i = n; i < NSENSORS; i++)
        mon.layout[i] = 0;
    mon.count = n;
    // Sensors 3 and 4 go to the top row when they share the screen with two others.
    if (n == 4 && mon.layout[2] == 3 && mon.layout[3] == 4) {
        u8 a = mon.layout[0];
        u8 b = mon.layout[1];
        mon.layout[0] = 3;
        mon.layout[1] = 4;
        mon.layout[2] = a;
        mon.layout[3] = b;
    }
}

bool MonitorHasAlarm() {
    return mon.alarm_type != 0;
}

u32 MonitorAlmType() {
    return mon.alarm_type;
}

bool MonitorConfidenceBlipActive() {
    return i2c_int[INT_BLIP] != 0;
}

// ---------------------------------------------------------------------------
// Messages

void MonitorPostMessage(MonMessage_t m) {
    // A free slot takes the message; otherwise it waits in next_message and overwrites any message
    // already waiting there.
    if (mon.message == MON_MSG_NONE)
        mon.message = m;
    else
        mon.next_message = m;
}

void MonitorMessageClear() {
    mon.message = MON_MSG_NONE;
    mon.next_message = MON_MSG_NONE;
    // A redraw is needed only when a message was on screen.
    if (mon.msg_state == MON_STATE_MESSAGE) {
        mon.msg_state = MON_STATE_MONITOR;
        FullRedraw();
    }
}

void MonitorMessageApplication() {
    MonitorPostMessage(MON_MSG_APPLICATION);
}
void MonitorMessageGasTooHigh() {
    MonitorPostMessage(MON_MSG_GAS_TOO_HIGH);
}
void MonitorMessagePumpOn() {
    MonitorPostMessage(MON_MSG_PUMP_ON);
}
void MonitorMessagePumpOff() {
    MonitorPostMessage(MON_MSG_PUMP_OFF);
}
void MonitorMessagePumpChoked() {
    MonitorPostMessage(MON_MSG_PUMP_CHOKED);
}
void MonitorMessagePumpLowBattery() {
    MonitorPostMessage(MON_MSG_PUMP_LOW_BATTERY);
}
void MonitorMessagePumpBatteryEmpty() {
    MonitorPostMessage(MON_MSG_PUMP_BATTERY_EMPTY);
}
void MonitorMessagePumpError() {
    MonitorPostMessage(MON_MSG_PUMP_ERROR);
}
void MonitorMessagePumpConnectionLost() {
    // Connection problems become notices that wait for acknowledgement, not timed messages.
    mon.notice_flags |= 1u << MON_NOTICE_PUMP_LOST;
}
void MonitorMessagePumpConnectionFaulty() {
    mon.notice_flags |= 1u << MON_NOTICE_PUMP_FAULTY;
}

// ---------------------------------------------------------------------------
// Alarm clock

static bool AlarmClockDue() {
    if (!(device.run_flags & RUN_ALARM_CLOCK_ONCE) && i2c_int[INT_ALARM_DAILY] == 0)
        return false;
    u16 m = (u16)(SecondsOfDay(GetSeconds()) / 60);
    u16 a = (u16)(IntGet16(INT_ALARM_MINUTE) % 1440);
    // Fifteen minutes from the set time, running on past midnight.
    u16 since = (u16)((m + 1440 - a) % 1440);
    return since < 15;
}

static void CheckAlarmClock() {
    // The notice bit is raised only until the alarm clock has been shown; once the window has
    // passed, the shown flag is cleared so a later window can show it again.
    if (AlarmClockDue()) {
        if (!(device.run_flags & RUN_ALARM_CLOCK_SHOWN))
            mon.notice_flags |= 1u << MON_NOTICE_ALARM_CLOCK;
    } else {
        device.run_flags &= (u8)~RUN_ALARM_CLOCK_SHOWN;
    }
}

static void MarkAlarmClockShown() {
    // Clearing the once flag keeps a one-off alarm from returning; the shown flag stops a repeat
    // within the window.
    device.run_flags &= (u8)~RUN_ALARM_CLOCK_ONCE;
    device.run_flags |= RUN_ALARM_CLOCK_SHOWN;
}

// ---------------------------------------------------------------------------
// The pass

// The alarm sound itself comes from the background evaluation; in clean air
// the monitor keeps the backlight and the confidence signal.
static void CleanAirSignals() {
    if ((debug[0] & 0x02) || MonDocked() || mon.alarm_type != 0)
        return;
    if (i2c_int[INT_BACKLIGHT] == 2 || i2c_int[INT_BACKLIGHT] == 3)
        Backlight(BL_GREEN);
    // Each blip reloads signal_timer with the blip setting, and the next blip waits until the
    // timer reads 0.
    if (MonitorConfidenceBlipActive() && signal_timer == 0) {
        SetSound(15);
        signal_timer = i2c_int[INT_BLIP];
    }
}

static void StartMessage() {
    switch (mon.message) {
    case MON_MSG_APPLICATION:
        SetSound(0);
        Backlight(BL_RED);
        break;
    case MON_MSG_GAS_TOO_HIGH:
    case MON_MSG_PUMP_CHOKED:
    case MON_MSG_PUMP_FAULT:
    case MON_MSG_PUMP_LOST:
    case MON_MSG_PUMP_LOW_BATTERY:
    case MON_MSG_PUMP_BATTERY_EMPTY:
    case MON_MSG_PUMP_ERROR:
        SetSound(5);
        Backlight(BL_RED);
        break;
    case MON_MSG_PUMP_ALARM_OK:
        SetSound(0);
        Backlight(BL_GREEN);
        break;
    default:
        SetSound(16);
        Backlight(BL_GREEN);
        break;
    }
    mon.msg_state = MON_STATE_MESSAGE;
    page_rises = MonitorAlarmRises();
    FullRedraw();
    // The choked-pump message gets 10 instead of 12.
    mon_timers = mon.message == MON_MSG_PUMP_CHOKED ? 10 : 12;
    // The charge line is hidden again until the pump reports its charge.
    if (mon.message == MON_MSG_PUMP_ON)
        mon.pump_charge_shown = 0;
}

// Notice priority, highest first.
static const u8 notice_order[4] = {MON_NOTICE_PUMP_FAULTY, MON_NOTICE_PUMP_LOST,
                                   MON_NOTICE_PUMP_EMPTY, MON_NOTICE_ALARM_CLOCK};

static void MonitorState() {
    CleanAirSignals();
    MonitorShowMonitor();
    // Reloaded on every pass with an alarm, so notices stay back until the timer has run down
    // after the alarm ends.
    if (mon.alarm_type != 0)
        mon_timers = 20;
    // The pump-empty bit follows the live condition; it needs no acknowledgement to clear.
    if (MonPumpState() == 4 && MonPumpCoverClosed())
        mon.notice_flags |= 1u << MON_NOTICE_PUMP_EMPTY;
    else
        mon.notice_flags &= (u8) ~(1u << MON_NOTICE_PUMP_EMPTY);
    CheckAlarmClock();

    // A message is started even while an alarm is present; notices are not.
    if (mon.message != MON_MSG_NONE) {
        StartMessage();
        return;
    }
    if (mon.alarm_type != 0 || mon_timers != 0)
        return;
    for (u8 i = 0; i < 4; i++) {
        if (mon.notice_flags & (1u << notice_order[i])) {
            mon.notice = notice_order[i];
            mon.msg_state = MON_STATE_NOTICE;
            page_rises = MonitorAlarmRises();
            notice_started = 0;
            FullRedraw();
            return;
        }
    }
    // Reached only when none of the four listed bits is set; any other bit is dropped.
    mon.notice_flags = 0;
}

static void MessageState() {
    if (mon.message == MON_MSG_PUMP_ON || mon.message == MON_MSG_PUMP_OFF) {
        // The charge line waits for the pump to report its charge.
        if (!mon.pump_charge_shown && MonPumpCharge() != 0) {
            mon.pump_charge_shown = 1;
            Redraw();
        }
    }
    if (NeedRedraw())
        MonitorShowMessage(mon.message);
    // A rising gas alarm takes the display at once.
    bool end = mon_timers == 0 || MonitorAlarmRises() != page_rises;
    // The alarm-clock message can also be ended by releasing the middle key.
    if (mon.message == MON_MSG_ALARM_CLOCK && key == KEY_MIDDLE_UP) {
        MarkAlarmClockShown();
        end = true;
    }
    if (!end)
        return;
    // The waiting message moves up and is started by the next monitor pass.
    mon.message = mon.next_message;
    mon.next_message = MON_MSG_NONE;
    mon.msg_state = MON_STATE_MONITOR;
    FullRedraw();
}

// Indexed by notice bit number; bits 1 and 2 map to 0.
static const u8 notice_message[6] = {
    MON_MSG_PUMP_LOST, 0, 0, MON_MSG_PUMP_BATTERY_EMPTY, MON_MSG_PUMP_FAULTY, MON_MSG_ALARM_CLOCK};

static void NoticeState() {
    Backlight(BL_RED);
    if (!notice_started) {
        notice_started = 1;
        SetSound(5);
        mon_timers = 40;
    }
    // Keeps the table index in range.
    u8 bit = mon.notice < 6 ? mon.notice : MON_NOTICE_ALARM_CLOCK;
    if (NeedRedraw())
        MonitorShowMessage(notice_message[bit]);

    bool acknowledged = false;
    switch (bit) {
    case MON_NOTICE_PUMP_FAULTY:
        // The faulty-pump notice clears when the pump state returns to 0, and the pump-empty
        // notice when the cover is opened.
        acknowledged = MonPumpState() == 0;
        break;
    case MON_NOTICE_PUMP_EMPTY:
        acknowledged = !MonPumpCoverClosed();
        break;
    case MON_NOTICE_ALARM_CLOCK:
        if (key == KEY_MIDDLE_UP) {
            MarkAlarmClockShown();
            acknowledged = true;
        }
        break;
    default:
        acknowledged = key == KEY_MIDDLE_UP;
        break;
    }
    if (acknowledged) {
        // With an alarm standing, the page gives way but the bit stays, so the notice comes back
        // later.
        if (mon.alarm_type == 0)
            mon.notice_flags &= (u8) ~(1u << bit);
    } else if (MonitorAlarmRises() == page_rises && !(mon.alarm_type != 0 && mon_timers == 0)) {
        return;
    }
    // Acknowledged, a rising gas alarm, or another alarm that has waited long
    // enough: back to the readings.
    mon.msg_state = MON_STATE_MONITOR;
    notice_started = 0;
    FullRedraw();
}

void Monitor() {
    switch (mon.msg_state) {
    case MON_STATE_MESSAGE:
        MessageState();
        break;
    case MON_STATE_NOTICE:
        NoticeState();
        break;
    default:
        // Any other value falls back to the monitor state.
        mon.msg_state = MON_STATE_MONITOR;
        MonitorState();
        break;
    }
}

void Screen_Monitor(u8) {
    Monitor();
}
