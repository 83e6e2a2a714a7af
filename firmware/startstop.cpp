#include "startstop.h"

u8 startup_seconds;

void SetVar() {}                    // built in S12
void StartDevice() {}               // built in S12
void ShowAlarmsActive() {}          // built in S12
void Shutdown(u8) {}                // built in S12
void Shutdown_LowBattery() {}       // built in S12
void SHScreen_Para() {}             // built in S12
void SHScreen_CriticalError() {}    // built in S12
void SHScreen_ServiceSaveError() {} // built in S12
void Screen_AutozeroStartup(u8) {}  // built in S12
