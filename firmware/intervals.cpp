/*
 * Works out when the next bump test and calibration are due and which one to announce.
 * IntervalInfo fills the shared interval_info from the measuring sensors' span days and the stored
 * bump test. IntervalInfoNext then derives the due fields from interval_info and the stored
 * intervals, and InsertIntoBTCalHistory updates interval_info after a test and derives them again.
 * CheckIntervals only reads the due fields. CompareLastConfig keeps the sensor heads of the last
 * run in the internal EEPROM.
 */
#include "intervals.h"

#include "clk.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "sensor.h"
#include "sim_hooks.h"

#define SECONDS_PER_DAY 86400UL

interval_info_t interval_info;

// The oldest newest-span day of the measuring sensors; 0 when there is none.
static u16 GetLastCalDay(u16* failed) {
    // Starts above any masked day, so the first measuring sensor always replaces it. A measuring
    // sensor with day 0 pulls the result to 0, which IntervalInfoNext treats as no calibration
    // known.
    u16 day = 0xFFFF;
    u8 any = 0;
    u8 span_failed = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        if (!IsMeasuring(s))
            continue;
        any = 1;
        u16 d = (u16)(sensors[s].span_day & 0x7FFF);
        if (d == 0)
            sim_log("*** GetLastCalDay: Sensor %d hat kein Kalibrierdatum\n", s);
        if (d < day)
            day = d;
        // Any measuring sensor with this bit marks the result failed, not only the one with the
        // oldest day.
        if (sensors[s].cal_fail_bits & 0x02)
            span_failed = 1;
    }
    if (!any) {
        sim_log("*** GetLastCalDay: Kein aktiver Sensor\n");
        day = 0;
    }
    *failed = (day != 0 && span_failed) ? 1 : 0;
    return day;
}

void IntervalInfo() {
    u16 failed;
    interval_info.last_cal_day = GetLastCalDay(&failed);
    interval_info.last_cal_failed = failed;
    interval_info.last_bt_time = IntGet32(INT_LAST_BUMP);
    interval_info.last_bt_result = IntGet16(INT_BUMP_RESULT);
    sim_log("GetLastBumpSeconds: Time=%d, status=%d\n", (int)interval_info.last_bt_time,
            (int)interval_info.last_bt_result);
    IntervalInfoNext();
}

void IntervalInfoNext() {
    u32 now = GetSeconds();
    u16 today = Seconds2Days(now);

    // A failed, unknown or future-dated bump test is due at once.
    u16 bt_interval = IntGet16(INT_BUMP_INTERVAL);
    u32 last_bt = interval_info.last_bt_time;
    // Days times 86400 in 32 bits: last_bt 1000000 with a 30-day interval gives 3592000. An
    // interval of 0 turns the reminder off.
    if (bt_interval == 0)
        interval_info.next_bt_time = 0;
    else if (last_bt == 0 || interval_info.last_bt_result != 0 || now < last_bt)
        interval_info.next_bt_time = now;
    else
        interval_info.next_bt_time = last_bt + bt_interval * SECONDS_PER_DAY;

    // A failed calibration stays due from its own day on, so it shows as overdue.
    u16 cal_interval = IntGet16(INT_CAL_INTERVAL);
    u16 last_cal = interval_info.last_cal_day;
    // With a 180-day interval, last_cal 1000 passed gives 1180. If it failed, the result is 1000,
    // which CheckIntervals reports as overdue on any later day. A last day of 0, or one after
    // today, counts as due today.
    if (cal_interval == 0)
        interval_info.next_cal_day = 0;
    else if (last_cal == 0 || today < last_cal)
        interval_info.next_cal_day = today;
    else if (interval_info.last_cal_failed)
        interval_info.next_cal_day = last_cal;
    else
        interval_info.next_cal_day = (u16)(last_cal + cal_interval);
}

// A calibration leaves the stored bump time as it was and sets its day only in interval_info. Both
// due fields are derived again at the end.
void InsertIntoBTCalHistory(u8 kind, u32 time, u16 result) {
    sim_log("InsertIntoBTCalHistory (btcal=%d)\n", kind);
    if (kind == BTCAL_BUMPTEST) {
        IntSet32(INT_LAST_BUMP, time);
        IntSet16(INT_BUMP_RESULT, result);
        Para_Intern_Write();
        interval_info.last_bt_time = time;
        interval_info.last_bt_result = result;
    } else if (kind == BTCAL_CALIBRATION) {
        // Calibration gas reached the sensors as well, so its outcome also
        // stands as the stored bump test result.
        IntSet16(INT_BUMP_RESULT, result);
        Para_Intern_Write();
        interval_info.last_cal_day = Seconds2Days(time);
        interval_info.last_cal_failed = result;
    }
    IntervalInfoNext();
}

