// Start-up: the waits, the preparation of a power-on, sensor activation and
// the battery and charger checks. The pages are in startstop_pages.cpp, the
// switch-off in startstop_off.cpp, the error pages in startstop_errors.cpp.
#include "startstop.h"

#include "adc.h"
#include "alm.h"
#include "backlight.h"
#include "charge.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "intervals.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "mon.h"
#include "msr.h"
#include "ramrom.h"
#include "rv4.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "srv.h"
#include "string_db.h"
#include "timer.h"

// Reset to 0 by StartDevice on a restart, so the warm-up bar of a restart counts from the
// beginning again.
u8 startup_seconds;
startup_t startup;
// Any nonzero value makes DoAntiLazyToday return true, whatever the stored options and weekday
// bits say.
u8 anti_lazy_request;

#define KEY_HOLD_OFF_MS 4000
// Set in byte 7 of the internal data once the stage-2 gain has been stored.
#define INT_FLAG_AMP_STORED 0x01
#define AMP_STAGE2_DEFAULT 300

// Keeps HandleConcurrentProcs running so measuring goes on during a page. The loop returns as soon
// as one key test matches, or returns AW_TIMEOUT when the timer runs out. The hold test comes
// first, so a right key held past 4 s starts StopDevice. If StopDevice returns, the wait ends with
// AW_KEY. A fresh right press has a short KeyTime, so with AW_RIGHT_DOWN it returns AW_KEY_RIGHT
// at once.
u8 ActiveWait(u16 ms, u8 flags) {
    Timer t;
    TimerStart(&t, ms);
    u8 result = AW_TIMEOUT;
    while (result == AW_TIMEOUT && TimerRunning(&t)) {
        HandleConcurrentProcs();
        if (flags & AW_PROGRESS)
            ShowProgressBar();
        GetKey();
        if (key == KEY_RIGHT && KeyTime() > KEY_HOLD_OFF_MS) {
            StopDevice();
            result = AW_KEY;
        } else if (key == KEY_MIDDLE_UP) {
            result = AW_KEY;
        } else if ((flags & AW_LEFT) && key == KEY_LEFT_UP) {
            result = AW_KEY_LEFT;
        } else if ((flags & AW_RIGHT_UP) && key == KEY_RIGHT_UP) {
            result = AW_KEY_RIGHT;
        } else if ((flags & AW_RIGHT_DOWN) && key == KEY_RIGHT) {
            result = AW_KEY_RIGHT;
        }
    }
    return result;
}

// There is no timeout: it repeats 1 s waits until a key ends one. The sound is restarted at
// seconds 0, 10, 20 and so on, and the red light is set again each second.
u8 Attention(u8 flags) {
    u8 result;
    u8 seconds = 0;
    for (;;) {
        if (seconds % 10 == 0)
            SetSound(5);
        Backlight(BL_RED);
        result = ActiveWait(1000, flags);
        if (result != AW_TIMEOUT)
            break;
        seconds++;
    }
    SetSound(0);
    return result;
}

// The language index is clamped: any value above 2 falls back to 0. The gas data is cleared byte
// by byte before InitSensor runs for each sensor.
void SetVar() {
    if (sprache > 2)
        sprache = 0;
    // Supply of the sensor front end.
    PORTB.Bit4 = 1;
    u8* g = (u8*)&gas;
    for (u16 i = 0; i < sizeof(gas); i++)
        g[i] = 0;
    for (u8 s = 0; s < NSENSORS; s++)
        InitSensor(s);
    // Writes the default stage-2 gain into the internal data in RAM only; the stored-flag in byte
    // 7 is left untouched here.
    IntSet16(INT_AMP_CAL, AMP_STAGE2_DEFAULT);
    MonitorInit();
    RV4_Init();
    security = 0;
    peak_hold = 0;
    peak_reset_flags = 0;
    startup.clock_set_back = 0;
}

