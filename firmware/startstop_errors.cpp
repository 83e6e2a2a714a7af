// The error pages of the main loop: critical errors, a reference voltage out
// of its range, parameters changed from outside and a failed service save.
#include "backlight.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "startstop.h"
#include "string_db.h"

#define KEY_HOLD_OFF_MS 4000

// The error pages keep the serial link and the battery watch going; holding
// the right key still switches off. They do not return.
static void ErrorLoop() {
    for (;;) {
        TriggerWatchdog();
        device.run_flags |= RUN_IN_BASIC_TASKS;
        HandleBasicTasks();
        device.run_flags &= (u8)~RUN_IN_BASIC_TASKS;
        GetKey();
        if (key == KEY_RIGHT && KeyTime() > KEY_HOLD_OFF_MS)
            StopDevice();
    }
}

static u8 in_error_page;

void SHScreen_CriticalError() {
    // The clock bit is recorded for the host only; the device measures on.
    if (!(device.errors & DEV_ERR_CRITICAL) || in_error_page)
        return;
    in_error_page = 1;
    sim_log("Critical error 0x%x\n", device.errors);
    ChangeDeviceState(DEVICE_CRITICAL_ERROR);
    ClrScr();
    SetFont(17);
    Head(120);
    char buf[16];
    strcpy_g(buf, GetString(121));
    utoa(device.errors, buf + String_Len(buf));
    PrintWithFont('z', DSP_CENTER, 3, 33, buf);
    ErrorLoop();
}

void SHScreen_UrefError() {
    if (in_error_page)
        return;
    in_error_page = 1;
    sim_log("Uref error %d mV\n", IntGet16(INT_UREF));
    ChangeDeviceState(DEVICE_CRITICAL_ERROR);
    ClrScr();
    SetFont(17);
    Head(120);
    PrintWithFont('z', DSP_CENTER, 2, 17, "Uref not valid:");
    char buf[16];
    utoa(IntGet16(INT_UREF), buf);
    strcat_g(buf, " mV");
    PrintWithFont('z', DSP_CENTER, 4, 33, buf);
    ErrorLoop();
}

// Sensor parameters were written from outside: take them up again as a
// restart does.
void SHScreen_Para() {
    if (in_error_page)
        return;
    in_error_page = 1;
    device.flags &= (u8)~DEV_FLAG_PARA_ERROR;
    sim_log("Parameters changed, reloading\n");
    ChangeDeviceState(DEVICE_PARA_ERROR);
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 3, 33, GetString(280));
    Para_Intern_Read();
    for (u8 s = 0; s < NSENSORS; s++)
        Para_Gastab_Read(s, &i2c_gas[s]);
    for (u8 p = 0; p < NPHYS; p++) {
        LoadPhysSensorParameters(p);
        ScanPhysSensorProperties(p);
    }
    for (u8 s = 0; s < NSENSORS; s++)
        CalcCalAndLifetime(s);
    ChangeDeviceState(DEVICE_RESTART);
    StartDevice();
    PopAllScreens();
    ChangeDeviceState(DEVICE_MEASURING);
    FullRedraw();
    in_error_page = 0;
}

// A red page with the warning sound for 5 s; the middle key ends it sooner.
static void ServiceErrorPage(u16 text, u16 reason) {
    ClrScr();
    SetFont(17);
    Head(93);
    PrintWithFont('z', DSP_CENTER, 2, 33, GetString(text));
    if (reason)
        PrintWithFont('z', DSP_CENTER, 5, 17, GetString(reason));
    SoftKeys(0, 36, 0);
    SetSound(5);
    Backlight(BL_RED);
    ActiveWait(5000, 0);
    SetSound(0);
    FullRedraw();
}

void SHScreen_ServiceSaveError() {
    ServiceErrorPage(96, 97); // "Saving", "not completed"
}

void SHScreen_ServiceRestoreError() {
    ServiceErrorPage(102, 0); // "Memory error"
}
