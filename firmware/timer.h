// Millisecond timers counted in time base ticks (1440 per second).
#pragma once

#include "types.h"

struct Timer {
    u8 running;
    u32 end_tick;
};

void TimerInit(Timer* t);
void TimerStop(Timer* t);
bool TimerStart(Timer* t, u32 ms);
bool TimerRunning(Timer* t);
u32 TimerGetValue(Timer* t);
u8 GetMsDosTimer();