// Only a recorded bump test is marked failed; with time 0 it is already due at once. next_bt_time
// keeps its value until the next IntervalInfoNext.
void InvalidateLastBumptest() {
    sim_log("InvalidateLastBumptest\n");
    if (IntGet32(INT_LAST_BUMP) != 0) {
        IntSet16(INT_BUMP_RESULT, 1);
        Para_Intern_Write();
    }
    if (interval_info.last_bt_time != 0)
        interval_info.last_bt_result = 1;
}

void CheckIntervals(check_interval_result_t* r) {
    u32 now = GetSeconds();
    u16 today = Seconds2Days(now);
    u16 bt_interval = IntGet16(INT_BUMP_INTERVAL);
    u32 next_bt = interval_info.next_bt_time;
    u16 next_cal = interval_info.next_cal_day;

    r->kind = DUE_NOTHING;
    r->day = 0;
    r->overdue = 0;
    if (next_bt == 0 && next_cal == 0)
        return;

    if (next_cal != 0 && next_cal <= today) {
        r->kind = DUE_CALIBRATION;
        r->day = next_cal;
        r->overdue = 1;
        return;
    }

    if (next_bt == 0) {
        r->kind = DUE_CALIBRATION;
        r->day = next_cal;
        return;
    }

    // A calibration close ahead replaces the bump test: it tests the sensors too.
    u16 bt_day = Seconds2Days(next_bt);
    // A calibration counts as soon when it is due within one bump interval of today: with today
    // 1000 and interval 30, any next_cal up to 1030 counts.
    u8 cal_soon = next_cal != 0 && next_cal <= (u32)today + bt_interval;
    r->day = bt_day;
    if (bt_day <= today) {
        if (cal_soon) {
            r->kind = DUE_CALIBRATION;
            r->overdue = 1;
        } else {
            r->kind = DUE_BUMPTEST;
            r->overdue = now >= next_bt;
        }
        return;
    }

    r->kind = DUE_BUMPTEST;
    if (next_cal == 0)
        return;
    // With today 1000, interval 30 and bt_day 1010, next_cal 1025 reports a calibration on day
    // 1010, while next_cal 1005 reports a calibration on day 1005.
    if (next_cal > bt_day) {
        if (cal_soon)
            r->kind = DUE_CALIBRATION;
    } else {
        r->kind = DUE_CALIBRATION;
        r->day = next_cal;
    }
}

static u16 Get16(const u8* p) {
    return (u16)(p[0] | (p[1] << 8));
}

static void Put16(u8* p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

u8 CompareLastConfig() {
    u8 cfg[LASTCONFIG_SIZE];
    u8 known = 1;
    // If the 48-byte read fails, the older 36-byte record is tried and its missing entries are
    // zeroed. If that fails too, no sensor is flagged and a fresh record is written.
    if (I2C_Read_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, cfg, LASTCONFIG_SIZE)) {
        sim_log("*** CompareLastConfig: EEPROM nicht initialisiert oder zu kurz\n");
        if (I2C_Read_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, cfg, LASTCONFIG_OLD_SIZE) == 0) {
            sim_log("*** CompareLastConfig: Datensatz von 6 auf 8 erweitert\n");
            for (u8 i = LASTCONFIG_OLD_SIZE; i < LASTCONFIG_SIZE; i++)
                cfg[i] = 0;
        } else {
            known = 0;
        }
    }

    u8 changed = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        u8* e = cfg + LASTCONFIG_ENTRY_SIZE * s;
        if (!IsMeasuring(s)) {
            Put16(e, 0);
            Put16(e + 2, 0);
            Put16(e + 4, 0);
            continue;
        }
        const ram_mk_t* mk = &phys_mk[Logical2Physical(s)];
        // Only the serial and head numbers are compared; the gas code is just stored. Example:
        // sensor 2 with a new head gives 0x04.
        if (known && (Get16(e) != mk->srnr || Get16(e + 2) != mk->mknr))
            changed = (u8)(changed | (1 << s));
        Put16(e, mk->srnr);
        Put16(e + 2, mk->mknr);
        Put16(e + 4, SensorGasCode(s));
    }
    for (u8 i = LASTCONFIG_ENTRY_SIZE * NSENSORS; i < LASTCONFIG_SIZE; i++)
        cfg[i] = 0;
    I2C_Write_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, cfg, LASTCONFIG_SIZE);
    return changed;
}
