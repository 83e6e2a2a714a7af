// The monitor's view of the pump, the docking station and the service
// screens it opens.
#include "mon_link.h"

#include "ds.h"
#include "keyboard.h"
#include "main.h"
#include "rv4.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "srv.h"
#include "string_db.h"

// Pump link.
u8 MonPumpState() {
    return (u8)RV4_GetState();
}
bool MonPumpMounted() {
    return RV4_IsMounted();
}
bool MonPumpAlarm() {
    return RV4_HasPumpAlarm();
}
bool MonPumpChargeLow() {
    return RV4_IsChargeLow();
}
u8 MonPumpCharge() {
    return RV4_GetCharge();
}
bool MonPumpCoverClosed() {
    return RV4_IsBlindClosed();
}
void MonPumpLamp() {
    RV4_Lamp(1);
}

bool MonDocked() {
    return ConnectedToDS() != 0;
}
bool MonDockingError() {
    return GetDSError() != 0;
}
bool MonDockingNewDetect() {
    return DSNewDetect() != 0;
}
void MonOpenDockingIntro() {
    EnterDS();
}
void MonOpenDockingInfo() {
    PushScreen(GetDSError() ? Screen_DS_Error : Screen_DS_Info);
}

// The bead was switched off by gas far above its range; it comes back only
// when the user confirms fresh air.
bool MonCatalyticResetPending() {
    return pl.suspended && IsMeasuring(4);
}
void MonOpenCatalyticReset() {
    if (SHScreen_YesNo(42, GetString(259)))
        PlUnsuspend();
    StopKey();
    FullRedraw();
}

void MonOpenSuperAutoCal() {
    PushScreen(Screen_SuperAutoCal);
    ChangeDeviceState(DEVICE_AUTOCAL);
}
void MonOpenSuperService() {
    PushScreen(Screen_SuperService);
    ChangeDeviceState(DEVICE_MENU);
}
