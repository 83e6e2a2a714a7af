// One-byte timers counted by the main loop at 1 Hz (ids 0-8) or 4 Hz (ids 10-15).
#pragma once

#include "types.h"

// SlowTimerCountAll counts ids 0 to 8 with the 1 Hz ticks and ids 10 to 15 with the 4 Hz ticks. Id
// 9 lies in neither range, so a value started there never counts down.
enum SlowTimerId {
    SLOWTIMER_LAMP = 0,
    SLOWTIMER_MONITOR = 1,
    SLOWTIMER_SPARE = 2,
    SLOWTIMER_SCREEN = 3,
    SLOWTIMER_PUMP_A = 4,
    SLOWTIMER_PUMP_B = 5,
    SLOWTIMER_PUMP_LAMP = 6,
    SLOWTIMER_DS_MESSAGE = 7,
    SLOWTIMER_LOW_POWER = 8,
    SLOWTIMER_UNUSED = 9,
    SLOWTIMER_CHARGE = 10,
    SLOWTIMER_PUMP_C = 11,
    SLOWTIMER_PUMP_D = 12,
    SLOWTIMER_PUMP_E = 13,
    SLOWTIMER_PUMP_HEARTBEAT = 14,
    SLOWTIMER_PUMP_SUPERVISION = 15,
    SLOWTIMER_COUNT = 16,
};

extern u8 slow_timers[SLOWTIMER_COUNT];

void SlowTimerStart(SlowTimerId id, u8 count);
void SlowTimerStop(SlowTimerId id);
bool SlowTimerRunning(SlowTimerId id);
void SlowTimerCountAll(u8 n1Hz, u8 n4Hz);
