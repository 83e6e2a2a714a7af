/*
 * Byte countdown timers where zero means stopped. Ids outside the table are ignored by every
 * accessor. SlowTimerCountAll takes the number of 1 Hz and 4 Hz ticks that have passed, so a loop
 * that fell behind catches up in one call.
 */
#include "slow_timer.h"

u8 slow_timers[SLOWTIMER_COUNT];

void SlowTimerStart(SlowTimerId id, u8 count) {
    if (id < SLOWTIMER_COUNT)
        slow_timers[id] = count;
}

void SlowTimerStop(SlowTimerId id) {
    if (id < SLOWTIMER_COUNT)
        slow_timers[id] = 0;
}

bool SlowTimerRunning(SlowTimerId id) {
    return id < SLOWTIMER_COUNT && slow_timers[id] != 0;
}

static void CountDown(u8 first, u8 last, u8 n) {
    for (u8 i = first; i <= last; i++) {
        if (slow_timers[i] == 0)
            continue;
        // The count saturates at zero instead of wrapping, so 3 with n = 5 becomes 0.
        slow_timers[i] = slow_timers[i] > n ? (u8)(slow_timers[i] - n) : 0;
    }
}

void SlowTimerCountAll(u8 n1Hz, u8 n4Hz) {
    CountDown(SLOWTIMER_LAMP, SLOWTIMER_LOW_POWER, n1Hz);
    CountDown(SLOWTIMER_CHARGE, SLOWTIMER_PUMP_SUPERVISION, n4Hz);
}
