#include "startstop.h"

#include "eep.h"
#include "main.h"
#include "sensor.h"

u8 startup_seconds;

// Built in S12. Until then only the sensor records are initialised.
void SetVar() {
    for (u8 s = 0; s < NSENSORS; s++)
        InitSensor(s);
}
// Built in S12. Until then it reads what the measurement needs from the
// start (device record, alarm sets, sensor heads and ranges), tests the
// sensors and starts the enabled ones that answered; they are all shown.
void StartDevice() {
    if (device.state == DEVICE_STARTUP) {
        Para_Intern_Read();
        for (u8 s = 0; s < NSENSORS; s++)
            Para_Gastab_Read(s, &i2c_gas[s]);
        for (u8 p = 0; p < NPHYS; p++) {
            LoadPhysSensorParameters(p);
            ScanPhysSensorProperties(p);
        }
        TestSensors();
    }
    for (u8 s = 0; s < NSENSORS; s++) {
        sensor_t* se = &sensors[s];
        if (!(i2c_int[INT_SENSOR_ENABLE] & (1u << s)))
            continue;
        se->flags |= SEN_FLAG_ENABLED;
        se->mon_flags |= SEN_MON_SHOWN;
        if ((se->flags & (SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT)) ==
            (SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT))
            ChangeSensorState(s, SENSOR_RUN);
    }
}
void ShowAlarmsActive() {}          // built in S12
void Shutdown(u8) {}                // built in S12
void StopDevice() {}                // built in S12
void Shutdown_LowBattery() {}       // built in S12
void SHScreen_Para() {}             // built in S12
void SHScreen_CriticalError() {}    // built in S12
void SHScreen_ServiceSaveError() {} // built in S12
void Screen_AutozeroStartup(u8) {}  // built in S12
bool DoAntiLazyToday() {            // built in S12
    return false;
}
