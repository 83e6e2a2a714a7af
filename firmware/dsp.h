// Display driver: controller primitives, drawing and text on the 132 x 65 dot
// display. Nothing is buffered: the picture lives in the controller only.
#pragma once

#include "types.h"

#define DSP_COLUMNS 132
#define DSP_PAGES 9 // pages 0..7 plus the controller's one-row page 8
#define DSP_CENTER 66

struct dsp_t {
    u8 column;    // the column last set
    u8 page;      // the page last set
    u8 font;      // current font id
    u8 direction; // 1 normal, 0 rotated by 180 degrees
    u8 inverse;   // non-zero: written bytes are complemented
};
extern dsp_t dsp;
// Start column of the line Print wrote last.
extern u8 print_left;
// Last character of a formula font; digits after a letter become subscripts.
extern u8 subset_leader_char;

// Controller primitives.
void LCDInst(u8 cmd);
void LCDData(u8 byte);
u8 LCDRead();
u8 LCDStatus();

// Cursor and mode.
void SetXY(u8 x, u8 page);
void SetX(u8 x);
void SetY(u8 page);
void SetXYNextRow();
void SetFont(u8 id);
void SetInverse(u8 flag);
void SetStartLine(u8 line);
// Levels above 20 give the default 8.
void SetContrast(u8 level);
// 2 toggles; returns the direction now in force.
u8 SetDisplayDirection(u8 direction);
u8 GetDisplayDirection();
void Scroll(u8 n);
void LCDInit(u8 hw_reset, u8 contrast);

// Drawing. x1 is exclusive throughout.
void LCDFill(u8 byte, u8 n);
void LCDBlt(const u8* bytes, u8 n);
void SetPoint(u8 x, u8 y);
void Erase(u8 x0, u8 page, u8 x1);
void Erase2(u8 x0, u8 page, u8 x1);
void Erase5(u8 x0, u8 page, u8 x1);
void EraseIcon16(u8 width);
void ClrScr();
void ClrBlack();
void Invert(u8 x0, u8 page, u8 x1);
void PrintIcon16(u8 n);
void ShowLogo();

// Text. Align: 'l' left edge at x, 'r' right edge at x, '=' centred with
// header bars, anything else centred.
u8 PrintChar(u8 c, u8 font);
void Print(char align, u8 x, u8 page, const char* text);
void PrintWithFont(char align, u8 x, u8 page, u8 font, const char* text);
void Print_(const char* text);
void Center(u8 page, u16 id);
void Head(u16 id);
void PrintHeader(const char* text);
// Width of the first line in the current font, modulo 256 like Print.
u16 Pixlen(const char* text);
u8 CountLines(const char* text);
// One nibble of a byte with every bit doubled.
u8 DoubleScale(u8 byte, u8 high);
