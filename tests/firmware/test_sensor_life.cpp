/*
 * Checks how sensor parameters, operating hours and calibration history behave on a simulated
 * board. Each test starts on a virtual clock with simulated I2C devices. The internal memory is
 * filled from a built-in resource image, and the internal parameters and every sensor's gas table
 * are then read from it. The tests work on firmware globals such as sensors, phys_lt, i2c_int and
 * device, which SetUp rebuilds every time. The read order matters: the memory image must be loaded
 * before Para_Intern_Read, and InitSensor must run before a sensor's table is read. TearDown
 * detaches the bus devices and returns to the wall clock.
 */
#include "LogCapture.h"
#include "SimAdc.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "adc.h"
#include "cnv.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "sensor.h"
#include "sensor_pl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The built-in image on the bus; every waiting point is one tick.
class Life : public testing::Test {
protected:
    // Collects the firmware's log output so tests can search it with contains or compare its whole
    // text.
    LogCapture log;

    void SetUp() override {
        // Starting the virtual clock at 0 makes every time-based step repeat exactly from test to
        // test.
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        // A fatal assertion in SetUp stops the test body from running, so no test works on an
        // empty memory image.
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        ASSERT_EQ(Para_Intern_Read(), 0);
        for (u8 s = 0; s < NSENSORS; s++) {
            // Resets the sensor record before its gas table is read into i2c_gas.
            InitSensor(s);
            ASSERT_EQ(Para_Gastab_Read(s, &i2c_gas[s]), 0);
        }
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }
    // In a void helper a failed ASSERT returns only from LoadAll; the calling test keeps running.
    void LoadAll() {
        for (u8 p = 0; p < NPHYS; p++) {
            ASSERT_EQ(LoadPhysSensorParameters(p), 0) << (int)p;
            ScanPhysSensorProperties(p);
        }
    }
};

TEST_F(Life, StartUpLoadsTheFittedSensors) {
    // Each expected value is 1 << (p + 1); for example p = 2 gives 0x08.
    const u8 expected[NPHYS] = {0x02, 0x04, 0x08, 0x10}; // sensor 0 has no range
    for (u8 p = 0; p < NPHYS; p++) {
        ASSERT_EQ(LoadPhysSensorParameters(p), 0);
        EXPECT_EQ(ScanPhysSensorProperties(p), expected[p]) << (int)p;
    }
    EXPECT_FALSE(sensors[0].flags & SEN_FLAG_PARA_LOADED);
    for (u8 s = 1; s < NSENSORS; s++)
        EXPECT_TRUE(sensors[s].flags & SEN_FLAG_PARA_LOADED) << (int)s;
    // The signal adaption ran: the offset of 200 mV in digits.
    EXPECT_EQ(sensors[1].adc_offset, 669);
    EXPECT_EQ(sensors[3].sgas.ga, GA_O2);
    // Asking the unloaded sensor 0 to run does not start it: it is expected to become defective
    // with code 1.
    ChangeSensorState(0, SENSOR_RUN);
    EXPECT_EQ(sensors[0].state, SENSOR_DEFECTIVE);
    EXPECT_EQ(sensors[0].defect_code, 1);
}

