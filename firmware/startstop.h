// Start-up and shut-down sequences and the full-screen error pages.
#pragma once

#include "types.h"

// Seconds since power-on, counted to 255 by the time base.
extern u8 startup_seconds;

// ActiveWait flags and results.
#define AW_PROGRESS 0x01   // draw the warm-up progress bar
#define AW_LEFT 0x02       // the released left key ends the wait (2)
#define AW_RIGHT_UP 0x04   // the released right key ends the wait (3)
#define AW_RIGHT_DOWN 0x08 // the pressed right key ends the wait (3)
#define AW_TIMEOUT 0
#define AW_KEY 1 // middle key released, or the switch-off countdown ran and was cancelled
#define AW_KEY_LEFT 2
#define AW_KEY_RIGHT 3

// Sensor defect reasons (sensor_t.defect_code) the start-up pages tell apart.
#define DEFECT_PARA 1
#define DEFECT_SIGNAL 2
#define DEFECT_REMOVED 3
#define DEFECT_LIFETIME 4
#define DEFECT_WRONG_SLOT 5
#define DEFECT_UNSUPPORTED 6

// Battery thresholds of the start-up check, mV: the voltage must lie above.
#define BAT_START_ALKALINE 2199
#define BAT_START_NIMH 2349

// Start of the usable clock range: 2000-12-30 12:00.
#define CLOCK_REASONABLE 662644800UL

// Start-up state kept for the pages after the preparation.
struct startup_t {
    u8 clock_set_back; // the clock chip had lost its time
    u8 config_changed; // bit s: sensor s carries another head than last time
    u8 gastab_error;   // bit s: the alarm set of sensor s could not be read
    u8 alarms_changed; // bit s: the alarm set was derived or clipped at start-up
    u8 lifetime_flag;  // bit s: the sensor is due for replacement
    u8 cal_needed;     // bit s: a calibration is due or the last one failed
    u16 off_hours;     // hours the device was switched off
};
extern startup_t startup;
// The battery is run down once at the next switch-off ("1x" of the options).
extern u8 anti_lazy_request;

// The wait of every start-up page: measuring goes on, keys may end it.
u8 ActiveWait(u16 ms, u8 flags);
// Warning sound and red light until a key ends ActiveWait(1000, flags).
u8 Attention(u8 flags);

void SetVar();
void StartDevice();
void StartupReadDeviceData();
// True when the stored sensor configuration changed.
bool ActivateSensor(u8 s);
// Calibration and lifetime state of sensor s for the start-up pages.
void CalcCalAndLifetime(u8 s);

// Start-up pages.
void SelfTest();
void WarmUp();
void ShowProgressBar();
void StartupSensorOverview();
// The sensor map of the overview; `highlight` < 0 for none.
void ShowSensors(s8 highlight);
void StartupSensorDetails(u8 s);
void ShowDefective(u8 s);
void ShowSensorLifetimeWarning(u8 s);
void ShowAlarmsStartup(u8 s);
void ShowCalDates(u8 s);
void ShowCalDatesOnly(u8 s);
void ShowLocPidTime();
void ShowBTCalIfNeeded();
void ShowInspection();
void ShowAlarmsActive();
// The framed title of a sensor: range and gas name.
void SensorTitle(u8 s);
// True when the alarm set of sensor s is implausible.
bool CheckAlarmLevels(u8 s);

// Clock warnings.
void ClockDamagedWarning();
void ClockSetBackWarning();
void TimeUnreasonable();

// Battery.
void CheckBattery();
// The voltage of the last measurement is at or below the start threshold of the pack.
bool BatteryLowAtStart();
void BatteryType();
// True when a charger was found and the start-up goes on.
bool TestCharge();
void CheckInspection();
// The battery should be run down today (anti-lazy days).
bool DoAntiLazyToday();

// Switching off; none of the Shutdown paths returns.
// The switch-off countdown, run when the right key is held for more than 4 s.
void StopDevice();
// 0 plain, 1 with the switch-off pages, 2 off to charging.
void Shutdown(u8 mode);
void Shutdown_PowerOff();
void Shutdown_LowBattery();
void Shutdown_DoAntiLazy();

// Error pages.
void SHScreen_Para();
void SHScreen_CriticalError();
void SHScreen_UrefError();
void SHScreen_ServiceSaveError();
// The saved copies could not be read back after "NO" to the exit question.
void SHScreen_ServiceRestoreError();
// A charger is present but the battery cannot be charged: true to go on.
bool SHScreen_RemoveCharger();

// Critical bits of device.errors: the others are recorded only.
#define DEV_ERR_CRITICAL 0x36
