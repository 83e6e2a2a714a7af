#include "startstop.h"

#include "eep.h"

u8 startup_seconds;

void SetVar() {} // built in S12
// Built in S12. Until then it reads what the measurement needs from the
// start: the device record (reference voltage) and the sensor heads
// (the catalytic board's thermistor).
void StartDevice() {
    Para_Intern_Read();
    for (u8 p = 0; p < NPHYS; p++)
        Para_Mk_to_RAM(p);
}
void ShowAlarmsActive() {}          // built in S12
void Shutdown(u8) {}                // built in S12
void Shutdown_LowBattery() {}       // built in S12
void SHScreen_Para() {}             // built in S12
void SHScreen_CriticalError() {}    // built in S12
void SHScreen_ServiceSaveError() {} // built in S12
void Screen_AutozeroStartup(u8) {}  // built in S12
bool DoAntiLazyToday() {            // built in S12
    return false;
}
