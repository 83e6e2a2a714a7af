// Switching off: the countdown of the right key, the save-and-off paths, the
// low-battery switch-off and the battery conditioning run before it.
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "dsp.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "startstop.h"
#include "string_db.h"

// Soft-key id shown by SoftKeys on the low-battery and anti-lazy pages, where releasing the right
// key ends the wait.
#define SK_OFF 31
// Slots of the text tables read through GetString: 87 is the switch-off heading, 88 the line below
// it on the automatic switch-off page.
#define TEXT_SWITCH_OFF 87
#define TEXT_AUTOMATIC 88

#define SOUND_BEEP 1
#define SOUND_LOW_BATTERY_OFF (SOUND_FORCE | 2)
#define SOUND_SHUTDOWN (SOUND_FORCE | 3)

// Used together in Shutdown_LowBattery: the wait ends once bat.u_meas stays under 2000 for more
// than 10 ticks in a row, or after more than 300 ticks in all, whichever comes first.
#define LOW_BATTERY_DEAD_MV 2000
#define LOW_BATTERY_DEAD_SECONDS 10
#define LOW_BATTERY_MAX_SECONDS 300
// Limits of Shutdown_DoAntiLazy in 1 Hz ticks: the running page appears at tick 4, the run stops
// at tick 14400 (four hours) or after more than 20 ticks in a row on the charger, and from 2200 in
// bat.u_meas the running backlight is red-green.
#define ANTI_LAZY_ACTIVATING_SECONDS 4
#define ANTI_LAZY_MAX_SECONDS 14400UL
#define ANTI_LAZY_CHARGER_SECONDS 20
#define ANTI_LAZY_WEAK_MV 2200

// Draws a single character, so n must lie in 0..9; the old digit is erased first.
static void DrawCount(u8 n) {
    char digit[2] = {(char)('0' + n), 0};
    Erase5(0, 2, DSP_COLUMNS);
    PrintWithFont('z', DSP_CENTER, 2, 81, digit);
}

// Counts down while the right key is held: letting go before the end cancels, holding it through
// to the end switches the device off.
void StopDevice() {
    sim_log("StopDevice\n");
    SetSound(0);
    Backlight(BL_GREEN);
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 0, 33, GetString(TEXT_SWITCH_OFF));
    DrawCount(3);
    screenshot("switch_off_countdown");
    // The count starts at the next whole second.
    flag1Hz = 0;
    // The first tick takes 4 to 3 and redraws the 3 already shown, with a beep; 2 and 1 also beep
    // and 0 is silent, so the key must be held through four ticks.
    u8 count = 4;
    for (;;) {
        GetKey();
        if (key & KEY_RELEASED) {
            // The release only cancels: the screen below must not act on it.
            StopKey();
            FullRedraw();
            return;
        }
        if (flag1Hz) {
            flag1Hz = 0;
            count--;
            if (count != 0)
                SetSound(SOUND_BEEP);
            DrawCount(count);
            HandleConcurrentProcs();
            if (count == 0) {
                // Reads kbd.raw rather than key, so only a key still down at the last tick counts;
                // Shutdown never comes back, and the lines after it run only when the key was let
                // go.
                if (kbd.raw & KEY_RIGHT)
                    Shutdown(0);
                StopKey();
                FullRedraw();
                return;
            }
        } else {
            // Between ticks only the watchdog is served; HandleConcurrentProcs runs once per tick.
            TriggerWatchdog();
        }
    }
}

// The sound of a switch-off, played out with the serial link still served.
static void PlayAndWait(u8 sound) {
    SetSound(sound);
    // Loops until horn_sound drops to zero, serving the watchdog and the serial link on each pass.
    while (horn_sound) {
        TriggerWatchdog();
        UART_Com();
    }
}

static void SwitchOffPage() {
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 0, 33, GetString(TEXT_SWITCH_OFF));
    PrintWithFont('z', DSP_CENTER, 3, 33, GetString(TEXT_AUTOMATIC));
    screenshot("switch_off");
}

// Shared by Shutdown and Shutdown_LowBattery, which both run it before their switch-off sound.
static void SaveBeforeOff() {
    LoggerSaveToEEPROM();
    IncreaseAllOperatingHours();
    DisablePellistor();
}

// Mode 0 shows no switch-off page, clears the screen after the sound and runs anti-lazy if
// flagged; mode 1 shows the page, clears it and skips anti-lazy; mode 2 shows the page, leaves it
// up and runs anti-lazy if flagged.
void Shutdown(u8 mode) {
    bool anti_lazy = (device.run_flags & RUN_ANTI_LAZY) != 0;
    sim_log("Shutdown(%d)\n", mode);
    SetSound(0);
    Backlight(BL_GREEN);
    if (mode != 0)
        SwitchOffPage();
    SaveBeforeOff();
    PlayAndWait(SOUND_SHUTDOWN);
    if (mode != 2)
        ClrScr();
    if (mode != 1 && anti_lazy)
        Shutdown_DoAntiLazy();
    Backlight(BL_OFF);
    // Does not return, so no caller of Shutdown continues past it.
    Shutdown_PowerOff();
}