// Device data, clock, texts and logger of a power-on.
void StartupReadDeviceData() {
    // The sim_notify hooks fire only on a power-on, not on a restart.
    if (device.state == DEVICE_STARTUP)
        sim_notify(1, 0);
    u8 rc = Para_Intern_Read();
    SetContrast(i2c_int[INT_CONTRAST]);
    sim_log("enb_flags: 0x%x\n", i2c_int[INT_SENSOR_ENABLE]);
    sim_log("sen_flags_old: 0x%x\n", i2c_int[INT_SENSOR_BITS]);
    // IntervalInfoNext runs only when reading the internal data returned 0.
    if (rc == 0)
        IntervalInfoNext();

    u32 t;
    // The time read is applied even when the clock reports an error. A bus error sets
    // RUN_NO_RTC_SYNC, which CountOffTime and the warnings in StartDevice test. A lost time sets
    // clock_set_back instead, and both cases set DEV_ERR_CLOCK.
    u8 clk = ClockRead(&t);
    SetSeconds(t);
    if (clk == CLK_BUS_ERROR) {
        device.run_flags |= RUN_NO_RTC_SYNC;
        device.errors |= DEV_ERR_CLOCK;
    } else {
        startup.clock_set_back = clk == CLK_TIME_LOST;
        if (clk == CLK_TIME_LOST)
            device.errors |= DEV_ERR_CLOCK;
    }
    if (device.state == DEVICE_STARTUP)
        sim_notify(2, 0);

    // The two texts share i2c_txt: position first, name at offset TEXT_SIZE.
    Para_Text_Read(i2c_int[INT_POSITION_TEXT], i2c_txt);
    Para_Text_Read(i2c_int[INT_NAME_TEXT], i2c_txt + TEXT_SIZE);
    if (device.state == DEVICE_STARTUP)
        LoggerLoadFromEEPROM();
}

// How long the device was off, from the stored switch-off time; now becomes it.
static void CountOffTime() {
    u32 now = GetSeconds();
    u32 off = IntGet32(INT_OPERATING_TIME);
    startup.off_hours = 0;
    if (device.run_flags & RUN_NO_RTC_SYNC) {
        sim_log("Uhr funktioniert nicht.\n");
    } else if (off == 0) {
        sim_log("Ausschaltzeit des Geraets nicht inititalisiert.\n");
    } else if (off > now) {
        sim_log("*** Ausschaltzeit des Geraets liegt in der Zukunft.\n");
    } else {
        // Example: 10925 s off gives 182 minutes and 3 hours. off_hours becomes 3, and the 2
        // leftover minutes are added to sen_operating_minutes.
        u32 minutes = (now - off) / 60;
        u32 hours = minutes / 60;
        // A sensor memory counts at most 64000 hours anyway.
        startup.off_hours = (u16)(hours > 65535 ? 65535 : hours);
        sim_log("Ausschaltdauer des Geraets: %d Stunden.\n", (int)startup.off_hours);
        device.sen_operating_minutes += minutes % 60;
    }
    // A time from a clock that failed or lost its time would count decades
    // of ageing at the next start: leave the switch-off time unset instead.
    bool trusted = !(device.run_flags & RUN_NO_RTC_SYNC) && !startup.clock_set_back;
    IntSet32(INT_OPERATING_TIME, trusted ? now : 0);
}

// Pending writes of the parameters loaded: derived or clipped alarm sets and
// converted catalytic units go back to their memories.
static void WritePendingParameters() {
    for (u8 s = 0; s < NSENSORS; s++) {
        sensor_t* se = &sensors[s];
        if (!(se->flags & SEN_FLAG_PARA_LOADED))
            continue;
        // An alarm set that was derived or defaulted is written back to its alarm memory once, its
        // flags are cleared, and its bit is kept in alarms_changed for the pages.
        if (se->para_flags & (SEN_PARA_DERIVED | SEN_PARA_DEFAULT)) {
            Para_RAM_to_Gastab(s);
            se->para_flags &= (u8) ~(SEN_PARA_DERIVED | SEN_PARA_DEFAULT);
            startup.alarms_changed |= (u8)(1u << s);
        }
        // A catalytic unit conversion is written to the sensor memory only while the sensor is
        // enabled. Otherwise the flag stays set for a later start.
        if ((se->para_flags & SEN_PARA_PL_CONVERT) && (i2c_int[INT_SENSOR_ENABLE] & (1u << s))) {
            Para_RAM_to_Sen(s);
            se->para_flags &= (u8)~SEN_PARA_PL_CONVERT;
        }
    }
}

