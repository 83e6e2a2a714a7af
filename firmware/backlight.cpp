#include "backlight.h"

u8 bl_color;

void Backlight(u8) {}            // built in S10
void Backlight_Task() {}         // built in S10
void Backlight_NotifyOn() {}     // built in S10
void Backlight_DriveColor(u8) {} // built in S10
