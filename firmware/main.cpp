/*
 * Starts the instrument, runs its endless main loop and holds the device state machine. devicemain
 * sets up I/O and the display and runs StartDevice. It then enters autozero or measuring and
 * loops, with HandleConcurrentProcs doing the background work and HandleScreen running the top
 * screen. ChangeDeviceState runs the exit actions of docking and the entry actions of the new
 * state before it writes device.state, so entry code still sees the old state. OncePerMinute and
 * DisplayEMV compare 8-bit differences of sec8, so they keep working when the counter wraps.
 */
#include "main.h"

#include "adc.h"
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "ds.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "mon.h"
#include "mon_alarm.h"
#include "msr.h"
#include "ramrom.h"
#include "rv4.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "slow_timer.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "com.h"

device_t device;
u8 debug[8];
u8 peak_hold;
u8 service_save_error;
// Set once ChargerSupervision has started the charge timer; if the charger is still seen after
// that run ends, the device shuts down.
u8 charge_time_tracked;
// sec8 at the last display re-initialisation.
static u8 sec_lcdrst;
// sec8 at the start of the current minute, moved on by exactly 60 per minute.
static u8 oldsec;

// The main loop polls the flag, clears it and shows the service-save error screen.
void Main_NotifyServiceSaveError() {
    service_save_error = 1;
}

void PeakOff() {
    peak_hold = 0;
}

static void EnterMeasuring(s32 from) {
    // The alarms ran in the menu: what latched there waits for the middle key.
    bool alarms_ran = from == DEVICE_MENU;
    ServiceRestore();
    // A restart re-enters measuring without sound 0x84.
    SetSound((device.flags & DEV_FLAG_RESTART) ? 0 : 0x84);
    MonitorMessageClear();
    // Events and logger are reset for 'S' only when service mode was active.
    if (srv.service_active == 1) {
        SetModeEvents('S');
        LoggerInit('S');
    }
    srv.service_active = 0;
    srv.super_request = 0;
    for (u8 i = 0; i < NSENSORS; i++) {
        gas.tb_count[i] = 0;
        if (!alarms_ran)
            gas.status[i] = 0;
        if (IsMonitored(i) && sensors[i].state == 2) {
            // Latched alarms are re-armed at once.
            CalculateReadout(i);
            // The second argument is the acknowledge flag: coming from the menu it is 0, so what
            // latched there stays until the middle key.
            GAS_ALM_Check(i, alarms_ran ? 0 : 1);
        }
    }
}

// The alarms keep running in the menus; docked, the station judges them.
static void EnterMenu(bool docked) {
    // Docked, gas is applied on purpose, so the statuses are cleared.
    if (docked)
        for (u8 i = 0; i < NSENSORS; i++)
            gas.status[i] = 0;
    SetSound(0);
    SetDisplayDirection(1);
    Backlight(1);
    srv.service_active = 1;
    peak_hold = 0;
    // Keeps the sensor enable byte as it was when the menu opened.
    srv.saved_sensor_mask = i2c_int[INT_SENSOR_ENABLE];
}

void ChangeDeviceState(DeviceState_t new_state) {
    // A repeated request is ignored, so entry actions run once per change.
    if (new_state == device.state)
        return;

    if (device.state == DEVICE_DOCKED) {
        ChangeDSState(0);
        // A failed save is only flagged here; the main loop shows the error.
        if (ServiceSave() != 0)
            service_save_error = 1;
        RV4_OutOfDs();
    }

    switch (new_state) {
    case DEVICE_MEASURING:
        EnterMeasuring(device.state);
        break;
    case DEVICE_RESTART:
        SetSound(0);
        if (srv.service_active == 1) {
            SetModeEvents('S');
            LoggerInit('S');
        }
        srv.service_active = 0;
        peak_hold = 0;
        break;
    case DEVICE_MENU:
        EnterMenu(false);
        break;
    case DEVICE_DOCKED:
        EnterMenu(true);
        RV4_InDs();
        break;
    case DEVICE_AUTOCAL:
        SetSound(0x90);
        peak_hold = 0;
        break;
    // Every sensor is set to state 0 with flag bit 0x01 cleared, and para_lt_loaded is reset.
    case DEVICE_PARA_ERROR:
        Backlight(1);
        SetSound(0);
        for (u8 i = 0; i < NSENSORS; i++) {
            ChangeSensorState(i, 0);
            sensors[i].flags &= (u8)~0x01;
        }
        para_lt_loaded = 0;
        break;
    case DEVICE_CRITICAL_ERROR:
        Backlight(3);
        SetSound(0x86);
        for (u8 i = 0; i < NSENSORS; i++)
            ChangeSensorState(i, 0);
        break;
    default:
        break;
    }

    // Written last: EnterMeasuring receives the previous state as its argument.
    device.state = new_state;
    sim_log("New device state: %d\n", (int)new_state);
}

static void OncePerMinute() {
    // Modular difference: with oldsec 250 and sec8 54 the difference is 60, so the minute runs and
    // oldsec becomes 54.
    if ((u8)(sec8 - oldsec) <= 59)
        return;
    // Advance by a whole minute so a late pass loses no minute.
    oldsec = (u8)(oldsec + 60);

    // A time set in the service menu and not yet saved is not overwritten.
    if (!(device.run_flags & RUN_NO_RTC_SYNC) && !(srv_changes[SRV_CHG_DEVICE] & SRV_CHG_TIME)) {
        u32 t;
        sim_log("Synchronizing clock\n");
        u8 r = ClockRead(&t);
        // 0 means the read worked; results other than 0 and 2 leave the clock alone.
        if (r == 0) {
            SetSeconds(t);
        } else if (r == 2) {
            // The chip lost its time and started again from 2000: it gets
            // ours back, or the next minute would take the device to 2000.
            ClockWrite(GetSeconds());
            device.errors |= DEV_ERR_CLOCK;
        }
    }
    if (pl.lp_minutes)
        pl.lp_minutes--;
    // BAT_MINUTES_STOPPED marks a stopped countdown, which is not decremented.
    if (bat.empty_minutes != BAT_MINUTES_STOPPED)
        bat.empty_minutes--;
    CheckRAM();
    device.sen_operating_minutes++;
    device.operating_minutes++;
    sim_log("sen_operating_minutes = %d\n", (int)device.sen_operating_minutes);
    sim_log("operating_minutes = %d\n", (int)device.operating_minutes);
}