void CalcCalAndLifetime(u8 s) {
    u8 bit = (u8)(1u << s);
    sensor_t* se = &sensors[s];
    // Both bits are cleared first, so a sensor without loaded parameters ends with neither flag.
    startup.cal_needed &= (u8)~bit;
    startup.lifetime_flag &= (u8)~bit;
    if (!(se->flags & SEN_FLAG_PARA_LOADED))
        return;
    u16 interval = IntGet16(INT_CAL_INTERVAL);
    u16 today = Seconds2Days(GetSeconds());
    // A failed last calibration (bit 1) always forces the flag. An interval of 0 turns the date
    // test off. Example: span_day 100, interval 180, today 280 gives 280 <= 280, so it is due. The
    // u32 sum avoids wrapping in 16 bits.
    if ((se->cal_fail_bits & 0x02) || (interval != 0 && (u32)se->span_day + interval <= today))
        startup.cal_needed |= bit;
    u8 p = Logical2Physical(s);
    // Lifetime is judged on the physical slot that the logical sensor maps to.
    if (IsLtLoaded(p) && phys_lt[p].stat >= 2)
        startup.lifetime_flag |= bit;
}

static void Prepare() {
    CheckRAMComplete();
    StartupReadDeviceData();

    // The product 7006652 exceeds 16 bits, and the exact quotient is about 2987.9. The check
    // therefore needs the wide product and the result 2988 rather than the truncated 2987.
    if (MulDiv(1234, 5678, 2345) != 2988)
        device.errors |= DEV_ERR_SANITY;

    BatteryType();
    UART_EnableRx();

    // Like the Uref page below, this error page loops in ErrorLoop and does not return.
    if (device.errors & DEV_ERR_CRITICAL)
        SHScreen_CriticalError();
    u16 uref = IntGet16(INT_UREF);
    // Accepted reference range is 2380 to 2500 mV inclusive.
    if (uref < 2380 || uref > 2500)
        SHScreen_UrefError();

    // Runs before the sensor loads, because off_hours is applied to each physical sensor further
    // down. It also sets INT_OPERATING_TIME, which Para_Intern_Write saves.
    CountOffTime();

    startup.gastab_error = 0;
    for (u8 s = 0; s < NSENSORS; s++)
        if (Para_Gastab_Read(s, &i2c_gas[s]) != 0)
            startup.gastab_error |= (u8)(1u << s);
    for (u8 p = 0; p < NPHYS; p++) {
        LoadPhysSensorParameters(p);
        ScanPhysSensorProperties(p);
    }
    // The host's fixed test dates and lifetimes go in before they are judged.
    if (device.state == DEVICE_STARTUP)
        for (u8 s = 0; s < NSENSORS; s++)
            sim_notify(3, s);
    // Runs after the host hook and before operating hours and calibration state are judged, so
    // those see the written values.
    WritePendingParameters();

    for (u8 p = 0; p < NPHYS; p++)
        IncreaseOperatingHour(p, startup.off_hours);
    for (u8 s = 0; s < NSENSORS; s++)
        CalcCalAndLifetime(s);

    sim_log("AttachAllSensors: Saving changed params\n");
    Para_Intern_Write();

    // May end in Shutdown(1) when charging is not possible.
    TestCharge();
    ShowLogo();
    SetFont(17);
    Print('r', 132, 0, "V3.44");
    Backlight(BL_GREEN);
    Delay(1000);

    CheckBattery();
    CheckInspection();
    TestSensors();
}

