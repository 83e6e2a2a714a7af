// Bump test and calibration intervals: the last ones done, the next ones due,
// and the sensor set of the last run.
#pragma once

#include "types.h"

#define BTCAL_BUMPTEST 0
#define BTCAL_CALIBRATION 1

// Last configuration record: per entry srnr, mknr, gas code (u16 each);
// entries 0-4 are the logical sensors, 5-7 stay zero. An older record held
// six entries.
#define LASTCONFIG_ENTRIES 8
#define LASTCONFIG_OLD_ENTRIES 6
#define LASTCONFIG_ENTRY_SIZE 6
#define LASTCONFIG_SIZE (LASTCONFIG_ENTRIES * LASTCONFIG_ENTRY_SIZE)
#define LASTCONFIG_OLD_SIZE (LASTCONFIG_OLD_ENTRIES * LASTCONFIG_ENTRY_SIZE)

struct interval_info_t {
    u32 last_bt_time;   // seconds, 0 = never
    u32 next_bt_time;   // seconds, 0 = no reminder
    u16 last_bt_result; // 0 = passed
    u16 last_cal_day;
    u16 next_cal_day; // 0 = no reminder
    u16 last_cal_failed;
};

// CheckIntervals: what is due next.
#define DUE_NOTHING -1
#define DUE_BUMPTEST 0
#define DUE_CALIBRATION 1

struct check_interval_result_t {
    s8 kind; // DUE_*
    u16 day;
    u8 overdue;
};

extern interval_info_t interval_info;

// Everything from the sensors' calibration dates and the stored bump test.
void IntervalInfo();
// Only the due times, from interval_info and the stored intervals.
void IntervalInfoNext();
// kind BTCAL_BUMPTEST or BTCAL_CALIBRATION; result 0 = passed.
void InsertIntoBTCalHistory(u8 kind, u32 time, u16 result);
void InvalidateLastBumptest();
void CheckIntervals(check_interval_result_t* result);
// Bit n set: logical sensor n carries another head than in the last run. The
// current set is stored as the new last configuration.
u8 CompareLastConfig();
