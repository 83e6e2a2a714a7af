#include "backlight.h"

#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "sensor_pl.h"

u8 bl_color;
bl_override_t bl_override;
volatile u8 bl_notify_on;

static bool BatteryLow() {
    return bat.low_state != BAT_NORMAL;
}

static bool OverrideApplies() {
    return bl_override.mode == 2 || (bl_override.mode == 1 && !BatteryLow());
}

// The colour a request ends up as, before the on-time rules.
static BacklightColor_t Resolve(BacklightColor_t c) {
    bool despite_low_battery = false;
    if (debug[6] & 0x02) {
        c = BL_OFF;
    } else if (c == BL_REDGREEN) {
        despite_low_battery = true;
    } else if (c == BL_RED_FORCED) {
        c = BL_RED;
        despite_low_battery = true;
    }
    if (!despite_low_battery && BatteryLow())
        c = BL_OFF;
    if (OverrideApplies())
        c = bl_override.color;
    return c;
}

// On-time of the resolved colour, then the colour itself.
static void Apply(BacklightColor_t c) {
    if (c == BL_OFF) {
        backlight_timer = 0;
    } else if (c == BL_KEY) {
        if (backlight_timer < 12)
            backlight_timer = 12;
        // A colour that is on stays; off or dim becomes green.
        c = BL_GREEN;
        if (bl_color != BL_OFF && bl_color != BL_DIM)
            c = bl_color;
    } else if (c == BL_DIM) {
        backlight_timer = 10;
    } else {
        backlight_timer = 30;
    }
    if (c == BL_GREEN && device.state == DEVICE_MEASURING && i2c_int[INT_BACKLIGHT] == 2)
        backlight_timer = 180;

    if (c != bl_color) {
        // The load changes: the catalytic bridge leaves power saving, and a
        // battery reading already sampling under the old load starts over.
        PlFullPowerRequest();
        if (bat.measure_state < 0)
            bat.measure_state = 0;
    }
    bl_color = (u8)c;
}

void Backlight(BacklightColor_t c) {
    Apply(Resolve(c));
}

void Backlight_Task() {
    if (bl_notify_on) {
        bl_notify_on = 0;
        Backlight(BL_KEY);
    }
    if (bl_color == BL_REDGREEN)
        return;
    if (backlight_timer != 0 && !BatteryLow())
        return;
    // Off, or back to the override colour with a fresh on-time.
    Backlight(BL_OFF);
}

void Backlight_NotifyOn() {
    bl_notify_on = 1;
}

// Lines lit when low: green PORTF bit 4, red PORTB bit 7. Orange is mostly
// green with a red eighth; dim is green a quarter of the time.
void Backlight_DriveColor(u8 phase) {
    bool green = false;
    bool red = false;
    switch (bl_color) {
    case BL_GREEN:
        green = true;
        break;
    case BL_ORANGE:
        red = phase == 0;
        green = !red;
        break;
    case BL_RED:
        red = true;
        break;
    case BL_DIM:
        green = phase < 2;
        break;
    case BL_REDGREEN:
        green = true;
        red = true;
        break;
    default:
        break;
    }
    PORTF.Bit4 = green ? 0 : 1;
    PORTB.Bit7 = red ? 0 : 1;
}
