// Display backlight: on-time and colour.
#pragma once

#include "types.h"

extern u8 bl_color;

void Backlight(u8 mode);
void Backlight_Task();
void Backlight_NotifyOn();
// Drives the colour lines for one of the eight modulation phases.
void Backlight_DriveColor(u8 phase);