bool ActivateSensor(u8 s) {
    sensor_t* se = &sensors[s];
    u8 bit = (u8)(1u << s);
    u8 f = se->flags;
    bool loaded = (f & SEN_FLAG_PARA_LOADED) != 0;
    bool present = (f & SEN_FLAG_PRESENT) != 0;
    bool changed = false;
    // A defective sensor is left untouched and never counts as a configuration change.
    if (f & SEN_FLAG_DEFECTIVE)
        return false;
    u8* known = &i2c_int[INT_SENSOR_BITS];
    u8* enabled = &i2c_int[INT_SENSOR_ENABLE];
    // A sensor seen loaded and present for the first time is both remembered and enabled
    // automatically.
    if (!(*known & bit) && loaded && present) {
        *known |= bit;
        *enabled |= bit;
        changed = true;
    }
    u8 reason = 0;
    // The cases are tested in order: both loaded and present runs. Loaded only is a signal defect.
    // Load error bit 3 is unsupported. Present only is a parameter defect. Neither means removed.
    if (*enabled & bit) {
        if (loaded && present) {
            sim_log("Sensor %d activated\n", s);
            ChangeSensorState(s, SENSOR_RUN);
        } else if (loaded) {
            reason = DEFECT_SIGNAL;
            sim_log("Sensor %d defective (signal error)\n", s);
        } else if (se->load_error & 0x08) {
            reason = DEFECT_UNSUPPORTED;
            sim_log("Sensor %d defective (support error)\n", s);
        } else if (present) {
            reason = DEFECT_PARA;
            sim_log("Sensor %d defective (para error)\n", s);
        } else {
            reason = DEFECT_REMOVED;
            sim_log("Sensor %d defective (removed)\n", s);
        }
    } else if ((*known & bit) && !loaded && !present) {
        *known &= (u8)~bit;
        changed = true;
    } else if (loaded && !present) {
        reason = DEFECT_SIGNAL;
        sim_log("Sensor %d defective (signal error)\n", s);
    }
    if (reason) {
        ChangeSensorState(s, SENSOR_DEFECTIVE);
        se->defect_code = reason;
    }
    if (*enabled & bit)
        se->flags |= SEN_FLAG_ENABLED;
    else
        se->flags &= (u8)~SEN_FLAG_ENABLED;
    if (!(*enabled & bit) && (se->state == SENSOR_RUN || se->state == SENSOR_DEFECTIVE))
        ChangeSensorState(s, SENSOR_DOWN);
    // True only when the known or enabled bits were altered; the caller then saves the internal
    // data.
    return changed;
}

void StartDevice() {
    adc_setup.quarter_seconds = 0;
    TriggerWatchdog();
    // The sensors are activated on a restart too, but Prepare runs only on a power-on.
    bool power_on = device.state == DEVICE_STARTUP;
    // A restart warms the sensors it enables up again, with its own bar.
    if (device.state == DEVICE_RESTART)
        startup_seconds = 0;
    if (power_on)
        Prepare();

    bool changed = false;
    // The call sits outside the condition, so every sensor is activated even after one has
    // reported a change.
    for (u8 s = 0; s < NSENSORS; s++)
        if (ActivateSensor(s))
            changed = true;
    startup.config_changed = CompareLastConfig();
    if (changed) {
        sim_log("TestAndActivateAllSensors: Saving changed params\n");
        Para_Intern_Write();
    }
    // The last bump test is invalidated only on a power-on with a changed configuration.
    if (power_on && startup.config_changed)
        InvalidateLastBumptest();

    IntervalInfo();
    StopKey();

    // Only one clock warning is shown, in this priority. clock_set_back is cleared so its warning
    // appears once.
    if (device.run_flags & RUN_NO_RTC_SYNC) {
        ClockDamagedWarning();
    } else if (startup.clock_set_back) {
        startup.clock_set_back = 0;
        ClockSetBackWarning();
    } else if (GetSeconds() < CLOCK_REASONABLE) {
        TimeUnreasonable();
    }

    if (power_on) {
        SelfTest();
        Backlight(BL_GREEN);
        SetSound(0);
        ClrBlack();
        ActiveWait(1500, 0);
        ShowLocPidTime();
    }

    StartupSensorOverview();
    for (u8 s = 0; s < NSENSORS; s++)
        StartupSensorDetails(s);

    ShowBTCalIfNeeded();
    ShowInspection();
    WarmUp();

    // The default gain is stored once, on the first start with the flag clear; later starts keep
    // whatever value is in the internal data.
    if (!(i2c_int[7] & INT_FLAG_AMP_STORED)) {
        IntSet16(INT_AMP_CAL, AMP_STAGE2_DEFAULT);
        i2c_int[7] |= INT_FLAG_AMP_STORED;
        Para_Intern_Write();
    }

    // gastab_error is set only in Prepare; clearing it here keeps a later restart from showing
    // stale bits.
    startup.config_changed = 0;
    startup.gastab_error = 0;
    DetermineMonitorLayout();
}

// ---------------------------------------------------------------------------
// Battery and charger

