// Display backlight: colour, on-time and the modulation of the colour lines.
#pragma once

#include "types.h"

typedef u32 BacklightColor_t;
enum {
    BL_OFF = 0,
    BL_GREEN = 1,
    BL_ORANGE = 2,
    BL_RED = 3,
    BL_DIM = 4,
    BL_REDGREEN = 5,
    BL_KEY = 6,        // request: on after a key press, keeping a colour that is on
    BL_RED_FORCED = 7, // red even with a low battery
};

// mode: 0 none, 1 unless the battery is low, 2 always.
struct bl_override_t {
    u8 mode;
    u8 color;
};

extern u8 bl_color;
extern bl_override_t bl_override;
extern volatile u8 bl_notify_on;

void Backlight(BacklightColor_t c);
void Backlight_Task();
// A key was pressed (time base); the main loop lights the backlight.
void Backlight_NotifyOn();
// Drives the colour lines for one of the eight modulation phases.
void Backlight_DriveColor(u8 phase);
