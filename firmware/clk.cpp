/*
 * Keeps time as seconds since 1980-01-01 and converts it to and from the real-time clock's BCD
 * registers and to display strings. ClockRead and ClockWrite move whole register blocks over I2C.
 * BCD2Longsec and Longsec2BCD translate those blocks, using the century bit to tell 19xx from
 * 20xx. Days2Dmy splits a day count into four-year cycles that start with a leap year, and the
 * string helpers format dates and times by language and region.
 */
#include "clk.h"

#include "cnv.h"
#include "hardware.h"
#include "i2c.h"
#include "main.h"
#include "string_db.h"

#define SECONDS_PER_DAY 86400UL
#define DAYS_PER_CYCLE 1461 // four years, the first a leap year
// 7305 = 20 × 365 + 5 leap days (1980 to 1996).
#define DAY_2000 7305       // 2000-01-01; the two-digit years before it are 19xx
#define DATE_PATTERN_TEXT 197

static const u8 month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 0x8C is the display's a-umlaut.
static const char month_names_de[12][4] = {"Jan", "Feb", "M\x8Cr", "Apr", "Mai", "Jun",
                                           "Jul", "Aug", "Sep",    "Okt", "Nov", "Dez"};
static const char month_names_es[12][4] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                           "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};
static const char month_names_en[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Registers 0-1 and 9-15: control cleared, alarms off, clock output and timer
// in their quiet settings.
static const u8 rtc_control[2] = {0x00, 0x00};
static const u8 rtc_alarm_timer[7] = {0x80, 0x80, 0x80, 0x80, 0x03, 0x03, 0x00};
// 2000-01-01 12:00:00 as registers 2-8.
static const u8 rtc_fallback[7] = {0x00, 0x00, 0x12, 0x01, 0x00, 0x01, 0x00};

static u8 FromBcd(u8 b) {
    return (u8)((b >> 4) * 10 + (b & 0x0F));
}

static u8 ToBcd(u8 v) {
    return (u8)(((v / 10) << 4) | (v % 10));
}

// All three blocks are written even when one fails; the result ORs their codes and is nonzero when
// any write failed.
static u8 WriteRegisters(const u8* time_regs) {
    u8 rc = I2C_Write(I2C_RTC, 0, rtc_control, sizeof(rtc_control), 'W');
    rc |= I2C_Write(I2C_RTC, 2, time_regs, 7, 'W');
    rc |= I2C_Write(I2C_RTC, 9, rtc_alarm_timer, sizeof(rtc_alarm_timer), 'W');
    return rc;
}

u8 ClockRead(u32* t) {
    u8 regs[7];
    if (I2C_Read(I2C_RTC, 2, regs, sizeof(regs), 'R')) {
        *t = CLK_FALLBACK_TIME;
        return CLK_BUS_ERROR;
    }
    if (!(regs[0] & 0x80)) {
        *t = BCD2Longsec(regs);
        return CLK_OK;
    }
    // The chip lost its time (power gap): restart it from a fixed, plausible date.
    *t = CLK_FALLBACK_TIME;
    // Returns CLK_TIME_LOST when the restart write works, so callers still learn the time was
    // reset.
    return WriteRegisters(rtc_fallback) ? CLK_BUS_ERROR : CLK_TIME_LOST;
}

u8 ClockWrite(u32 t) {
    u8 regs[7];
    Longsec2BCD(t, regs);
    return WriteRegisters(regs);
}

// Register order: seconds, minutes, hours, day, a zero register, month with the century bit,
// two-digit year.
void Longsec2BCD(u32 t, u8* regs) {
    hms_t hms;
    dmy_t dmy;
    Seconds2Hms(t, &hms);
    Days2Dmy(Seconds2Days(t), &dmy);
    regs[0] = ToBcd(hms.seconds);
    regs[1] = ToBcd(hms.minutes);
    regs[2] = ToBcd(hms.hours);
    regs[3] = ToBcd(dmy.day);
    regs[4] = 0;
    // The century bit by the full year, so that 2080-2099 stay apart from 1980-1999.
    regs[5] = (u8)(ToBcd(dmy.month) | (Seconds2Days(t) < DAY_2000 ? 0x80 : 0));
    regs[6] = ToBcd(dmy.year);
}

u32 BCD2Longsec(const u8* regs) {
    // Masking with 0x9F keeps the month digits and the century bit; FromBcd reads that bit as 80,
    // so a 19xx March gives m = 82.
    u32 m = (u32)FromBcd(regs[5] & 0x9F) - 1;
    u32 y; // years since 1980
    if (m >= 12) {
        // The century bit reads as 80 more months.
        y = (u32)FromBcd(regs[6]) - 80;
        m -= 80;
    } else {
        // Two-digit year 24 without the century bit gives y = 44, that is 2024.
        y = (u32)FromBcd(regs[6]) + 20;
    }
    // (y+3)/4 counts the leap years before year y, 1980 being one: y = 1 adds 1, y = 5 adds 2.
    u32 days = 365 * y + (y + 3) / 4;
    for (u32 i = 0; i < m && i < 12; i++)
        days += month_days[i];
    // 29 February counts only from March of a leap year.
    if (y % 4 == 0 && m >= 2)
        days++;
    // The 0x7F mask on the seconds drops the time-lost bit.
    days += (u32)FromBcd(regs[3] & 0x3F) - 1;
    return days * SECONDS_PER_DAY + 3600UL * FromBcd(regs[2] & 0x3F) +
           60UL * FromBcd(regs[1] & 0x7F) + FromBcd(regs[0] & 0x7F);
}

u16 Seconds2Days(u32 t) {
    return (u16)(t / SECONDS_PER_DAY);
}

u32 SecondsOfDay(u32 t) {
    return t - SECONDS_PER_DAY * (t / SECONDS_PER_DAY);
}

void Seconds2Hms(u32 t, hms_t* hms) {
    u32 s = SecondsOfDay(t);
    hms->hours = (u8)(s / 3600);
    s -= 3600UL * hms->hours;
    hms->minutes = (u8)(s / 60);
    hms->seconds = (u8)(s - 60 * hms->minutes);
}

void Days2Dmy(u16 d, dmy_t* dmy) {
    // Example: r = 366 gives k = 1 and day 0, 1 January of the cycle's second year; r = 1460 gives
    // k = 3 and day 364, 31 December.
    u16 r = (u16)(d % DAYS_PER_CYCLE);
    u16 k = 0; // year in the cycle
    u16 day = r;
    u8 leap = 1;
    if (r >= 366) {
        k = (u16)((r - 1) / 365);
        day = (u16)(r - 1 - 365 * k);
        leap = 0;
    }
    u8 m = 0;
    for (;;) {
        u8 len = (u8)(month_days[m] + (m == 1 && leap ? 1 : 0));
        if (day < len)
            break;
        day = (u16)(day - len);
        m++;
    }
    dmy->day = (u8)(day + 1);
    dmy->month = (u8)(m + 1);
    // d = 7305 is 5 whole cycles with r = 0, so year (80 + 20) % 100 = 0, giving 2000-01-01.
    dmy->year = (u8)((80 + 4 * (d / DAYS_PER_CYCLE) + k) % 100);
}

// Day 0 gives 2, counting Sunday as 0.
u8 DayOfWeek() {
    // 1980-01-01 was a Tuesday.
    return (u8)((Seconds2Days(GetSeconds()) + 1) % 7);
}

char* DoubleDigit(char* buf, u8 v) {
    // Only the last two digits are kept; buf needs 3 bytes.
    v = (u8)(v % 100);
    buf[0] = (char)('0' + v / 10);
    buf[1] = (char)('0' + v % 10);
    buf[2] = 0;
    return buf;
}

const char* MonthName(u8 month) {
    // Out-of-range months show as January. Language 0 picks the German names, 3 the Spanish and
    // any other the English.
    if (month < 1 || month > 12)
        month = 1;
    switch (GetCurrentLanguageCode()) {
    case 0:
        return month_names_de[month - 1];
    case 3:
        return month_names_es[month - 1];
    default:
        return month_names_en[month - 1];
    }
}

static bool UsRegion() {
    return device.lel_standard == 1;
}

char* Longsec2Time(u32 t, char* buf, u8 mode) {
    hms_t hms;
    Seconds2Hms(t, &hms);
    // The 24-hour form hh:mm:ss needs 9 bytes. The 12-hour form is hh:mmAM, or hh:mm AM in mode 2,
    // with no seconds: 13:05 gives 01:05PM and 00:30 gives 12:30AM.
    if (mode == 0 || !UsRegion()) {
        DoubleDigit(buf, hms.hours);
        buf[2] = ':';
        DoubleDigit(buf + 3, hms.minutes);
        buf[5] = ':';
        DoubleDigit(buf + 6, hms.seconds);
        return buf;
    }
    // The hour after noon shows as 00 PM, as the instrument always did.
    u8 pm = hms.hours >= 12;
    u8 h = pm ? (u8)(hms.hours - 12) : (hms.hours == 0 ? 12 : hms.hours);
    DoubleDigit(buf, h);
    buf[2] = ':';
    DoubleDigit(buf + 3, hms.minutes);
    char* p = buf + 5;
    if (mode == 2)
        *p++ = ' ';
    p[0] = pm ? 'P' : 'A';
    p[1] = 'M';
    p[2] = 0;
    return buf;
}

char* Days2Datestr(u16 d, char* buf) {
    dmy_t dmy;
    Days2Dmy(d, &dmy);
    char day[3];
    char year[5];
    DoubleDigit(day, dmy.day);
    // The century comes from the day count, as in Longsec2BCD, since dmy.year has only two digits.
    DoubleDigit(year, d < DAY_2000 ? 19 : 20);
    DoubleDigit(year + 2, dmy.year);
    const char* month = MonthName(dmy.month);
    buf[0] = 0;
    // US order gives Mar/05/2024, otherwise 05.Mar.2024.
    if (UsRegion()) {
        strcat_g(buf, month);
        strcat_g(buf, "/");
        strcat_g(buf, day);
        strcat_g(buf, "/");
    } else {
        strcat_g(buf, day);
        strcat_g(buf, ".");
        strcat_g(buf, month);
        strcat_g(buf, ".");
    }
    strcat_g(buf, year);
    return buf;
}

char* Longsec2DateTime(u32 t, char* buf, u8 mode) {
    Days2Datestr(Seconds2Days(t), buf);
    u8 n = String_Len(buf);
    // The space overwrites the date's terminator; Longsec2Time writes the new one.
    buf[n] = ' ';
    Longsec2Time(t, buf + n + 1, mode);
    return buf;
}

bool FormatMonthNameAsNumber() {
    // True only when text 197 exists and is exactly 10 characters long.
    const char* pattern = GetString(DATE_PATTERN_TEXT);
    return pattern && String_Len(pattern) == 10;
}
