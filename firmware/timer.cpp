/*
 * Counts down against the 1440-per-second tick counter: TimerStart stores the end tick, and
 * TimerRunning and TimerGetValue turn the ticks left back into milliseconds, stopping the timer
 * once that end passes.
 */
#include "timer.h"

#include "hardware.h"

void TimerInit(Timer* t) {
    t->running = 0;
}
void TimerStop(Timer* t) {
    t->running = 0;
}

bool TimerStart(Timer* t, u32 ms) {
    // Spans above 0x7FFFFFFF ms are refused and leave the timer stopped.
    if ((s32)ms < 0) {
        t->running = 0;
        return false;
    }
    u32 now = GetTimerTickCount();
    // Long spans lose the sub-second part so the product stays in 32 bits.
    if (ms > 100000)
        t->end_tick = now + (ms / 1000) * 1440;
    else
        t->end_tick = now + ms * 1440 / 1000;
    t->running = 1;
    return true;
}

// Ticks left, or -1 when expired (which also stops the timer).
static s32 TicksLeft(Timer* t) {
    // The unsigned difference read as signed stays correct when the tick counter wraps.
    s32 d = (s32)(t->end_tick - GetTimerTickCount());
    if (d < 0) {
        t->running = 0;
        return -1;
    }
    return d;
}

bool TimerRunning(Timer* t) {
    if (!t->running)
        return false;
    s32 d = TicksLeft(t);
    if (d < 0)
        return false;
    if (d > 100000)
        return true;
    // Adding 720 rounds to the nearest ms, so only zero ticks left reads as stopped.
    return ((u32)d * 1000 + 720) / 1440 != 0;
}

u32 TimerGetValue(Timer* t) {
    if (!t->running)
        return 0;
    s32 d = TicksLeft(t);
    if (d < 0)
        return 0;
    if (d > 100000)
        return ((u32)d / 1440) * 1000;
    return ((u32)d * 1000 + 720) / 1440;
}

u8 GetMsDosTimer() {
    // Ticks within a two-second window scaled to 0..199; e.g. 2879 gives 199.
    return (u8)(((GetTimerTickCount() % 2880) * 25 / 8) / 45);
}