TEST_F(Life, OperatingHoursAndLifetimeStatus) {
    // EC1: head serial 31407, 1500 of 26280 hours.
    struct Row {
        const char* name;
        u16 ctr, max;
        u8 stat;
        u16 hours;
        u16 ctr_after;
        s8 status;
    };
    // Each status equals the stored stat. The counter is limited by max within the lifetime, so
    // 26275 + 10 stops at 26280. Once stat is 2 it runs on past max, so 26280 + 700 gives 26980.
    // The last row stops at 64000 even though max is 65000.
    const Row rows[] = {
        {"counting", 1500, 26280, 1, 10, 1510, 1},
        {"nothing to count", 1500, 26280, 1, 0, 1500, 1},
        {"end of life reached", 26275, 26280, 1, 10, 26280, 2},
        {"past the end", 26280, 26280, 2, 700, 26980, 2},
        {"well past the end", 26980, 26280, 2, 21, 27001, 3},
        {"counter capped", 63990, 65000, 1, 20, 64000, 1},
    };
    ASSERT_EQ(LoadPhysSensorParameters(0), 0);
    // Setting the device serial to the head's own serial makes the hours count, instead of the
    // head being adopted as new.
    IntSet32(INT_SERIAL, 31407);
    for (const Row& r : rows) {
        SEN_LT_STRUCT& lt = phys_lt[0];
        lt.ctr = r.ctr;
        lt.max = r.max;
        lt.stat = r.stat;
        EXPECT_EQ(IncreaseOperatingHour(0, r.hours), r.status) << r.name;
        EXPECT_EQ(lt.ctr, r.ctr_after) << r.name;
        EXPECT_EQ(lt.stat, (u8)r.status) << r.name;
        // What was written is what the memory gives back.
        lt.ctr = 0;
        ASSERT_EQ(Para_Lt_to_RAM(0), 0);
        // Rows that add no hours and keep the status are not expected to write. For "nothing to
        // count" the memory still holds 1510 from the row before.
        if (r.hours || r.stat != (u8)r.status) {
            EXPECT_EQ(phys_lt[0].ctr, r.ctr_after) << r.name;
        }
    }
    // The write-back logs between the two halves of the line.
    EXPECT_TRUE(log.contains("Physical sensor 0: Erhöhe Betriebsstunden um 10 -> 1510"));
    EXPECT_TRUE(log.contains("  Status 3\n"));
    EXPECT_TRUE(log.contains("Physical sensor 0: +0h.\n"));
}

TEST_F(Life, ASensorFromAnotherDeviceIsNotCounted) {
    ASSERT_EQ(LoadPhysSensorParameters(0), 0);
    IntSet32(INT_SERIAL, 7104509);
    EXPECT_EQ(IncreaseOperatingHour(0, 5), 1);
    EXPECT_EQ(phys_lt[0].ctr, 1500);
    // Only the low 16 bits of the device serial are kept in the head record.
    EXPECT_EQ(phys_lt[0].srnr, (u16)7104509);
    EXPECT_TRUE(log.contains("Neu ins Gerät eingesetzt"));
    // The first call adopts the head without counting, so the counter stays at 1500. Only the
    // second call adds its 5 hours.
    EXPECT_EQ(IncreaseOperatingHour(0, 5), 1); // from now on it is ours
    EXPECT_EQ(phys_lt[0].ctr, 1505);
    // With the lifetime parameters marked as not loaded, the call is expected to fail with -1.
    para_lt_loaded = 0;
    EXPECT_EQ(IncreaseOperatingHour(0, 5), -1);
}

TEST_F(Life, AllOperatingHoursKeepTheMinutesLeftOver) {
    LoadAll();
    IntSet32(INT_SERIAL, 31407); // only EC1 counts; the others are new here
    device.sen_operating_minutes = 125;
    SetSeconds(1000000);
    IncreaseAllOperatingHours();
    EXPECT_EQ(phys_lt[0].ctr, 1502);
    // 125 minutes give 2 whole hours (1500 becomes 1502), and 5 minutes remain.
    EXPECT_EQ(device.sen_operating_minutes, 5u);
    // The stored operating time is the seconds count less the 5 left-over minutes, that is 300 s.
    EXPECT_EQ(IntGet32(INT_OPERATING_TIME), 1000000u - 300u);
    i2c_int[INT_OPERATING_TIME] = 0;
    ASSERT_EQ(Para_Intern_Read(), 0);
    EXPECT_EQ(IntGet32(INT_OPERATING_TIME), 1000000u - 300u); // written
}

