// Time base interrupt, register set-up and the waiting points.
#pragma once

#include "types.h"

extern volatile u32 timer_ticks;
// Stops at 255 instead of wrapping; reset it to 0 before timing a wait with it.
extern volatile u8 ticks;
extern volatile u8 ms100;
extern volatile u32 sec;
extern volatile u32 opsec;
extern volatile u8 sec8;
extern volatile u8 blk2Hz;
// The time base sets flag1Hz once and flag2Hz twice a second and never clears them.
extern volatile u8 flag1Hz;
extern volatile u8 flag2Hz;
extern volatile u8 sensor_timing;
extern volatile u8 calc_stel_twa_timimg;
extern volatile u8 backlight_timer;
extern volatile u8 signal_timer;
extern volatile u8 timeout_ctr;
extern volatile u8 mon_timers;
extern volatile u8 aux_4Hz_timer;
extern volatile u8 slow_timer_1Hz;
extern volatile u8 slow_timer_4Hz;

// Module statics, exposed read-only for inspection and tests.
u8 HardwareC100Hz();
u8 HardwareCtimebase();
u8 HardwarePhase4Hz();
u8 HardwareColorCounter();

// The 100 Hz and 4 Hz work is counted down from these calls.
void Timebase_Interrupt();
void InitIO();
void InitInts();

u32 GetTimerTickCount();
u32 GetSeconds();
void SetSeconds(u32 s);
u32 GetOperatingSeconds();
// Both counts are read and cleared together.
void GetAndResetSlowtimerCounts(u8* n1Hz, u8* n4Hz);

void Delay(u16 ms);
void TriggerWatchdog();
void SetTicker(u8 rate);
u8 TAS8(u8* byte, u8 bit);
void ResetDevice();
