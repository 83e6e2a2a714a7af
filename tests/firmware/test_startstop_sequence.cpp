#include "DeviceHarness.h"
#include "SimHost.h"
#include "SimOptions.h"
#include "backlight.h"
#include "clk.h"
#include "dsp.h"
#include "i2c.h"
#include "intervals.h"
#include "keyboard.h"
#include "main.h"
#include "mon.h"
#include "screen.h"
#include "startstop.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pages a start-up passes, told apart by what they draw.
struct PageWatch {
    Picture self_test, user, overview, ready, alarms_active;
    bool seen_self_test = false, seen_user = false, seen_overview = false, seen_ready = false,
         seen_progress = false;

    void prepare() {
        self_test = Reference([] {
            SetFont(17);
            Head(0);
        });
        user = Reference([] { PrintWithFont('l', 4, 0, 17, GetString(5)); });
        overview = Reference([] {
            SetFont(17);
            Head(18);
        });
        ready = Reference([] { PrintWithFont('z', DSP_CENTER, 1, 33, GetString(48)); });
    }
    void look() {
        Picture p = TakePicture();
        auto same = [&](const Picture& ref, unsigned p0, unsigned p1) {
            return Region(p, 0, DSP_COLUMNS, p0, p1) == Region(ref, 0, DSP_COLUMNS, p0, p1);
        };
        seen_self_test |= same(self_test, 0, 1);
        seen_user |= Region(p, 0, 40, 0, 1) == Region(user, 0, 40, 0, 1);
        seen_overview |= same(overview, 0, 1);
        seen_ready |= same(ready, 1, 5);
        // The bar's frame: the closing column and the empty part.
        seen_progress |= p[7][116] == 0xFE && p[7][115] == 0x82;
    }
};

class Sequence : public DeviceTest {
protected:
    PageWatch pages;
    void SetUp() override {
        DeviceTest::SetUp();
        pages.prepare();
        run.each_pass = [this] {
            if (timer_ticks % 72 == 0)
                pages.look();
        };
    }
    void PowerOn() {
        SetVar();
        ChangeDeviceState(DEVICE_STARTUP);
        try {
            StartDevice();
        } catch (const Stuck&) {
            ADD_FAILURE() << "stuck at " << Now() << " s; log:\n"
                          << run.text.substr(run.text.size() > 3000 ? run.text.size() - 3000 : 0);
        } catch (...) {
            ADD_FAILURE() << "switched off at " << Now() << " s; log:\n"
                          << run.text.substr(run.text.size() > 3000 ? run.text.size() - 3000 : 0);
        }
    }
    // Pages that wait for NEXT get the middle key, every 4 s.
    void PowerOnGivingNext() {
        for (int i = 0; i < 20; i++)
            run.type("-:4000 M");
        PowerOn();
    }
    // A new device for the next case of a table.
    void Renew() {
        TearDown();
        SetUp();
    }
};

TEST_F(Sequence, PowerOnWithTheBuiltInImage) {
    double t0 = Now();
    PowerOn();
    double took = Now() - t0;
    // Self test with its three alarm sounds, then the pages in turn.
    EXPECT_EQ(run.count(12), 1);
    EXPECT_EQ(run.count(13), 1);
    EXPECT_EQ(run.count(14), 1);
    EXPECT_TRUE(pages.seen_self_test);
    EXPECT_TRUE(pages.seen_user);
    EXPECT_TRUE(pages.seen_overview);
    EXPECT_TRUE(pages.seen_ready);
    EXPECT_TRUE(pages.seen_progress);
    EXPECT_GT(took, 30);
    EXPECT_LT(took, 60);
    // Sensors 1 to 4 measure and are shown; sensor 0 is not fitted.
    EXPECT_EQ(sensors[0].state, SENSOR_DOWN);
    for (u8 s = 1; s < NSENSORS; s++) {
        EXPECT_TRUE(IsMeasuring(s)) << (int)s;
        EXPECT_TRUE(IsMonitored(s)) << (int)s;
        EXPECT_TRUE(sensors[s].flags & SEN_FLAG_ENABLED) << (int)s;
    }
    EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], 0x1E);
    EXPECT_EQ(device.errors, 0);
    EXPECT_EQ(startup.config_changed, 0);
    EXPECT_TRUE(run.contains("CheckIntervals: type=0, overdue=0\n"));
    // The time since the last switch-off is booked, and now stored as it.
    EXPECT_TRUE(run.contains("Ausschaltdauer des Geraets: "));
    EXPECT_GE(IntGet32(INT_OPERATING_TIME), 1449828000UL);
    EXPECT_LE(IntGet32(INT_OPERATING_TIME), GetSeconds());
}

