// Start-up and shut-down sequences and the full-screen error pages.
#pragma once

#include "types.h"

extern u8 startup_seconds;

void SetVar();
void StartDevice();
void ShowAlarmsActive();
void Shutdown(u8 reason);
// The switch-off countdown, run when the right key is held for more than 4 s.
void StopDevice();
void Shutdown_LowBattery();
void SHScreen_Para();
void SHScreen_CriticalError();
void SHScreen_ServiceSaveError();
void Screen_AutozeroStartup(u8 action);
// The battery should be run down today (anti-lazy days).
bool DoAntiLazyToday();