// The charger holds the power: start again when the pack can be charged.
static void HeldByCharger() {
    // CanCharge is asked once after a one-second pause; if it declines, text 90 stays up and the
    // loop only serves the watchdog.
    Delay(1000);
    if (CanCharge())
        ResetDevice();
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 2, 33, GetString(90));
    for (;;)
        TriggerWatchdog();
}

// Never returns to its caller: it ends either in HeldByCharger or in the endless poll below.
void Shutdown_PowerOff() {
    Delay(1000);
    PORTD.Bit6 = 0;
    Delay(200);
    // Still running: a charger or the key holds the power.
    if (ChargeMode() != 0)
        HeldByCharger();
    // Text 91 on an orange backlight; the loop then polls ChargeMode every 100 ms and hands over
    // to HeldByCharger as soon as a charger shows.
    Backlight(BL_ORANGE);
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 3, 33, GetString(91));
    screenshot("power_off_button");
    for (;;) {
        Delay(100);
        if (ChargeMode() != 0)
            HeldByCharger();
    }
}

// which 0 drives PORTC bit 1 low and bit 2 high, 1 the reverse, and any other value drives both
// high, as done with 2 after the sound repetitions.
static void AlarmLeds(u8 which) {
    PORTC.Bit1 = which == 0 ? 0 : 1;
    PORTC.Bit2 = which == 1 ? 0 : 1;
}

void Shutdown_LowBattery() {
    sim_log("Shutdown_LowBattery\n");
    SwitchOffPage();
    SaveBeforeOff();
    ChangeDeviceState(DEVICE_OFF);

    // Ten repetitions of the forced sound; i & 1 swaps the two LED outputs from one repetition to
    // the next.
    for (u8 i = 0; i < 10; i++) {
        SetSound(SOUND_LOW_BATTERY_OFF);
        // The sequencer clears the LEDs at each of its steps; light them again.
        while (horn_sound) {
            AlarmLeds(i & 1);
            TriggerWatchdog();
        }
    }
    AlarmLeds(2);

    ClrScr();
    PrintWithFont('z', DSP_CENTER, 3, 33, GetString(89));
    SoftKeys(0, 0, SK_OFF);
    screenshot("low_battery_off");

    u16 seconds = 0;
    u8 dead = 0;
    flag1Hz = 0;
    for (;;) {
        TriggerWatchdog();
        GetKey();
        // Releasing the right key ends the wait at once and goes straight to the sound and
        // power-off.
        if (key == KEY_RIGHT_UP)
            break;
        if (!flag1Hz)
            continue;
        flag1Hz = 0;
        // Messung refreshes bat.u_meas for the dead-level test below.
        Messung();
        Backlight(BL_RED_FORCED);
        seconds++;
        // Counts ticks in a row below the dead level; any reading at or above it resets the count,
        // and the break at 11 keeps the u8 far from overflow.
        dead = bat.u_meas < LOW_BATTERY_DEAD_MV ? (u8)(dead + 1) : 0;
        if (dead > LOW_BATTERY_DEAD_SECONDS || seconds > LOW_BATTERY_MAX_SECONDS)
            break;
    }
    PlayAndWait(SOUND_SHUTDOWN);
    Shutdown_PowerOff();
}

void Shutdown_DoAntiLazy() {
    sim_log("Shutdown_DoAntiLazy\n");
    // The bit stays set for the whole run and is cleared on every exit, together with
    // anti_lazy_request.
    device.run_flags |= RUN_ANTI_LAZY;
    ClrScr();
    PrintWithFont('z', DSP_CENTER, 2, 33, GetString(125));
    SoftKeys(0, 0, SK_OFF);
    Backlight(BL_RED_FORCED);

    u32 seconds = 0;
    u8 charger = 0;
    bool running = false;
    flag1Hz = 0;
    for (;;) {
        TriggerWatchdog();
        UART_Com();
        GetKey();
        if (key == KEY_RIGHT_UP)
            break;
        // Checked on every pass, not only on ticks, so RUN_SWITCH_OFF set elsewhere ends the run
        // without waiting for the next second.
        if (device.run_flags & RUN_SWITCH_OFF)
            break;
        if (!flag1Hz)
            continue;
        flag1Hz = 0;
        seconds++;
        // Counts ticks in a row with a charger; any tick without one resets it, so 21 connected
        // seconds in a row end the run.
        charger = ChargeMode() != 0 ? (u8)(charger + 1) : 0;
        if (seconds >= ANTI_LAZY_MAX_SECONDS || charger > ANTI_LAZY_CHARGER_SECONDS)
            break;
        // Happens once: from tick 4 the activating text gives way to text 126 and the elapsed time
        // is printed on page 6 each second.
        if (!running && seconds >= ANTI_LAZY_ACTIVATING_SECONDS) {
            running = true;
            Erase5(0, 2, DSP_COLUMNS);
            PrintWithFont('z', DSP_CENTER, 2, 33, GetString(126));
        }
        if (running) {
            char buf[CLK_TIME_SIZE];
            SetFont(18);
            Erase(0, 6, DSP_COLUMNS);
            Print('z', DSP_CENTER, 6, Longsec2Time(seconds, buf, 0));
        }
        Messung();
        Backlight(running && bat.u_meas >= ANTI_LAZY_WEAK_MV ? BL_REDGREEN : BL_RED_FORCED);
    }
    device.run_flags &= (u8)~RUN_ANTI_LAZY;
    anti_lazy_request = 0;
}