// The host's test data of each sensor go in after the sensors are loaded and
// before calibration and lifetime are judged, so every lifetime scenario
// shows in the records and in the pages it calls for.
TEST_F(Sequence, LifetimeScenariosAreJudgedAtPowerOn) {
    struct Case {
        const char* what;
        int ec2, ec3;
        u8 sensor;
        u16 ctr, max;
        u8 stat;
        u16 span_age; // days since the last span calibration
        bool cal_needed, lifetime_flag;
    };
    // The memories count up to 26280 h (EC2) and 17520 h (EC3); a counter
    // past that stops there and the sensor is due for replacement.
    const Case cases[] = {
        {"-ec2_lt 0", 0, 0, 2, 18144, 27984, 1, 7, false, false},
        {"-ec2_lt 1", 1, 0, 2, 26280, 26280, 2, 370, true, true},
        {"-ec2_lt 2", 2, 0, 2, 64100, 26280, 3, 7, false, true},
        {"-ec2_lt 3", 3, 0, 2, 18144, 27984, 1, 370, true, false},
        {"-ec3_lt 0", 0, 0, 3, 3000, 18984, 1, 7, false, false},
        {"-ec3_lt 1", 0, 1, 3, 17520, 17520, 2, 91, true, true},
        {"-ec3_lt 2", 0, 2, 3, 24000, 17520, 3, 7, false, true},
    };
    for (const Case& c : cases) {
        Renew();
        sim_options.ec2_lifetime = c.ec2;
        sim_options.ec3_lifetime = c.ec3;
        PowerOnGivingNext();
        const u8 p = Logical2Physical(c.sensor);
        const u16 today = Seconds2Days(GetSeconds());
        EXPECT_EQ(phys_lt[p].ctr, c.ctr) << c.what;
        EXPECT_EQ(phys_lt[p].max, c.max) << c.what;
        EXPECT_EQ(phys_lt[p].stat, c.stat) << c.what;
        EXPECT_EQ(sensors[c.sensor].span_day, today - c.span_age) << c.what;
        EXPECT_EQ((startup.cal_needed >> c.sensor) & 1, c.cal_needed) << c.what;
        EXPECT_EQ((startup.lifetime_flag >> c.sensor) & 1, c.lifetime_flag) << c.what;
        // Every sensor warms up for one unit of 5 s.
        for (u8 s = 1; s < NSENSORS; s++)
            EXPECT_TRUE(run.contains("New state for Sensor " + std::to_string(s) +
                                     ": warm-up: 5 seconds\n"))
                << c.what << " sensor " << (int)s;
    }
    EXPECT_EQ(phys_mk[Logical2Physical(3)].mknr, 42704);
}

// With "Do not modify internal data" ticked the memory's own data stay.
TEST_F(Sequence, KeptInternalDataKeepTheMemorysLifetimes) {
    sim_switches.do_not_modify_internal_data = true;
    sim_options.ec2_lifetime = 2;
    PowerOnGivingNext();
    EXPECT_EQ(phys_lt[Logical2Physical(2)].ctr, 1200);
    EXPECT_TRUE(run.contains("New state for Sensor 2: warm-up: 60 seconds\n"));
}

// -perf: the sensor does not answer the start-up's test pulse and is
// reported defective with a signal error; the other one measures.
TEST_F(Sequence, PerformanceErrorMakesTheSensorDefective) {
    struct Case {
        const char* what;
        u8 ec1, ec2;
        u8 failing, working;
    };
    const Case cases[] = {
        {"-perf ec1", 1, 0, 1, 2},
        {"-perf ec2", 0, 1, 2, 1},
    };
    for (const Case& c : cases) {
        Renew();
        sim_options.perf_error_ec1 = c.ec1;
        sim_options.perf_error_ec2 = c.ec2;
        PowerOnGivingNext();
        EXPECT_EQ(sensors[c.failing].state, SENSOR_DEFECTIVE) << c.what;
        EXPECT_FALSE(sensors[c.failing].flags & SEN_FLAG_PRESENT) << c.what;
        EXPECT_TRUE(
            run.contains("Sensor " + std::to_string(c.failing) + " defective (signal error)\n"))
            << c.what;
        EXPECT_TRUE(IsMeasuring(c.working)) << c.what;
    }
}

