/*
 * Checks how the bump-test and calibration reminders are worked out from stored intervals and
 * sensor span days, and how results and the last sensor configuration are kept in internal memory.
 * IntervalInfo fills interval_info from the stored values and the measuring sensors, and
 * CheckIntervals then picks what is due next from it. Records and LastConfig add the simulated
 * bus, so that InsertIntoBTCalHistory, InvalidateLastBumptest and CompareLastConfig can be read
 * back from memory. Bump-test times are seconds, while calibration dates are day numbers, seconds
 * divided by 86400.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "clk.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "intervals.h"
#include "main.h"
#include "sensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

const u32 kDay = 86400;
const u32 kNow = 1456826400; // 2026-03-01 10:00:00
// kToday is kNow as a day number, the unit the calibration fields use.
const u16 kToday = (u16)(kNow / kDay);

// Sensor s measuring, its newest span on day span_day (0 = never calibrated).
void Measuring(u8 s, u16 span_day, bool span_failed = false) {
    sensors[s].flags |= SEN_FLAG_MEASURING;
    sensors[s].span_day = span_day;
    // Bit 1 of cal_fail_bits marks the newest span as failed.
    sensors[s].cal_fail_bits = span_failed ? 0x02 : 0x00;
}

class Intervals : public ::testing::Test {
protected:
    void SetUp() override {
        // Every global the interval code reads is zeroed, so no sensor is measuring until a test
        // says so.
        std::memset(sensors, 0, sizeof(sensors));
        std::memset(phys_mk, 0, sizeof(phys_mk));
        std::memset(i2c_int, 0, sizeof(i2c_int));
        std::memset(&interval_info, 0, sizeof(interval_info));
        err_int = 0;
        device.errors = 0;
        SetSeconds(kNow);
    }
    void Store(u16 bt_interval, u16 cal_interval, u32 last_bt = 0, u16 bt_result = 0) {
        // Intervals are in days; the last bump test is a time in seconds with its result beside
        // it.
        IntSet16(INT_BUMP_INTERVAL, bt_interval);
        IntSet16(INT_CAL_INTERVAL, cal_interval);
        IntSet32(INT_LAST_BUMP, last_bt);
        IntSet16(INT_BUMP_RESULT, bt_result);
    }
    LogCapture log;
};

TEST_F(Intervals, NextBumpTest) {
    struct Case {
        const char* what;
        u16 interval;
        u32 last;
        u16 result;
        u32 next;
    };
    // Interval 7: a pass six days ago is due in one day, a failure is due now, and a pass eight
    // days ago was due a day ago. A time of 0 or one in the future makes the test due now, and
    // interval 0 gives next 0.
    const Case cases[] = {
        {"passed six days ago", 7, kNow - 6 * kDay, 0, kNow + kDay},
        {"failed six days ago", 7, kNow - 6 * kDay, 1, kNow},
        {"passed eight days ago", 7, kNow - 8 * kDay, 0, kNow - kDay},
        {"never done", 7, 0, 0, kNow},
        {"dated in the future", 7, kNow + 60, 0, kNow},
        {"no reminder", 0, kNow - 6 * kDay, 1, 0},
    };
    for (const Case& c : cases) {
        Store(c.interval, 0, c.last, c.result);
        IntervalInfo();
        EXPECT_EQ(interval_info.last_bt_time, c.last) << c.what;
        EXPECT_EQ(interval_info.last_bt_result, c.result) << c.what;
        EXPECT_EQ(interval_info.next_bt_time, c.next) << c.what;
    }
    // Both failed cases log this line, with the time six days back and status 1.
    EXPECT_TRUE(log.contains("GetLastBumpSeconds: Time=" + std::to_string(kNow - 6 * kDay) +
                             ", status=1\n"));
}

TEST_F(Intervals, NextCalibration) {
    struct Sensor {
        u8 s;
        s16 days_ago; // -1: never calibrated
        bool failed;
    };
    struct Case {
        const char* what;
        u16 interval;
        std::vector<Sensor> sensors;
        u16 last;
        u16 failed;
        u16 next;
        const char* log;
    };
    // The oldest measuring sensor counts: 20 days ago plus 28 is 8 days ahead. A failed span is
    // due from its own day. No measuring sensor, or one never calibrated, gives last 0 and due
    // today, and a future date is due today.
    const Case cases[] = {
        {"one sensor", 28, {{2, 10, false}}, kToday - 10, 0, kToday + 18, nullptr},
        {"the oldest counts",
         28,
         {{2, 10, false}, {3, 20, false}, {4, 5, false}},
         kToday - 20,
         0,
         kToday + 8,
         nullptr},
        {"failed span: overdue since that day",
         28,
         {{2, 10, false}, {3, 12, true}},
         kToday - 12,
         1,
         kToday - 12,
         nullptr},
        {"no measuring sensor", 28, {}, 0, 0, kToday, "GetLastCalDay: Kein aktiver Sensor\n"},
        {"a sensor never calibrated",
         28,
         {{2, 10, true}, {3, -1, false}},
         0,
         0,
         kToday,
         "GetLastCalDay: Sensor 3 hat kein Kalibrierdatum\n"},
        {"dated in the future", 28, {{2, -5, false}}, kToday + 5, 0, kToday, nullptr},
        {"no reminder", 0, {{2, 40, true}}, kToday - 40, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Clearing the sensors again keeps the previous case's sensors from counting.
        SetUp();
        // A sensor out of measuring does not count, however old its date.
        sensors[1].span_day = 1;
        for (const Sensor& s : c.sensors)
            Measuring(s.s, s.days_ago == -1 ? 0 : (u16)(kToday - s.days_ago), s.failed);
        Store(7, c.interval);
        IntervalInfo();
        EXPECT_EQ(interval_info.last_cal_day, c.last) << c.what;
        EXPECT_EQ(interval_info.last_cal_failed, c.failed) << c.what;
        EXPECT_EQ(interval_info.next_cal_day, c.next) << c.what;
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.what;
        }
        // The log builds up across cases, so it is cleared for the next case's check.
        log.text.clear();
    }
}

TEST_F(Intervals, WhatIsDueNext) {
    struct Case {
        const char* what;
        u16 bt_interval;
        u32 next_bt;
        u16 next_cal;
        check_interval_result_t want;
    };
    const u32 kLater = kNow + 3600; // later today
    // A calibration overdue, due today, or within the bump interval after the bump test is
    // reported, on the bump test's day when it falls later. overdue is 1 when the day is past, or
    // when the bump time has been reached: now counts, an hour later does not. next 0 means
    // nothing scheduled.
    const Case cases[] = {
        {"nothing scheduled", 7, 0, 0, {DUE_NOTHING, 0, 0}},
        {"calibration overdue", 7, kNow + 2 * kDay, kToday - 3, {DUE_CALIBRATION, kToday - 3, 1}},
        {"calibration today", 7, kNow, kToday, {DUE_CALIBRATION, kToday, 1}},
        {"calibration within a bump interval of a due bump test",
         7,
         kNow,
         kToday + 3,
         {DUE_CALIBRATION, kToday, 1}},
        {"calibration beyond it", 7, kNow - kDay, kToday + 10, {DUE_BUMPTEST, kToday - 1, 1}},
        {"bump test later today", 7, kLater, 0, {DUE_BUMPTEST, kToday, 0}},
        {"bump test ahead, no calibration", 7, kNow + 2 * kDay, 0, {DUE_BUMPTEST, kToday + 2, 0}},
        {"calibration after the bump test but soon",
         7,
         kNow + 2 * kDay,
         kToday + 5,
         {DUE_CALIBRATION, kToday + 2, 0}},
        {"calibration after the bump test and far",
         7,
         kNow + 2 * kDay,
         kToday + 10,
         {DUE_BUMPTEST, kToday + 2, 0}},
        {"calibration first", 7, kNow + 4 * kDay, kToday + 1, {DUE_CALIBRATION, kToday + 1, 0}},
        {"calibration on the bump test's day",
         7,
         kNow + 4 * kDay,
         kToday + 4,
         {DUE_CALIBRATION, kToday + 4, 0}},
        {"calibration only", 0, 0, kToday + 5, {DUE_CALIBRATION, kToday + 5, 0}},
    };
    for (const Case& c : cases) {
        Store(c.bt_interval, 28);
        interval_info.next_bt_time = c.next_bt;
        interval_info.next_cal_day = c.next_cal;
        // Every field starts at 5, so CheckIntervals must write each one, even for DUE_NOTHING.
        check_interval_result_t r = {5, 5, 5};
        CheckIntervals(&r);
        EXPECT_EQ(r.kind, c.want.kind) << c.what;
        EXPECT_EQ(r.day, c.want.day) << c.what;
        EXPECT_EQ(r.overdue, c.want.overdue) << c.what;
    }
}

TEST_F(Intervals, CalibrationDueSoonReplacesTheBumpTestDueToday) {
    // Spans 25 days old are due in 3 days, and the bump test from 7 days ago is due now. The
    // calibration, within the interval, takes its place today and counts as overdue.
    Measuring(2, kToday - 25);
    Measuring(3, kToday - 25);
    Store(7, 28, kNow - 7 * kDay, 0);
    IntervalInfo();
    check_interval_result_t r;
    CheckIntervals(&r);
    EXPECT_EQ(r.kind, DUE_CALIBRATION);
    EXPECT_EQ(r.day, kToday);
    EXPECT_EQ(r.overdue, 1);
}

TEST_F(Intervals, WithoutCalibrationIntervalOnlyBumpTestsAreReported) {
    // With calibration interval 0, the failed 400-day-old span is ignored. The bump test from 5
    // days ago is reported for 2 days ahead, and with both intervals 0 nothing is due.
    Measuring(2, kToday - 400, true); // long overdue, were reminders on
    Store(7, 0, kNow - 5 * kDay, 0);
    IntervalInfo();
    check_interval_result_t r;
    CheckIntervals(&r);
    EXPECT_EQ(r.kind, DUE_BUMPTEST);
    EXPECT_EQ(r.day, kToday + 2);
    EXPECT_EQ(r.overdue, 0);

    IntSet16(INT_BUMP_INTERVAL, 0);
    IntervalInfo();
    CheckIntervals(&r);
    EXPECT_EQ(r.kind, DUE_NOTHING);
}

// ---- records in the internal memory -------------------------------------------

class Records : public Intervals {
protected:
    void SetUp() override {
        Intervals::SetUp();
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }
    // The internal data record as stored, empty when it does not read back.
    Bytes StoredIntern() {
        Bytes b(INT_SIZE);
        // A nonzero code from the mirrored read means the record was never written or fails its
        // check.
        if (I2C_Read_2x(I2C_EEP_INT, EEP_INT_ADDR, b.data(), INT_SIZE))
            return {};
        return b;
    }
    static u32 Get32(const Bytes& b, int ofs) {
        // Little-endian 32-bit field at ofs.
        return (u32)(b[ofs] | (b[ofs + 1] << 8) | (b[ofs + 2] << 16) | ((u32)b[ofs + 3] << 24));
    }
    static u16 Get16(const Bytes& b, int ofs) { return (u16)(b[ofs] | (b[ofs + 1] << 8)); }
};

TEST_F(Records, BumpTestIsStoredAndRescheduled) {
    // The older failed bump test must be replaced in memory and in interval_info. The next test
    // falls 7 days after the new one, and a failing result 3 makes it due at once.
    Store(7, 28, kNow - 20 * kDay, 1);
    IntervalInfo();
    const u32 when = kNow - 2 * kDay;
    InsertIntoBTCalHistory(BTCAL_BUMPTEST, when, 0);

    EXPECT_TRUE(log.contains("InsertIntoBTCalHistory (btcal=0)\n"));
    EXPECT_EQ(interval_info.last_bt_time, when);
    EXPECT_EQ(interval_info.last_bt_result, 0);
    EXPECT_EQ(interval_info.next_bt_time, when + 7 * kDay);
    const Bytes stored = StoredIntern();
    ASSERT_EQ(stored.size(), (size_t)INT_SIZE);
    EXPECT_EQ(Get32(stored, INT_LAST_BUMP), when);
    EXPECT_EQ(Get16(stored, INT_BUMP_RESULT), 0);

    InsertIntoBTCalHistory(BTCAL_BUMPTEST, when, 3);
    EXPECT_EQ(Get16(StoredIntern(), INT_BUMP_RESULT), 3);
    EXPECT_EQ(interval_info.next_bt_time, GetSeconds()); // failed: due at once
}

TEST_F(Records, CalibrationSetsItsDayAndTheBumpTestResult) {
    struct Case {
        u16 result;
        u16 next_cal;
    };
    const u32 when = kNow - 3 * kDay;
    const u16 day = kToday - 3;
    // A passed calibration is next due 28 days after its day, and a failed one on its own day.
    const Case cases[] = {{0, (u16)(day + 28)}, {1, day}};
    for (const Case& c : cases) {
        // The stored bump result is set opposite to the calibration result, so its change shows
        // that the calibration wrote it.
        Store(7, 28, kNow - 20 * kDay, c.result ? 0 : 1);
        IntervalInfo();
        InsertIntoBTCalHistory(BTCAL_CALIBRATION, when, c.result);

        EXPECT_EQ(interval_info.last_cal_day, day);
        EXPECT_EQ(interval_info.last_cal_failed, c.result);
        EXPECT_EQ(interval_info.next_cal_day, c.next_cal);
        // The bump test's time stays; only its stored result follows the calibration.
        const Bytes stored = StoredIntern();
        ASSERT_EQ(stored.size(), (size_t)INT_SIZE);
        EXPECT_EQ(Get32(stored, INT_LAST_BUMP), kNow - 20 * kDay);
        EXPECT_EQ(Get16(stored, INT_BUMP_RESULT), c.result);
        EXPECT_EQ(interval_info.last_bt_time, kNow - 20 * kDay);
    }
    EXPECT_TRUE(log.contains("InsertIntoBTCalHistory (btcal=1)\n"));
}

TEST_F(Records, InvalidatingTheLastBumpTest) {
    Store(7, 28, kNow - kDay, 0);
    IntervalInfo();
    // The bump result is marked failed (1) in memory and in interval_info. After IntervalInfoNext
    // recomputes, the bump test is due now.
    InvalidateLastBumptest();
    EXPECT_TRUE(log.contains("InvalidateLastBumptest\n"));
    EXPECT_EQ(interval_info.last_bt_result, 1);
    EXPECT_EQ(Get16(StoredIntern(), INT_BUMP_RESULT), 1);
    IntervalInfoNext();
    EXPECT_EQ(interval_info.next_bt_time, GetSeconds());
}

TEST_F(Records, InvalidatingWithoutABumpTestWritesNothing) {
    // With no bump-test time stored, invalidating changes nothing, and the record still does not
    // read back.
    Store(7, 28, 0, 0);
    IntervalInfo();
    InvalidateLastBumptest();
    EXPECT_EQ(interval_info.last_bt_result, 0);
    EXPECT_EQ(IntGet16(INT_BUMP_RESULT), 0);
    EXPECT_TRUE(StoredIntern().empty()); // the erased memory was not touched
}

// ---- last configuration ---------------------------------------------------------

struct Head {
    u16 srnr, mknr, ga;
};

class LastConfig : public Records {
protected:
    void SetUp() override {
        Records::SetUp();
        // Logical sensors 1-4 on physical 0-3; sensor 0 (second range) is off.
        const Head heads[NPHYS] = {
            {31407, 33201, 92}, {21345, 34102, 56}, {52218, 37701, 89}, {40711, 23100, 59}};
        // Physical head p is logical sensor p+1, measuring with span day 100.
        for (u8 p = 0; p < NPHYS; p++) {
            phys_mk[p].srnr = heads[p].srnr;
            phys_mk[p].mknr = heads[p].mknr;
            Measuring((u8)(p + 1), 100);
            sensors[p + 1].sgas.ga = (u8)heads[p].ga;
        }
    }
    // The record the current sensors give.
    static Bytes Current() {
        // One LASTCONFIG_ENTRY_SIZE entry per logical sensor: measuring ones hold their head's
        // values, and the others stay zero.
        Bytes b(LASTCONFIG_SIZE, 0);
        for (u8 s = 0; s < NSENSORS; s++) {
            if (!IsMeasuring(s))
                continue;
            const ram_mk_t& mk = phys_mk[Logical2Physical(s)];
            Put(b, s, {mk.srnr, mk.mknr, sensors[s].sgas.ga});
        }
        return b;
    }
    static void Put(Bytes& b, u8 entry, const Head& h) {
        // The three values go in as little-endian 16-bit words at the start of the entry.
        const u16 v[3] = {h.srnr, h.mknr, h.ga};
        for (int i = 0; i < 3; i++) {
            b[LASTCONFIG_ENTRY_SIZE * entry + 2 * i] = (u8)v[i];
            b[LASTCONFIG_ENTRY_SIZE * entry + 2 * i + 1] = (u8)(v[i] >> 8);
        }
    }
    Bytes StoredConfig(u16 n = LASTCONFIG_SIZE) {
        Bytes b(n);
        if (I2C_Read_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, b.data(), n))
            return {};
        return b;
    }
};

TEST_F(LastConfig, ExchangedHeadsAreFound) {
    struct Case {
        const char* what;
        u8 entry;
        Head stored;
        bool measuring;
        u8 mask;
    };
    // Bit n is set when measuring sensor n's srnr or mknr differs from entry n. A differing ga
    // alone sets nothing, and neither does a sensor not measuring. Sensor 0 measuring against its
    // zero entry sets bit 0.
    const Case cases[] = {
        {"same sensors", 1, {31407, 33201, 92}, true, 0x00},
        {"other serial number", 3, {52219, 37701, 89}, true, 0x08},
        {"other head type", 2, {21345, 34101, 56}, true, 0x04},
        {"only the gas differs", 4, {40711, 23100, 60}, true, 0x00},
        {"sensor not measuring", 2, {1, 2, 56}, false, 0x00},
        {"second range switched on", 0, {0, 0, 0}, true, 0x01},
    };
    for (const Case& c : cases) {
        // Fresh sensors each case, because the previous case may have stopped or started one.
        SetUp();
        Bytes stored = Current();
        Put(stored, c.entry, c.stored);
        ASSERT_EQ(I2C_Write_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, stored.data(), LASTCONFIG_SIZE),
                  0);
        if (!c.measuring)
            sensors[c.entry].flags = 0;
        else if (c.entry == 0)
            Measuring(0, 100);

        EXPECT_EQ(CompareLastConfig(), c.mask) << c.what;
        // After each comparison the stored record is replaced by the current sensors.
        EXPECT_EQ(StoredConfig(), Current()) << c.what;
        EXPECT_FALSE(log.contains("CompareLastConfig")) << c.what;
    }
}

TEST_F(LastConfig, OldShortRecordIsWidened) {
    Bytes old = Current();
    old.resize(LASTCONFIG_OLD_SIZE);
    // Entry 5 belongs to no measuring sensor, so the stray 0x55 sets no bit and is overwritten
    // when the widened record is written.
    old[LASTCONFIG_ENTRY_SIZE * 2] ^= 1; // sensor 2 had another serial number
    old[LASTCONFIG_ENTRY_SIZE * 5] = 0x55;
    ASSERT_EQ(I2C_Write_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, old.data(), LASTCONFIG_OLD_SIZE), 0);

    EXPECT_EQ(CompareLastConfig(), 0x04);
    EXPECT_TRUE(log.contains("*** CompareLastConfig: EEPROM nicht initialisiert oder zu kurz\n"));
    EXPECT_TRUE(log.contains("*** CompareLastConfig: Datensatz von 6 auf 8 erweitert\n"));
    EXPECT_EQ(StoredConfig(), Current());
}

TEST_F(LastConfig, ErasedMemoryComparesNothingAndIsInitialised) {
    // An erased record fails to read, so no sensor is reported as exchanged, and a record of the
    // current sensors is written.
    EXPECT_EQ(CompareLastConfig(), 0);
    EXPECT_TRUE(log.contains("*** CompareLastConfig: EEPROM nicht initialisiert oder zu kurz\n"));
    EXPECT_FALSE(log.contains("erweitert"));
    EXPECT_EQ(StoredConfig(), Current());
}

} // namespace
