// Gas alarms, exposure values and the status word of each sensor.
#pragma once

#include "types.h"

// gas.status bits
#define ST_AL1 0x0001
#define ST_AL2 0x0002 // latching
#define ST_AL3 0x0004 // latching
#define ST_STEL 0x0008
#define ST_TWA 0x0010
#define ST_MBB 0x0020 // below the measuring range
#define ST_MBE 0x0040 // above the measuring range
#define ST_PLSUSP 0x0080
#define ST_ADL 0x0100 // converter signal at its low end
#define ST_ADH 0x0200 // converter signal at its high end
#define ST_TEMP 0x0400
#define ST_PWR 0x0800
#define ST_WUP 0x1000
#define ST_O2LOW 0x2000

#define ST_ALARMS 0x001F
#define ST_ERRORS 0x2FE0
#define ST_VISIBLE_ERRORS 0x2DA0
#define ST_CAL_ERRORS 0x2F80

// 15 minute sums and the minute being summed, for the short-term average.
#define STEL_MINUTES 15
struct stel_t {
    u32 minute[STEL_MINUTES];
    u32 current;
    u8 seconds; // seconds counted in the current minute
    u8 oldest;  // slot of the oldest minute, the next to be replaced
};
extern stel_t steldata[4];
extern u32 twasum[NSENSORS];

// Status word from the reading: alarm levels, STEL/TWA, minimum and maximum.
// `acknowledge` releases the latched levels.
void GAS_ALM_Check(u8 s, u8 acknowledge);
// Status word from the signal: range, converter ends, temperature, power.
void CheckMBTempPower(u8 s);

// One call per second: the 15-minute average and the 8-hour exposure.
u16 CalculateSTEL(u8 s, s16 x);
u16 CalculateTWA(u8 s, s16 x);
u16 ClearSTEL(u8 s);
u16 ClearTWA(u8 s);

// Alarm thresholds in the sensor's reading units: the range start, and what
// the sensor can show (at most 60 % of the LEL for combustibles).
s16 MinAlarmThreshold(u8 s);
s16 MaxAlarmThreshold(u8 s);
// Clamps the thresholds of the alarm set in use; true when one was changed.
bool LimitAlarmThresholds(u8 s);
// Exposure-type gas: STEL and TWA replace alarm level 3.
bool ToxGas(u8 s);

bool HasAlarm(u8 s);
bool HasError(u8 s);
bool HasVisibleError(u8 s);
bool HasOnlyTempError(u8 s);
bool HasCalRelevantError(u8 s);

// What the status word means, for the display: the most important condition
// first, the unit when nothing is wrong. A shared 16-byte buffer.
const char* GetStatusString(u8 s);
// Value `what` of sensor s as shown: 0 reading, 5 minimum, 6 maximum,
// 8 STEL, 9 peak, 16 TWA, 32 range start, 64 range end.
char* StrWert(u8 s, u8 what, char* buf);
// The fault text that replaces a value; false when there is none.
bool StrFlt(u8 s, char* buf);
bool StrWertFlt(u8 s, u8 what, char* buf);
// "0...100 ppm "
char* Range2Text(u8 s, char* buf);
// "1 day", "3 days"
char* Number2Days(u16 n, char* buf);

// The alarm thresholds of sensor s, one line each; `selected` (1-based)
// inverts a line, `keep` leaves it inverted after the label.
void ShowAlarms(u8 s, u8 selected, u8 keep);
void ShowAlarmLine(u8 s, u8 line, u8 selected, u8 keep, const char* text);