TEST_F(Sequence, RestartShowsTheSensorsButNoSelfTest) {
    PowerOn();
    ChangeDeviceState(DEVICE_MEASURING);
    Idle(5);
    pages = PageWatch{};
    pages.prepare();
    run.restart();
    ChangeDeviceState(DEVICE_RESTART);
    double t0 = Now();
    StartDevice();
    EXPECT_EQ(run.count(12) + run.count(13) + run.count(14), 0);
    EXPECT_FALSE(pages.seen_self_test);
    EXPECT_FALSE(pages.seen_user);
    EXPECT_TRUE(pages.seen_overview);
    EXPECT_LT(Now() - t0, 40);
    for (u8 s = 1; s < NSENSORS; s++)
        EXPECT_TRUE(IsMeasuring(s)) << (int)s;
}

TEST_F(Sequence, ReplacedSensorInvalidatesTheBumpTest) {
    // The last configuration says sensor 2 carried another head.
    u8 cfg[LASTCONFIG_SIZE];
    ASSERT_EQ(I2C_Read_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, cfg, LASTCONFIG_SIZE), 0);
    cfg[2 * LASTCONFIG_ENTRY_SIZE] ^= 0x55;
    ASSERT_EQ(I2C_Write_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, cfg, LASTCONFIG_SIZE), 0);
    // The bump test is then overdue: its page waits for a key.
    for (int i = 0; i < 40; i++)
        run.type("-:4000 M");
    PowerOn();
    EXPECT_TRUE(run.contains("InvalidateLastBumptest\n"));
    EXPECT_TRUE(run.contains("CheckIntervals: type=0, overdue=1\n"));
    // Stored anew: the next power-on finds the same sensors.
    run.text.clear();
    run.restart();
    PowerOn();
    EXPECT_TRUE(run.contains("CheckIntervals: "));
    EXPECT_FALSE(run.contains("InvalidateLastBumptest\n"));
}

TEST_F(Sequence, ParametersChangedFromOutsideAreTakenUp) {
    PowerOn();
    ChangeDeviceState(DEVICE_MEASURING);
    Idle(2);
    // The serial link wrote sensor parameters and asks for them to be used.
    device.flags |= DEV_FLAG_PARA_ERROR;
    run.text.clear();
    Idle(0.1);
    EXPECT_TRUE(run.contains("New device state: 4\n"));
    EXPECT_TRUE(run.contains("New device state: 3\n"));
    EXPECT_EQ(device.state, DEVICE_MEASURING);
    EXPECT_FALSE(device.flags & DEV_FLAG_PARA_ERROR);
    EXPECT_TRUE(pages.seen_overview);
    for (u8 s = 1; s < NSENSORS; s++) {
        EXPECT_TRUE(sensors[s].flags & SEN_FLAG_PARA_LOADED) << (int)s;
        EXPECT_TRUE(IsMeasuring(s)) << (int)s;
    }
}

TEST_F(Sequence, CriticalErrorStopsTheStart) {
    device.errors = DEV_ERR_RAM;
    run.limit_s = 30;
    Picture head = Reference([] {
        SetFont(17);
        Head(120);
    });
    SetVar();
    ChangeDeviceState(DEVICE_STARTUP);
    EXPECT_THROW(StartDevice(), Stuck);
    EXPECT_EQ(device.state, DEVICE_CRITICAL_ERROR);
    EXPECT_EQ(Region(TakePicture(), 0, DSP_COLUMNS, 0, 1), Region(head, 0, DSP_COLUMNS, 0, 1));
    EXPECT_FALSE(pages.seen_self_test);
}

