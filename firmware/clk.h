// Real-time clock chip access, calendar and date and time strings.
//
// Times are seconds since 1980-01-01 00:00 (Longsec), dates day numbers since
// the same day. The calendar is valid from 1980 to 2099.
#pragma once

#include "types.h"

// 2000-01-01 12:00:00: what a clock that lost its time or cannot be read gives.
#define CLK_FALLBACK_TIME 631195200UL

// ClockRead results.
#define CLK_OK 0
#define CLK_BUS_ERROR 1
#define CLK_TIME_LOST 2 // the chip was set to CLK_FALLBACK_TIME

// Buffer sizes of the strings, terminating zero included.
#define CLK_TIME_SIZE 9      // "23:59:59", "11:59 PM"
#define CLK_DATE_SIZE 12     // "31.Dez.2026", "Dec/31/2026"
#define CLK_DATETIME_SIZE 21 // date, blank, time

struct dmy_t {
    u8 day;   // 1-31
    u8 month; // 1-12
    u8 year;  // year modulo 100
};

struct hms_t {
    u8 seconds;
    u8 minutes;
    u8 hours;
};

u8 ClockRead(u32* t);
// OR of the three bus results, 0 = set.
u8 ClockWrite(u32 t);

// Time registers 2..8 of the chip: seconds, minutes, hours, day, weekday,
// month (bit 7 = 1980-1999), year modulo 100; all BCD.
void Longsec2BCD(u32 t, u8* regs);
u32 BCD2Longsec(const u8* regs);

u16 Seconds2Days(u32 t);
u32 SecondsOfDay(u32 t);
void Seconds2Hms(u32 t, hms_t* hms);
void Days2Dmy(u16 d, dmy_t* dmy);
// Weekday of today (GetSeconds), 0 = Monday.
u8 DayOfWeek();

// Two decimal digits of v (modulo 100) and a terminating zero.
char* DoubleDigit(char* buf, u8 v);
// Three-letter name of month 1-12 in the current language.
const char* MonthName(u8 month);

// Mode 0, or the 24-hour region: "hh:mm:ss". In the 12-hour region mode 1
// gives "hh:mmAM", mode 2 "hh:mm AM".
char* Longsec2Time(u32 t, char* buf, u8 mode);
// "dd.Mmm.yyyy", or "Mmm/dd/yyyy" in the US region.
char* Days2Datestr(u16 d, char* buf);
char* Longsec2DateTime(u32 t, char* buf, u8 mode);

// The date pattern text of the language has the 10 characters of a numeric
// month, so menus show months as numbers.
bool FormatMonthNameAsNumber();
