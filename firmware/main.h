// Entry point, main loop and device state machine.
#pragma once

#include "types.h"

enum DeviceState_t : s32 {
    DEVICE_OFF = 0,
    DEVICE_STARTUP = 1,
    DEVICE_AUTOZERO = 2,
    DEVICE_RESTART = 3,
    DEVICE_PARA_ERROR = 4,
    DEVICE_AUTOCAL = 5,
    DEVICE_MEASURING = 6,
    DEVICE_MENU = 7,
    DEVICE_CRITICAL_ERROR = 8,
    DEVICE_DOCKED = 9,
    DEVICE_CHARGING = 10,
};

// device.flags
#define DEV_FLAG_INSPECTION 0x01
#define DEV_FLAG_RESTART 0x02
#define DEV_FLAG_PARA_ERROR 0x04

// device.errors
#define DEV_ERR_RAM 0x02
#define DEV_ERR_INTERN 0x04
#define DEV_ERR_CLOCK 0x08 // clock chip lost or unreadable; a successful clock write clears it
#define DEV_ERR_BATTERY_HW 0x10
#define DEV_ERR_SANITY 0x20

// device.run_flags
#define RUN_IN_BASIC_TASKS 0x01
#define RUN_NO_RTC_SYNC 0x02
#define RUN_SWITCH_OFF 0x04
#define RUN_ANTI_LAZY 0x08
#define RUN_ALARM_CLOCK_ONCE 0x10
#define RUN_ALARM_CLOCK_SHOWN 0x20
#define RUN_HOST_POLL 0x40

struct device_t {
    s32 state;
    u8 flags;
    u8 errors;
    u32 sen_operating_minutes;
    u32 operating_minutes;
    u8 lel_standard;
    u8 run_flags;
    u8 pump_protocol_off; // variant-5 frames are not recognised (serial object 35)
};

extern device_t device;
// Debug option bytes; the serial link carries the first two.
extern u8 debug[8];
extern u8 peak_hold;

void devicemain();
void ChangeDeviceState(DeviceState_t new_state);
void HandleConcurrentProcs();
void HandleBasicTasks();
void Main_NotifyServiceSaveError();
void PeakOff();

// Module state, visible for inspection.
extern u8 service_save_error;
extern u8 charge_time_tracked;