// A device memory whose internal record is damaged in both copies stops the
// start at the critical error page with code 4.
TEST_F(Sequence, InternalRecordDamagedInBothCopiesStopsTheStart) {
    for (unsigned copy : {0u, 1024u}) {
        u8 b = 0;
        ASSERT_EQ(eep_int->getByte(copy + 10, &b), 0);
        ASSERT_EQ(eep_int->setByte(copy + 10, (u8)~b), 0);
    }
    run.limit_s = 30;
    SetVar();
    ChangeDeviceState(DEVICE_STARTUP);
    EXPECT_THROW(StartDevice(), Stuck);
    EXPECT_EQ(device.state, DEVICE_CRITICAL_ERROR);
    EXPECT_EQ(device.errors, DEV_ERR_INTERN);
    EXPECT_TRUE(run.contains("Critical error 0x4\n"));
    const std::string code = std::string(GetString(121)) + "4";
    EXPECT_TRUE(Shows(TakePicture(), 3, 33, code.c_str()));
    EXPECT_FALSE(pages.seen_self_test);
}

TEST_F(Sequence, ReferenceVoltageOutOfRangeStopsTheStart) {
    ASSERT_EQ(Para_Intern_Read(), 0);
    IntSet16(INT_UREF, 2600);
    ASSERT_EQ(Para_Intern_Write(), 0);
    run.limit_s = 30;
    SetVar();
    ChangeDeviceState(DEVICE_STARTUP);
    EXPECT_THROW(StartDevice(), Stuck);
    EXPECT_EQ(device.state, DEVICE_CRITICAL_ERROR);
    Picture p = TakePicture();
    EXPECT_TRUE(Shows(p, 4, 33, "2600 mV"));
}

TEST_F(Sequence, ClockErrorAloneIsNoCriticalError) {
    device.errors = DEV_ERR_CLOCK;
    PowerOn();
    EXPECT_EQ(device.state, DEVICE_STARTUP);
    ChangeDeviceState(DEVICE_MEASURING);
    Idle(2);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
}

TEST_F(Sequence, ClockChipNotAnsweringWarns) {
    sim_i2c_bus.detachAll();
    sim_i2c_bus.attachSlave(eep_int.get());
    sim_i2c_bus.attachSlave(eep_int2.get());
    Picture warn = Reference([] {
        PrintWithFont('z', DSP_CENTER, 0, 33, GetString(19));
        PrintWithFont('z', DSP_CENTER, 2, 17, GetString(21));
    });
    bool warned = false;
    run.each_pass = [&] {
        if (!warned && timer_ticks % 72 == 0)
            warned =
                Region(TakePicture(), 0, DSP_COLUMNS, 0, 4) == Region(warn, 0, DSP_COLUMNS, 0, 4);
    };
    // The warning waits for a key, then the start goes on; with the clock
    // back in 2000 the calibration pages wait for keys too.
    for (int i = 0; i < 20; i++)
        run.type("-:4000 M");
    PowerOn();
    EXPECT_TRUE(warned);
    EXPECT_TRUE(device.errors & DEV_ERR_CLOCK);
    EXPECT_TRUE(device.run_flags & RUN_NO_RTC_SYNC);
    EXPECT_TRUE(run.contains("Uhr funktioniert nicht.\n"));
    // No switch-off time from a clock that cannot be trusted.
    EXPECT_EQ(IntGet32(INT_OPERATING_TIME), 0u);
    EXPECT_EQ(device.state, DEVICE_STARTUP);
    for (u8 s = 1; s < NSENSORS; s++)
        EXPECT_TRUE(IsMeasuring(s)) << (int)s;
}

TEST_F(Sequence, ChargerAtStartChargesThenSwitchesOffWhenRemoved) {
    Charger(true);
    Supply(3000, 100); // quick charge
    s32 state_seen = -1;
    double charging_since = -1;
    run.each_pass = [&] {
        if (device.state == DEVICE_CHARGING && charging_since < 0) {
            charging_since = Now();
            state_seen = device.state;
        }
        if (charging_since >= 0 && Now() - charging_since > 10)
            Charger(false);
    };
    SetVar();
    ChangeDeviceState(DEVICE_STARTUP);
    EXPECT_THROW(StartDevice(), PowerOff);
    EXPECT_EQ(state_seen, DEVICE_CHARGING);
    EXPECT_TRUE(run.contains("Charging ends: off\n"));
    EXPECT_TRUE(run.contains("Shutdown(1)\n"));
    EXPECT_EQ(run.count(12), 0); // no self test
}

} // namespace
