// Docking station link: bump tests and zero/span calibrations run by a
// docking station over serial object 71, and the docking screens.
#pragma once

#include "types.h"

// Station states (ds.state).
#define DS_IDLE 0
#define DS_INTRO 1
#define DS_BT_READY 2
#define DS_CAL_READY 3
#define DS_BT_RUNNING 4
#define DS_BT_DONE 5
#define DS_ZERO_RUNNING 6
#define DS_ZERO_DONE 7
#define DS_SPAN_RUNNING 8
#define DS_SPAN_DONE 9
#define DS_CAL_DONE 10
#define DS_ABORTED 11
#define DS_UPDATE 12
#define DS_ZERO2_RUNNING 13
#define DS_ZERO2_DONE 14
#define DS_SPAN2_RUNNING 15
#define DS_SPAN2_DONE 16
#define DS_BT2_RUNNING 17
#define DS_BT2_DONE 18
#define DS_STATE_COUNT 19

// Bump test status (bumptest.status).
#define BT_NONE 0
#define BT_RUNNING 1
#define BT_FINISHED 2

// Alarm time recorded for a threshold that was not reached in time.
#define BT_TIME_FAILED 254

#define DS_TEXT_SIZE 30 // 29 characters and the terminating zero

struct ds_t {
    u8 connected;  // telegrams arrive
    u8 new_detect; // first contact, taken by DSNewDetect
    u8 phase;      // phase code reported in telegram 21
    u8 state;      // DS_*
    u8 zero_done;  // the zero of this calibration is done
    u8 span_done;  // the span of this calibration is done
    u8 calgas_received;
    u8 service_save; // a service save is pending
    u8 error;        // own error code (DSError)
    u16 fw_version;  // firmware version offered by the station, 0 = none
    u16 value2;      // telegram 12, kept only
    u8 station_error;
    char station_text[DS_TEXT_SIZE];
    u8 status2; // telegram 13, kept only
    char status2_text[DS_TEXT_SIZE];
};

// Per sensor: seconds to alarm 1..3 (0 not yet, BT_TIME_FAILED too late), the
// longest time allowed for the sensor, failure bits (bit k: alarm k + 1).
struct bump_times_t {
    u8 t[3];
    u8 max;
    u8 fail;
};

struct bumptest_t {
    u32 status; // BT_*
    u32 start;  // seconds
};

// Result codes (the sensors' cal_phase) and kind flags (0 a zero was started,
// 1 none or a span) of the last zero and span calibration.
struct zerocal_stat_t {
    u8 zero[NSENSORS];
    u8 zero_kind[NSENSORS];
    u8 span[NSENSORS];
    u8 span_kind[NSENSORS];
};

extern ds_t ds;
extern s16 ds_calgas[NSENSORS]; // test gas per sensor in reading units, -1 none
extern u8 bt_txx;               // response level in percent asked for by the station
extern bump_times_t bump_times[NSENSORS];
extern bumptest_t bumptest;
extern zerocal_stat_t zerocal_stat;
extern u8 alarm_report[2]; // bit 7: that alarm output failed
extern u8 ds_debug;

// Serial object 71: every frame first reports itself; then the write
// (receive telegram) or read (transmit telegram) is executed. Both return a
// protocol error code, 0 for success.
void DSMessageReceived();
u8 ParseDSTelegram_Rx(const u8* d, u16 n);
u8 ParseDSTelegram_Tx(const u8* q, u16 qn, u8* out, u16* len);

// State machine.
void ChangeDSState(u8 state);
void DSError(u8 code);
void HandleDS();
void HandleDSState();
void InitDS();

// The docked device state: entered from the monitor when a station is seen
// (DSNewDetect), it pushes the introduction screen. ExitDS leaves it.
void EnterDS();
void ExitDS();
u8 ConnectedToDS();
u8 GetDSError();
u8 DSNewDetect();

void EnterCal();
void EnterBumpTest();
void ClearCalgas();
s16 GetCalgas(u8 s);

// Bump test.
void StartBumpTest();
u8 MaxTxx(u8 s, s16 level);
// Response level of alarm threshold k of sensor s with the station's gas, percent.
s16 BumpLevel(u8 s, u8 k);
void CaptureTime(u8 s, u8 k);
u8 CaptureAllTimes();
void UpdateBumpStatus();
u16 BumpStatus();
u16 GetBTTime();

// Calibration.
void DSStartAirCal();
void DSStartGasCal();
void DSZeroCalO2(u8 s, s16 gas);
u16 CalStatus();
void DSAbortRunning();

// Docking screens.
void Screen_DS_Intro(u8 action);
void Screen_DS_Bumptest(u8 action);
void Screen_DS_Cal(u8 action);
void Screen_DS_Report(u8 action);
void Screen_DS_Info(u8 action);
void Screen_DS_Error(u8 action);
void Screen_DS_Update(u8 action);
void Screen_DS_Lost(u8 action);

// Docking-station debug output.
void DsDebugOn();
void DsDebugOff();
u8 GetDsDebug();
