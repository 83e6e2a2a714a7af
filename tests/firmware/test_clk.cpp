/*
 * Checks the firmware's calendar, time formatting and clock-chip code against the C library and a
 * simulated I2C clock. The Calendar tests turn each day from 1980 to 2099 into date, time of day,
 * weekday and the seven BCD registers, and compare them with gmtime_r. Helpers convert between the
 * firmware's seconds since kEpoch1980 and struct tm. The Strings tests format times and dates for
 * both regions and several month-name sets. The Chip fixture starts the simulated core on a
 * virtual clock at 2026-03-01 10:00 and creates the simulated bus devices, so each Chip test sees
 * a clock running from kStart.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "Timestamp.h"
#include "clk.h"
#include "cnv.h"
#include "hardware.h"
#include "i2c.h"
#include "main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using Regs = std::vector<u8>;

const time_t kEpoch1980 = 315532800; // 1980-01-01 00:00 UTC in Unix seconds
const u16 kLastDay2099 = 43829;      // 2099-12-31

// Turns firmware seconds into broken-down UTC by adding the 1980 offset; gmtime_r fills the
// caller's struct rather than a shared one.
struct tm Utc(u32 t) {
    time_t unix_time = kEpoch1980 + (time_t)t;
    struct tm tm;
    gmtime_r(&unix_time, &tm);
    return tm;
}

// Inverse of Utc. timegm reads the fields as UTC, so no local zone or daylight shift enters the
// result; Longsec(1980, 1, 1, 0, 0, 0) is 0.
u32 Longsec(int year, int month, int day, int h, int m, int s) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return (u32)(timegm(&tm) - kEpoch1980);
}

// Packs a two-digit value as BCD, e.g. 45 gives (4 << 4) | 5 = 0x45; only 0 to 99 fit.
u8 Bcd(int v) {
    return (u8)(((v / 10) << 4) | (v % 10));
}

// Seven registers in the order Longsec2BCD writes them: seconds, minutes, hours, day, weekday,
// month, year.
Regs ToRegs(u32 t) {
    Regs r(7);
    Longsec2BCD(t, r.data());
    return r;
}

std::string Date(const struct tm& tm) {
    char buf[32];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

TEST(Calendar, AgreesWithTheStandardLibraryFrom1980To2099) {
    // Day 0 through kLastDay2099 inclusive, 43830 days, covering every leap day and the 2000
    // century change.
    for (u32 d = 0; d <= kLastDay2099; d++) {
        // A different time of day each day, so every hour, minute and second comes up.
        u32 t = d * 86400 + (d * 7919) % 86400;
        struct tm tm = Utc(t);
        const std::string when = Date(tm);

        dmy_t dmy;
        Days2Dmy((u16)d, &dmy);
        ASSERT_EQ(dmy.day, tm.tm_mday) << when;
        ASSERT_EQ(dmy.month, tm.tm_mon + 1) << when;
        ASSERT_EQ(dmy.year, tm.tm_year % 100) << when;

        ASSERT_EQ(Seconds2Days(t), d) << when;
        hms_t hms;
        Seconds2Hms(t, &hms);
        ASSERT_EQ(hms.hours, tm.tm_hour) << when;
        ASSERT_EQ(hms.minutes, tm.tm_min) << when;
        ASSERT_EQ(hms.seconds, tm.tm_sec) << when;
        // SecondsOfDay must equal hours*3600 + minutes*60 + seconds, e.g. 14:03:07 gives 50587.
        ASSERT_EQ(SecondsOfDay(t), (u32)(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec)) << when;

        // DayOfWeek takes no argument, so the time is set first. tm_wday counts from Sunday = 0;
        // (tm_wday + 6) % 7 maps Sunday to 6 and Monday to 0.
        SetSeconds(t);
        ASSERT_EQ(DayOfWeek(), (tm.tm_wday + 6) % 7) << when; // 0 = Monday

        // The month register carries 0x80 for years before 2000 and none from 2000 on. The weekday
        // register is expected as 0.
        const u8 century = tm.tm_year < 100 ? 0x80 : 0x00;
        const Regs want = {Bcd(tm.tm_sec),
                           Bcd(tm.tm_min),
                           Bcd(tm.tm_hour),
                           Bcd(tm.tm_mday),
                           0,
                           (u8)(Bcd(tm.tm_mon + 1) | century),
                           Bcd(tm.tm_year % 100)};
        // Both directions are checked, so the registers written for a time decode back to exactly
        // that time.
        ASSERT_EQ(ToRegs(t), want) << when;
        ASSERT_EQ(BCD2Longsec(want.data()), t) << when;
    }
}

TEST(Calendar, NotableDays) {
    struct Case {
        u16 day;
        dmy_t dmy;
    };
    // Day 59 is 29 February 1980 and day 7364 is 29 February 2000, so the century year counts as a
    // leap year. The year field holds only the last two digits, 2000 giving 0.
    const Case cases[] = {
        {0, {1, 1, 80}},     {59, {29, 2, 80}},     {365, {31, 12, 80}},  {366, {1, 1, 81}},
        {1520, {29, 2, 84}}, {1460, {31, 12, 83}},  {7304, {31, 12, 99}}, {7305, {1, 1, 0}},
        {7364, {29, 2, 0}},  {43829, {31, 12, 99}},
    };
    for (const Case& c : cases) {
        dmy_t dmy;
        Days2Dmy(c.day, &dmy);
        EXPECT_EQ(dmy.day, c.dmy.day) << c.day;
        EXPECT_EQ(dmy.month, c.dmy.month) << c.day;
        EXPECT_EQ(dmy.year, c.dmy.year) << c.day;
    }
}

TEST(Calendar, CenturyBitAtTheTurnOf2000) {
    const u32 last = Longsec(1999, 12, 31, 23, 59, 59);
    // 0x92 is month 12 with the 0x80 century bit; one second later the month register is 0x01
    // without it.
    EXPECT_EQ(ToRegs(last), (Regs{0x59, 0x59, 0x23, 0x31, 0x00, 0x92, 0x99}));
    EXPECT_EQ(ToRegs(last + 1), (Regs{0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00}));
}

TEST(Calendar, RegistersAreDecodedWithoutTheirSpareBits) {
    struct Case {
        Regs regs;
        u32 want;
    };
    const Case cases[] = {
        // Century bit with year 85: December 1985.
        {{0x00, 0x00, 0x00, 0x15, 0x00, 0x92, 0x85}, Longsec(1985, 12, 15, 0, 0, 0)},
        {{0x30, 0x45, 0x12, 0x15, 0x00, 0x92, 0x85}, Longsec(1985, 12, 15, 12, 45, 30)},
        // Minute bit 7, hour and day bits 6-7, the weekday and the month's
        // bits 5-6 are not part of the time.
        {{0x30, 0xC5, 0xD2, 0xD5, 0x06, 0xF2, 0x85}, Longsec(1985, 12, 15, 12, 45, 30)},
        {{0x00, 0x00, 0x12, 0x01, 0x00, 0x01, 0x00}, CLK_FALLBACK_TIME},
        {{0x59, 0x59, 0x23, 0x29, 0x00, 0x02, 0x24}, Longsec(2024, 2, 29, 23, 59, 59)},
        {{0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x24}, Longsec(2024, 3, 1, 0, 0, 0)},
    };
    // The case with 12:00 on day 01, month 01, year 00 decodes to CLK_FALLBACK_TIME, the value the
    // chip is later reset to.
    for (const Case& c : cases)
        EXPECT_EQ(BCD2Longsec(c.regs.data()), c.want) << Date(Utc(c.want));
}

// ---- display strings -----------------------------------------------------------

class Strings : public ::testing::Test {
protected:
    // Region and language are globals that the tests change, so each test starts from region 0 and
    // language 0.
    void SetUp() override {
        device.lel_standard = 0;
        sprache = 0;
    }
};

TEST_F(Strings, TimeInBothRegions) {
    struct Case {
        int h, m, s;
        u8 region, mode;
        const char* want;
    };
    // In region 1, mode 2 gives "hh:mm AM", mode 1 drops the space and mode 0 gives 24-hour time
    // with seconds. Region 0 gives 24-hour time with seconds even in mode 2.
    const Case cases[] = {
        {0, 30, 0, 1, 2, "12:30 AM"},
        {0, 30, 0, 1, 1, "12:30AM"},
        {0, 30, 0, 1, 0, "00:30:00"},
        {0, 30, 0, 0, 2, "00:30:00"},
        {9, 5, 7, 1, 2, "09:05 AM"},
        {11, 59, 59, 1, 1, "11:59AM"},
        {13, 5, 9, 1, 1, "01:05PM"},
        {23, 59, 59, 1, 2, "11:59 PM"},
        {23, 59, 59, 0, 1, "23:59:59"},
        // The hour after noon keeps the instrument's 00 PM.
        {12, 15, 0, 1, 2, "00:15 PM"},
    };
    for (const Case& c : cases) {
        device.lel_standard = c.region;
        char buf[CLK_TIME_SIZE + 8];
        // Filling with '#' means a result without its terminator fails the string compare instead
        // of passing by chance.
        std::memset(buf, '#', sizeof(buf));
        const u32 t = Longsec(2026, 3, 1, c.h, c.m, c.s);
        // Longsec2Time returns the buffer it was given. The length check below keeps each result,
        // terminator included, within CLK_TIME_SIZE.
        EXPECT_EQ(Longsec2Time(t, buf, c.mode), buf);
        EXPECT_STREQ(buf, c.want) << c.h << ":" << c.m << " region " << (int)c.region << " mode "
                                  << (int)c.mode;
        EXPECT_LE(std::strlen(buf) + 1, (size_t)CLK_TIME_SIZE);
    }
}

TEST_F(Strings, DateInBothRegionsAndThreeLanguages) {
    struct Case {
        int year, month, day;
        u8 region, language_index;
        const char* want;
    };
    // Region 0 writes day.month.year and region 1 month/day/year; the language index alone picks
    // the month abbreviation.
    const Case cases[] = {
        {2026, 12, 5, 0, 0, "05.Dez.2026"},   {2026, 12, 5, 1, 1, "Dec/05/2026"},
        {2026, 12, 5, 0, 2, "05.Dic.2026"},   {2026, 12, 5, 1, 2, "Dic/05/2026"},
        {1999, 3, 1, 0, 0, "01.M\x8Cr.1999"}, {2000, 3, 1, 0, 1, "01.Mar.2000"},
        {1980, 1, 1, 0, 0, "01.Jan.1980"},    {2079, 12, 31, 1, 1, "Dec/31/2079"},
        {2024, 10, 9, 0, 0, "09.Okt.2024"},   {2024, 1, 9, 0, 2, "09.Ene.2024"},
        {2080, 1, 1, 0, 1, "01.Jan.2080"},    {2099, 12, 31, 0, 0, "31.Dez.2099"},
    };
    for (const Case& c : cases) {
        device.lel_standard = c.region;
        sprache = c.language_index;
        char buf[CLK_DATE_SIZE];
        // The date is turned into a day number at midnight, the form Days2Datestr takes.
        const u16 d = Seconds2Days(Longsec(c.year, c.month, c.day, 0, 0, 0));
        EXPECT_EQ(Days2Datestr(d, buf), buf);
        EXPECT_STREQ(buf, c.want);
    }
}

TEST_F(Strings, DateAndTime) {
    const u32 t = Longsec(2026, 12, 5, 14, 3, 7);
    char buf[CLK_DATETIME_SIZE];
    // Longsec2DateTime writes the date, a space, then the time in the given mode; in region 0 mode
    // 2 still gives seconds.
    EXPECT_STREQ(Longsec2DateTime(t, buf, 2), "05.Dez.2026 14:03:07");
    device.lel_standard = 1;
    sprache = 1;
    EXPECT_STREQ(Longsec2DateTime(t, buf, 2), "Dec/05/2026 02:03 PM");
    EXPECT_STREQ(Longsec2DateTime(t, buf, 0), "Dec/05/2026 14:03:07");
}

// ---- the clock chip -------------------------------------------------------------

// Answers reads with a stopped clock and refuses every data byte written.
class StuckClock : public SimI2CSlave {
public:
    StuckClock() : SimI2CSlave(I2C_RTC) {}
    // The first byte after the address sets the register pointer (low four bits). Every later data
    // byte returns -1, so register contents can never be written.
    int writeData(unsigned char b) override {
        if (state == SIM_I2C_ADDRESSED) {
            pointer = b & 0x0F;
            state = SIM_I2C_DATA;
            return 0;
        }
        return -1;
    }
    // A byte is given only in the data state and for a read; the pointer wraps within the 16
    // registers.
    int readData(unsigned char, unsigned char* b) override {
        if (state != SIM_I2C_DATA || !direction)
            return -1;
        *b = regs[pointer++ & 0x0F];
        return 0;
    }
    u8 pointer = 0;
    u8 regs[16] = {0, 0, 0x80, 0x10, 0x10, 0x10, 0, 0x03, 0x26};
};

class Chip : public ::testing::Test {
protected:
    // The virtual clock is set before the core is initialised and the devices are created, so the
    // chip starts at kStart.
    void SetUp() override {
        orn::Timestamp start;
        ASSERT_TRUE(orn::Timestamp::parseIso("2026-03-01T10:00:00", start));
        sim_use_virtual_clock(start.micros());
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
    }
    // Undoes SetUp in reverse order, so later tests run on the wall clock with an empty bus.
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }
    // Sets the chip's registers directly, as a battery change would leave them.
    void LoadRegisters(const Regs& time_regs) {
        // Writes seven bytes starting at register 2, where the time registers begin.
        ASSERT_EQ(I2C_Write(I2C_RTC, 2, time_regs.data(), 7, 'W'), 0);
    }
    // Reads all 16 registers straight from the simulated chip, without using the bus.
    Regs ChipRegisters() const {
        Regs r(16);
        for (int i = 0; i < 16; i++)
            r[i] = sim_rtc->reg(i);
        return r;
    }

    LogCapture log;
    const u32 kStart = Longsec(2026, 3, 1, 10, 0, 0);
};

TEST_F(Chip, ReadGivesTheChipTime) {
    u32 t = 0;
    EXPECT_EQ(ClockRead(&t), CLK_OK);
    // One second of slack, since the virtual clock may tick between SetUp and the read.
    EXPECT_GE(t, kStart);
    EXPECT_LE(t, kStart + 1);
}

TEST_F(Chip, WrittenTimeIsReadBack) {
    const u32 times[] = {Longsec(1999, 12, 31, 23, 59, 58), Longsec(2000, 2, 29, 6, 7, 8),
                         Longsec(1985, 12, 15, 12, 45, 30), Longsec(2026, 3, 1, 0, 0, 0),
                         Longsec(2085, 12, 15, 12, 45, 30)};
    for (u32 want : times) {
        ASSERT_EQ(ClockWrite(want), 0) << Date(Utc(want));
        const Regs regs = ChipRegisters();
        // After every write, registers 0 and 1 hold zero and registers 9 to 15 hold the same fixed
        // bytes, whatever the time written.
        EXPECT_EQ(Regs(regs.begin(), regs.begin() + 2), (Regs{0x00, 0x00}));
        EXPECT_EQ(Regs(regs.begin() + 9, regs.end()),
                  (Regs{0x80, 0x80, 0x80, 0x80, 0x03, 0x03, 0x00}));
        u32 t = 0;
        ASSERT_EQ(ClockRead(&t), CLK_OK);
        EXPECT_GE(t, want) << Date(Utc(want));
        EXPECT_LE(t, want + 1) << Date(Utc(want));
    }
}

TEST_F(Chip, LostTimeIsResetToTheFallback) {
    LoadRegisters({0x00, 0x00, 0x12, 0x01, 0x00, 0x13, 0x26}); // month 13: the chip stops
    ASSERT_EQ(sim_rtc->invalidFlag(), SimRTC::kInvalidTime);

    u32 t = 0;
    // A lost time gives CLK_TIME_LOST and the fallback time. The chip is then rewritten: its
    // invalid flag clears and its control registers match those after ClockWrite.
    EXPECT_EQ(ClockRead(&t), CLK_TIME_LOST);
    EXPECT_EQ(t, CLK_FALLBACK_TIME);
    EXPECT_EQ(sim_rtc->invalidFlag(), 0);
    const Regs regs = ChipRegisters();
    EXPECT_EQ(regs[0], 0x00);
    EXPECT_EQ(regs[1], 0x00);
    EXPECT_EQ(Regs(regs.begin() + 9, regs.end()), (Regs{0x80, 0x80, 0x80, 0x80, 0x03, 0x03, 0x00}));

    // From now on the chip runs from 2000-01-01 12:00.
    t = 0;
    EXPECT_EQ(ClockRead(&t), CLK_OK);
    EXPECT_GE(t, CLK_FALLBACK_TIME);
    EXPECT_LE(t, CLK_FALLBACK_TIME + 1);
}

TEST_F(Chip, MissingChipGivesTheFallbackAndABusError) {
    // Only the internal EEPROM stays attached, so the bus itself works but no device answers at
    // the clock's address.
    sim_i2c_bus.detachAll();
    sim_i2c_bus.attachSlave(eep_int.get());
    u32 t = 0;
    EXPECT_EQ(ClockRead(&t), CLK_BUS_ERROR);
    EXPECT_EQ(t, CLK_FALLBACK_TIME);
    EXPECT_NE(ClockWrite(kStart), 0);
}

TEST_F(Chip, LostTimeThatCannotBeResetIsABusError) {
    // Reads from this chip succeed but the reset write after a lost time is refused, so ClockRead
    // reports a bus error rather than CLK_TIME_LOST.
    StuckClock stuck;
    sim_i2c_bus.detachAll();
    sim_i2c_bus.attachSlave(&stuck);
    u32 t = 0;
    EXPECT_EQ(ClockRead(&t), CLK_BUS_ERROR);
    EXPECT_EQ(t, CLK_FALLBACK_TIME);
    // The bus holds a pointer to this stack object, so it is detached before the object goes out
    // of scope.
    sim_i2c_bus.detachAll();
}

} // namespace
