// Display driver: controller primitives, drawing and text.
#pragma once

#include "types.h"

void LCDInit(u8 hw_reset, u8 contrast);
u8 LCDStatus();
void ClrScr();
void SetDisplayDirection(u8 direction);
u8 GetDisplayDirection();
void ShowLogo();
void SetFont(u8 id);
void Print(char align, u8 x, u8 page, const char* text);
// Width of a text in pixels in the current font.
u16 Pixlen(const char* text);