// Periodic re-initialisation of the display against interference.
static void DisplayEMV() {
    // Runs once more than 9 seconds have passed, about every 10 s.
    if ((u8)(sec8 - sec_lcdrst) <= 9)
        return;
    sec_lcdrst = sec8;
    // The first argument is 1 when any status bit under mask 0xB0 is set; the saved contrast is
    // reapplied.
    LCDInit((LCDStatus() & 0xB0) ? 1 : 0, i2c_int[INT_CONTRAST]);
    SetDisplayDirection(GetDisplayDirection());
    FullRedraw();
    sim_log("################### EMV\n");
}

void HandleBasicTasks() {
    u8 n1Hz, n4Hz;
    // The ticks collected since the last pass are handed over together, so a slow pass loses none.
    GetAndResetSlowtimerCounts(&n1Hz, &n4Hz);
    SlowTimerCountAll(n1Hz, n4Hz);
    Backlight_Task();
    Lamp_Task();
    RV4_Lamp_Task();
    OncePerMinute();
    Messung();
    UART_Com();
}

// The checks run in priority order: charging state, host poll with periphery 3, no charge voltage,
// host poll, then the charge timer.
static void ChargerSupervision() {
    if (!CanCharge())
        device.run_flags &= (u8)~RUN_HOST_POLL;
    u16 sum = GetVChannelSum(0);
    if (device.state == DEVICE_CHARGING) {
        SlowTimerStop(SLOWTIMER_CHARGE);
        charge_time_tracked = 0;
    } else if (periphery[0] == 3 && (device.run_flags & RUN_HOST_POLL)) {
        Shutdown(2);
    } else if (ChargeMode() == 0 || sum / 8 < 20 || sum / 8 > 124) {
        SlowTimerStop(SLOWTIMER_CHARGE);
        charge_time_tracked = 0;
    } else if (device.run_flags & RUN_HOST_POLL) {
        Shutdown(2);
    } else if (!SlowTimerRunning(SLOWTIMER_CHARGE)) {
        // A charger still present after the 4 s switches the instrument off.
        if (charge_time_tracked)
            Shutdown(2);
        SlowTimerStart(SLOWTIMER_CHARGE, 16);
        charge_time_tracked = 1;
    }
    device.run_flags &= (u8)~RUN_HOST_POLL;
}

void HandleConcurrentProcs() {
    TriggerWatchdog();
    // The flag is set only around the basic tasks and the sensor handling, so called code can tell
    // it runs from there.
    device.run_flags |= RUN_IN_BASIC_TASKS;
    HandleBasicTasks();
    HandleSensors();
    device.run_flags &= (u8)~RUN_IN_BASIC_TASKS;
    MonitorAlarmTask();
    DisplayEMV();
    // The logger runs only while measuring.
    if (device.state == DEVICE_MEASURING)
        Logger_Task();
    HandleDS();
    RV4_Task();
    if (device.flags & DEV_FLAG_PARA_ERROR)
        SHScreen_Para();
    if (device.run_flags & RUN_SWITCH_OFF)
        Shutdown_LowBattery();
    if (device.errors != 0)
        SHScreen_CriticalError();
    ChargerSupervision();
}

void devicemain() {
    InitIO();
    InitInts();

    // Hold the power on.
    PORTD.Bit6 = 1;
    DDRD.Bit6 = 1;

    // A default contrast until the settings are loaded.
    i2c_int[INT_CONTRAST] = 8;
    LCDInit(1, 8);
    ClrScr();
    SetDisplayDirection(1);
    ShowLogo();
    Backlight(1);
    screenshot("Splash");
    SetFont(17);
    Print('r', 132, 0, "V3.44");
    Print('r', 132, 1, LanguageCodes());

    SetSound(1);
    CheckROMComplete();

    SetVar();
    ChangeDeviceState(DEVICE_STARTUP);
    StartDevice();
    ClrScr();
    StopKey();
    ClrSrvEvents();
    SetModeEvents('N');
    LoggerInit('R');
    ShowAlarmsActive();

    // Autozero at start needs at least one 'S' sensor and option bit 0x80.
    if (NumberOfSensors('S') != 0 && (i2c_int[INT_DEVICE_OPTIONS] & 0x80)) {
        PushScreen(Screen_AutozeroStartup);
        ChangeDeviceState(DEVICE_AUTOZERO);
    } else {
        ChangeDeviceState(DEVICE_MEASURING);
    }

    periphery[1] = 1;
    mon_message_timer = 10;
    FullRedraw();

    for (;;) {
        HandleConcurrentProcs();
        HandleScreen();
        if (service_save_error) {
            service_save_error = 0;
            SHScreen_ServiceSaveError();
        }
        // The restart flag is cleared before re-entry, so the restart runs once and measuring is
        // entered anew.
        if (device.state == DEVICE_MEASURING && (device.flags & DEV_FLAG_RESTART)) {
            device.flags &= (u8)~DEV_FLAG_RESTART;
            ChangeDeviceState(DEVICE_RESTART);
            StartDevice();
            ChangeDeviceState(DEVICE_MEASURING);
            FullRedraw();
        }
    }
}
