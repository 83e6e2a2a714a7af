// Gas monitor screen: the home screen at the bottom of the screen stack. It
// shows the gas alarms, draws the readings, shows short messages and notices
// and handles the keys of the home screen.
#pragma once

#include "types.h"

// Messages shown full-screen for a few seconds (font 33, centred).
typedef u32 MonMessage_t;
#define MON_MSG_NONE 0
#define MON_MSG_APPLICATION 1
#define MON_MSG_GAS_TOO_HIGH 2
#define MON_MSG_PUMP_ON 3
#define MON_MSG_PUMP_OFF 4
#define MON_MSG_PUMP_CHOKED 5
#define MON_MSG_PUMP_FAULT 6
#define MON_MSG_PUMP_LOST 7
#define MON_MSG_PUMP_FAULTY 8
#define MON_MSG_PUMP_LOW_BATTERY 9
#define MON_MSG_PUMP_BATTERY_EMPTY 10
#define MON_MSG_PUMP_ERROR 11
#define MON_MSG_PUMP_ALARM_OK 12
#define MON_MSG_ALARM_CLOCK 13

// Notice bits: pending notices that stay until acknowledged.
#define MON_NOTICE_PUMP_LOST 0
#define MON_NOTICE_PUMP_EMPTY 3
#define MON_NOTICE_PUMP_FAULTY 4
#define MON_NOTICE_ALARM_CLOCK 5

// mon.msg_state
#define MON_STATE_MONITOR 0
#define MON_STATE_MESSAGE 1
#define MON_STATE_NOTICE 3

// mon.mode
#define MON_MODE_NORMAL 0
#define MON_MODE_ZOOM 1
#define MON_MODE_BATTERY 2

struct mon_t {
    u8 mode;        // MON_MODE_*
    u8 zoom_sensor; // sensor shown in the zoom mode
    u8 detail;      // zoom mode: 1 the detail table, else the large readout
    u8 blink;       // blinking parts are drawn while 1
    u8 invert;      // alarm values are drawn inverted while 1
    u8 key_set;     // 0 normal soft keys, 1 the alternative set
    u8 count;       // monitored sensors
    u8 layout[NSENSORS];
    MonMessage_t message;
    MonMessage_t next_message;
    u8 notice_flags; // MON_NOTICE_* bits
    u8 notice;       // bit number of the notice shown
    u32 alarm_type;  // 0 none .. 7 sensor fault
    u8 ack_request;  // middle key: release the latched alarms
    u8 msg_state;    // MON_STATE_*
    u8 pump_charge_shown;
};
extern mon_t mon;

// Replaces the alarm type while `active` is non-zero (choice 0..4); nothing
// in the firmware writes it.
struct alarm_override_t {
    u8 active;
    u8 choice;
};
extern alarm_override_t alarm_override;

extern s8 mon_message_timer; // seconds; counted down while positive
extern u8 mon_refresh;       // gas display refresh request, 2 Hz

// Zoom display setting: 0 "10s", 1 "Fix", 2 "Fix+" (bits 5-6 of the device
// option byte).
#define ZOOM_DISPLAY_SHIFT 5
#define ZOOM_DISPLAY_MASK 0x60
u8 MonitorZoomDisplay();

void MonitorInit();
void DetermineMonitorLayout();
bool IsMonitored(u8 sensor);
// The home screen at the bottom of the screen stack.
void Screen_Monitor(u8 action);
// One pass of the monitor: messages, notices, drawing, keys. The alarm type
// and sound come from the background evaluation (mon_alarm.h).
void Monitor();
void MonitorShowMonitor();
void MonitorHandleMonitorKeys();

bool MonitorHasAlarm();
u32 MonitorAlmType();
bool MonitorConfidenceBlipActive();

// Messages; a message waits while another is shown, a third replaces the
// one waiting.
void MonitorMessageClear();
void MonitorMessageApplication();
void MonitorMessageGasTooHigh();
void MonitorMessagePumpOn();
void MonitorMessagePumpOff();
void MonitorMessagePumpChoked();
void MonitorMessagePumpLowBattery();
void MonitorMessagePumpBatteryEmpty();
void MonitorMessagePumpError();
void MonitorMessagePumpConnectionLost();
void MonitorMessagePumpConnectionFaulty();
void MonitorPostMessage(MonMessage_t m);

// Drawing parts, also used by other screens.
void ShowGasBlock2(u8 s, u8 right, u8 page);
void ShowTypeOrUnit(u8 s, u8 right, u8 page);
void ShowValue2(u8 s, u8 right, u8 page);
void ShowValue4(u8 s, u8 right, u8 page);
void ShowGasValueError2(u8 s, u8 right, u8 page);
void MonitorReadoutZoom(u8 s);
void ShowBattery();
void Show0dB();