TEST_F(Life, SavedCalibrationDatesShiftTheHistory) {
    // CO (sensor 2): zero and span days 16771, 16589, 16407.
    LoadAll();
    SEN_CAL_STRUCT before;
    ASSERT_EQ(Para_Cal_to_RAM(2, &before), 0);
    sensor_t& p = sensors[2];
    p.sgas.zero_akt = 130;
    p.zero_day = 17000;
    p.span_day = 17000;
    p.cal_fail_bits = 0x02; // the span failed
    p.cal_tagged = 0x03;
    SaveCalDates(2);
    // Saving clears the tagged bits, which is why the third SaveCalDates finds nothing to save.
    EXPECT_EQ(p.cal_tagged, 0);
    SEN_CAL_STRUCT after;
    ASSERT_EQ(Para_Cal_to_RAM(2, &after), 0);
    EXPECT_EQ(after.zero_day[0], 17000);
    EXPECT_EQ(after.zero_val[0], 130);
    EXPECT_EQ(after.zero_day[1], before.zero_day[0]);
    EXPECT_EQ(after.zero_val[1], before.zero_val[0]);
    EXPECT_EQ(after.zero_day[2], before.zero_day[1]);
    // A failed span is stored with bit 0x8000 set in its day. Its value repeats the previous entry
    // instead of taking a new one.
    EXPECT_EQ(after.span_day[0], 17000 | 0x8000);
    EXPECT_EQ(after.span_val[0], before.span_val[0]); // a failed span keeps the value
    EXPECT_EQ(after.span_day[1], before.span_day[0]);

    // A second zero on the same day replaces the entry.
    p.sgas.zero_akt = 140;
    p.cal_fail_bits = 0;
    p.cal_tagged = 0x01;
    SaveCalDates(2);
    ASSERT_EQ(Para_Cal_to_RAM(2, &after), 0);
    EXPECT_EQ(after.zero_day[0], 17000);
    EXPECT_EQ(after.zero_val[0], 140);
    EXPECT_EQ(after.zero_day[1], before.zero_day[0]);

    log.text.clear();
    SaveCalDates(2);
    EXPECT_EQ(log.text, "Sensor 2: no new cal dates to save.\n");
}

// The sensor test against the analog model: the test pulse lifts EC1 and
// EC2; the oxygen cell shows by its standing signal.
TEST_F(Life, SensorTestFindsTheAnsweringSensors) {
    // result3 is the test result expected for the oxygen sensor, which is 1 when present and 2
    // when its cell gives no standing signal.
    struct Row {
        const char* name;
        double o2;
        u8 head0_type;
        bool present[4];
        u8 result3;
    };
    const Row rows[] = {
        {"all there", 20.9, 9, {false, true, true, true}, 1},
        {"oxygen cell dead", 0, 9, {false, true, true, false}, 2},
        {"sensor 0 follows sensor 1", 20.9, 34, {true, true, true, true}, 1},
    };
    LoadAll();
    // The ADCSRA write callback lets the simulated converter run the conversions that TestSensors
    // starts.
    ADCSR.attachWrite(ADCSRA_written_cb);
    sim_adc.setEc1Norm(0);
    sim_adc.setEc2Norm(0);
    for (const Row& r : rows) {
        sim_adc.setEc3Norm(r.o2);
        // Head type 34 makes sensor 0 take its presence from sensor 1. Type 9 leaves sensor 0
        // absent.
        phys_mk[0].styp_gase = r.head0_type;
        TestSensors();
        for (u8 s = 0; s < 4; s++)
            EXPECT_EQ((sensors[s].flags & SEN_FLAG_PRESENT) != 0, r.present[s])
                << r.name << " " << (int)s;
        EXPECT_EQ(sensors[3].test_result, r.result3) << r.name;
        EXPECT_EQ(sensors[0].test_result, 1) << r.name;
        // After each run, ADC autorun is expected back on and PORTD bit 0x10 clear.
        EXPECT_EQ(adc_setup.autorun, 1) << r.name;
        EXPECT_EQ(PORTD.value & 0x10, 0) << r.name;
    }
    EXPECT_TRUE(log.contains("Start sensor test\n"));
    EXPECT_TRUE(log.contains("Finish sensor test\n"));
}

} // namespace