void BatteryType() {
    // The load switch of the pack and its sense line.
    PORTD.Bit7 = 0;
    // After 300 ms settling, ten readings 100 ms apart feed CalculateBatteryVoltages. type is
    // always left 0 here, so BatteryLowAtStart uses the NiMH limit.
    PORTE.Bit6 = 0;
    Delay(300);
    for (u8 i = 0; i < 10; i++) {
        CalculateBatteryVoltages((s16)HWMeasureBattery());
        Delay(100);
    }
    bat.type = 0;
    PORTE.Bit6 = 1;
}

bool BatteryLowAtStart() {
    s16 limit = bat.type == 1 ? BAT_START_ALKALINE : BAT_START_NIMH;
    // Example with type 0: 2349 mV counts as low, 2350 mV passes.
    return bat.u_meas <= limit;
}

// Runs the battery state machine until it has measured once more.
static void WaitForBatteryMeasurement() {
    Timer t;
    TimerStart(&t, 10000);
    // The state is reset so the loop waits for a fresh measurement, for at most 10 s.
    bat.measure_state = 0;
    while (bat.measure_state <= 0 && TimerRunning(&t)) {
        sim_handle_timeout();
        Messung();
    }
}

void CheckBattery() {
    WaitForBatteryMeasurement();
    if (!BatteryLowAtStart())
        return;
    // empty_minutes starts at 15 only on the change to BAT_EMPTY, so an already empty pack keeps
    // its count.
    if (bat.low_state != BAT_EMPTY) {
        bat.low_state = BAT_EMPTY;
        bat.empty_minutes = 15;
    }
    Backlight(BL_OFF);
    SetSound(5);
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 0, 33, GetString(19));
    PrintWithFont('z', DSP_CENTER, 3, 33, GetString(248));
    SoftKeys(0, 36, 31);
    screenshot("StartupLowBattery");
    // A right press within 5 s switches off; a timeout or the middle key lets the start go on.
    if (ActiveWait(5000, AW_RIGHT_DOWN) == AW_KEY_RIGHT)
        Shutdown(1);
}

bool TestCharge() {
    if (ChargeMode() == 0)
        return false;
    // The state is switched to charging only for the screen, then restored.
    s32 saved = device.state;
    device.state = DEVICE_CHARGING;
    bool ok = CanCharge() ? SHScreen_Charge() : SHScreen_RemoveCharger();
    device.state = saved;
    // Shutdown does not return, so true means a charger was handled and the start goes on.
    if (!ok)
        Shutdown(1);
    return true;
}

bool SHScreen_RemoveCharger() {
    FullRedraw();
    SetSound(133);
    Backlight(BL_RED);
    Timer t;
    TimerStart(&t, 10000);
    // Phase 1 (red) lasts until 10 s pass or the charger is gone. Phase 2 (dark) waits for removal
    // with no limit. Phase 3 (green) gives 5 s for the right key release: true for the key, false
    // when the time runs out.
    u8 phase = 1;
    for (;;) {
        if (NeedRedraw()) {
            SetFont(17);
            Head(257);
            PrintWithFont('z', DSP_CENTER, 2, 33, GetString(258));
            screenshot("remove_charger");
        }
        GetKey();
        if (phase == 1) {
            if (!TimerRunning(&t) || ChargeMode() == 0) {
                Backlight(BL_OFF);
                phase = 2;
            }
        } else if (phase == 2) {
            if (ChargeMode() == 0) {
                TimerStart(&t, 5000);
                Backlight(BL_GREEN);
                phase = 3;
            }
        } else {
            if (key == KEY_RIGHT_UP)
                return true;
            if (!TimerRunning(&t))
                return false;
        }
        HandleConcurrentProcs();
    }
}

void CheckInspection() {
    // Strictly after the stored time; equal seconds do not set the flag.
    if (GetSeconds() > IntGet32(INT_NEXT_INSPECTION))
        device.flags |= DEV_FLAG_INSPECTION;
    else
        device.flags &= (u8)~DEV_FLAG_INSPECTION;
}

bool DoAntiLazyToday() {
    if (anti_lazy_request)
        return true;
    // One bit per weekday of INT_ANTI_LAZY, for example DayOfWeek 3 tests 0x08, and only while the
    // option bit is set.
    return (i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_ANTI_LAZY) &&
           (i2c_int[INT_ANTI_LAZY] & (1u << DayOfWeek()));
}
