// The menu tree, the service screens and the saving of a service visit.
#pragma once

#include "types.h"

struct srv_t {
    u8 service_active;
    u8 super_request; // 1 super-AutoCal, 2 super-service menu
    u8 saved_sensor_mask;
};
extern srv_t srv;

// Device option bits (byte INT_DEVICE_OPTIONS of the internal data).
#define DEVOPT_ANTI_LAZY 0x01    // anti-lazy on the weekdays of INT_ANTI_LAZY
#define DEVOPT_AUTO_SAVE 0x02    // leaving the service menu saves without asking
#define DEVOPT_NON_LATCHING 0x10 // alarms 2 and 3 do not latch
#define DEVOPT_AUTOZERO 0x80     // offer AutoCal-Air at start-up
// Option byte INT_OPTIONS: the vibrator runs with the alarm sounds.
#define INT_OPT_VIBRATOR 0x80

// The zoom display setting lives with the monitor (ZOOM_DISPLAY_MASK, mon.h).

// Horn level (INT_ALARM_DISPLAY): 0 "103dB(A)", 1 "90dB(A)", 2 "0dB(A)" (stealth).
#define HORN_LEVELS 3

// Writes what the visit changed (srv_changes): 0, or non-zero when a write failed.
u8 ServiceSave();
// Any change of the visit not yet saved.
bool ServiceChanged();

// The main menu and the screens its entries open.
void Screen_Main(u8 action);
extern u8 locident_user; // Screen_LocIdent: 0 selects the location, 1 the user
void Screen_LocIdent(u8 action);
void Screen_Logger(u8 action);
void Screen_LoggerInactive(u8 action);
void Screen_AlarmClock(u8 action);
void Screen_ClockDamaged(u8 action);
void Screen_Service(u8 action);
void Screen_SuperService(u8 action);
void Screen_AutoCal(u8 action);
void Screen_SuperAutoCal(u8 action);
void Screen_Options(u8 action);
void Screen_Rv4(u8 action);

// Service menu branches.
void Screen_System(u8 action);
void Screen_SystemOptions(u8 action);
void Screen_Sensors(u8 action);
void Screen_Sysinfo(u8 action);
void Screen_AntiLazyDays(u8 action);

// AutoCal: the run, its report and the pages around it.
void Screen_AutocalNosens(u8 action);
void Screen_AutocalCountdown(u8 action);
void Screen_RunAutocal(u8 action);
void Screen_AutocalReport(u8 action);
void Screen_AutozeroStartup(u8 action);
// Starts the calibration of sensor s for AutoCal: 'A' fresh air, 'G' test gas.
void SetCalMode(u8 s, char mode);
// A failed zero ('z') or span: "!DANGER!" with the reason of cal_fail.
void SHScreen_CalDanger(u8 s, char kind);

// Sensor menu steps on the sensor chosen there (srv_sensor).
extern u8 srv_sensor;
void NullgasStellen(s16* x, s8 direction);
void CalgasStellen(s8 direction);
// Alarm level line 1..5 (1-3 alarm levels, 4 STEL, 5 TWA).
void AlarmStellen(u8 level, s8 direction);
// The next alarm line after `line` for the chosen sensor.
u8 NextAlarmLine(u8 line);
void Screen_Alarm(u8 action);
extern u8 zerospan_kind; // SENSOR_ZERO or SENSOR_CAL for Screen_ZeroSpanAdjust
void Screen_ZeroSpanAdjust(u8 action);

// Alarm clock working state, visible for tests.
struct alarm_clock_t {
    s16 minute; // 0..1439
    u8 mode;    // 0 "OFF", 1 "1x", 2 "daily"
    u8 modified;
    u8 cursor; // 1 hh, 2 mm, 3 wake-up, 255 editing hours, 254 editing minutes
};
extern alarm_clock_t alarm_clock;

// Helpers shared by the screens of this module.
// Marks the internal data as changed by the visit (saved on leaving).
void SrvMarkIntern();
// Writes the internal data now; the save-error page on failure. 0 = written.
u8 SrvWriteIntern();
// A modal question with "NO" (left) and "YES" (right): true for YES.
bool SHScreen_YesNo(u16 title, const char* text);
// A modal page of text with one "EXIT" key, or 5 s without a key.
void SHScreen_Note(u16 title, const char* text);
// A value between soft keys: "_@@_" (left, down), `middle`, "_^^_" (right, up).
void SoftKeysUpDown(u8 middle);
// The step the key asks of such a value: -1 (left), +1 (right), 0; a held
// key repeats.
s8 SrvUpDownStep();
// "-", a reading with its decimals and unit, of sensor s.
char* SrvValueText(u8 s, s16 v, char* buf);
// A sensor screen's title: the gas name and a text such as "-MENU" ("CO-MENU"),
// or the word first where the language wants it ("MENU-CO").
const char* SrvSensorHead(u8 s, u16 suffix);
