// Docking station link: response-time tables, telegrams and their state
// conditions, link supervision, the bump test and the docked calibration.
#include "ComFrame.h"
#include "LogCapture.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimSerial.h"
#include "com.h"
#include "ds.h"
#include "eep.h"
#include "hardware.h"
#include "intervals.h"
#include "ioavr.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "slow_timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Set as the clock in SetUp. It is the expected bump start, last bump time, and the day count
// basis for span_day.
const u32 kNow = 1456826400; // 2026-03-01 10:00:00, seconds since 1980

// Logical sensors of the fixture.
const u8 kH2S = 1;
const u8 kCO = 2;
const u8 kO2 = 3;
const u8 kPL = 4;

// The device memory with the built-in image, and four sensors measuring with
// the alarm sets of that image: H2S 5/10 ppm, CO 30/60 ppm, O2 19.0/17.0/23.0
// Vol% (one decimal), CH4 20/40/60 %LEL (one decimal).
class Docking : public ::testing::Test {
protected:
    // Collects log output, so tests can check for exact lines with contains().
    LogCapture log;

    void SetUp() override {
        sim_use_virtual_clock(1767254400000000LL);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        device = device_t{};
        // This flag is set before the parameters are read, and it stays set for every test.
        device.run_flags |= RUN_NO_RTC_SYNC;
        err_int = 0;
        ASSERT_EQ(Para_Intern_Read(), 0);
        // Each sensor's gas table goes into i2c_gas. Its a0 and a1 are the alarm thresholds that
        // BumpLevel scales.
        for (u8 s = 0; s < NSENSORS; s++)
            ASSERT_EQ(Para_Gastab_Read(s, &i2c_gas[s]), 0);
        SetSeconds(kNow);
        // Sensor 0 stays all zero and not measuring after this, which is why every Calgas list
        // sends -1 at index 0.
        std::memset(sensors, 0, sizeof sensors);
        Measuring(kH2S, 92, 0);
        Measuring(kCO, 56, 0);
        Measuring(kO2, GA_O2, -1);
        Measuring(kPL, 59, -1);
        // The oxygen readout is set after Measuring, because Measuring zeroes the readout.
        gas.readout[kO2] = 209;
        // InitDS comes before ClearCalgas and the bump state is reset after it, so no telegram
        // result or gas value survives from an earlier test.
        InitDS();
        ClearCalgas();
        bumptest = bumptest_t{};
        std::memset(bump_times, 0, sizeof bump_times);
        zerocal_stat = zerocal_stat_t{};
        alarm_report[0] = alarm_report[1] = 0;
        interval_info = interval_info_t{};
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // Puts a sensor in the run state with its parameters loaded, present and measuring. mbe_max is
    // 250 for oxygen and 1000 otherwise, mbe_act starts at the maximum and the readout at 0.
    static void Measuring(u8 s, u8 ga, s8 pot) {
        sensors[s].flags = SEN_FLAG_PARA_LOADED | SEN_FLAG_PRESENT | SEN_FLAG_MEASURING;
        sensors[s].state = SENSOR_RUN;
        sensors[s].sgas.ga = ga;
        sensors[s].sgas.pot = pot;
        sensors[s].sgas.mbe_max = ga == GA_O2 ? 250 : 1000;
        sensors[s].sgas.mbe_act = sensors[s].sgas.mbe_max;
        gas.readout[s] = 0;
    }

    // A receive telegram as the station writes it.
    static u8 Rx(Bytes t) { return ParseDSTelegram_Rx(t.data(), (u16)t.size()); }
    // A transmit telegram: the answer bytes, or empty with the error in *err.
    static Bytes Tx(Bytes q, u8* err = nullptr) {
        // len starts at 0, so when the parser gives no answer the returned vector is empty and
        // only err tells why.
        u8 out[64];
        u16 len = 0;
        u8 e = ParseDSTelegram_Tx(q.data(), (u16)q.size(), out, &len);
        if (err)
            *err = e;
        return Bytes(out, out + len);
    }
    // Telegram 2 followed by one 16-bit little-endian value per logical sensor from index 0; -1
    // becomes 0xFF 0xFF. Sensors left off the end read as -1.
    static Bytes Calgas(std::initializer_list<int> v) {
        Bytes t{2};
        for (int x : v) {
            t.push_back((uint8_t)x);
            t.push_back((uint8_t)(x >> 8));
        }
        return t;
    }
    // One second of the 1 Hz slow timers and the clock.
    static void Seconds(int n) {
        // Each step counts every 1 Hz slow timer once and moves the clock one second, so the two
        // stay in step.
        for (int i = 0; i < n; i++) {
            SlowTimerCountAll(1, 0);
            SetSeconds(GetSeconds() + 1);
        }
    }
};

// ---- response times --------------------------------------------------------------

TEST_F(Docking, MaxTxxFollowsTheTableOfTheSensorKind) {
    struct Case {
        const char* what;
        u8 s;
        u8 ga;
        s16 level;
        u8 t;
    };
    // The ga written for a case persists, so kH2S keeps 23 after the "other gas" case. Level 0 and
    // negative levels both give 0.
    const Case cases[] = {
        {"CO alarm 30 with 100 ppm", kCO, 56, 30, 16},
        {"CO alarm 60 with 100 ppm", kCO, 56, 60, 26},
        {"O2 level 48", kO2, GA_O2, 48, 14},
        {"CO level 95 runs past the last point", kCO, 56, 95, 120},
        {"CO below the first point", kCO, 56, 5, 14},
        {"level 0 asks for nothing", kCO, 56, 0, 0},
        {"a negative level asks for nothing", kO2, GA_O2, -20, 0},
        {"H2S level 55", kH2S, 92, 55, 16},
        {"other gas level 75", kH2S, 23, 75, 38},
        {"catalytic methane level 90", kPL, 59, 90, 35},
        {"catalytic heavy gas level 90", kPL, 7, 90, 70},
        {"catalytic heavy gas level 100 is clipped", kPL, 7, 100, 120},
    };
    for (const Case& c : cases) {
        sensors[c.s].sgas.ga = c.ga;
        EXPECT_EQ(MaxTxx(c.s, c.level), c.t) << c.what;
    }
}

TEST_F(Docking, MaxTxxTakesALevelAbove100As100) {
    // A level of 150 gives the same result as 100 and is logged as out of range.
    EXPECT_EQ(MaxTxx(kH2S, 150), MaxTxx(kH2S, 100));
    EXPECT_TRUE(log.contains("*** MaxTxx: Level 150 > 100\n"));
}

TEST_F(Docking, PhotoIonisationSensorsUseTheirOwnTable) {
    // Level 95 lies past the last point: 5/3 of the last step is added.
    GetMkStruct(kH2S)->styp_gase = 201;
    EXPECT_EQ(MaxTxx(kH2S, 95), 80) << "30 + 30 * 5 / 3";
    GetMkStruct(kH2S)->styp_gase = 9;
    EXPECT_EQ(MaxTxx(kH2S, 95), 73) << "H2S: 40 + 20 * 5 / 3";
    sensors[kH2S].sgas.ga = 23;
    EXPECT_EQ(MaxTxx(kH2S, 95), 102) << "other gases: 60 + 25 * 5 / 3";
}

TEST_F(Docking, LevelsOfTheThresholdsWithTheStationsGas) {
    // These asserts tie the expected levels to the image. With CO's gas at 100 ppm, thresholds 30
    // and 60 give levels 30 and 60.
    ASSERT_EQ(i2c_gas[kCO].a0, 30);
    ASSERT_EQ(i2c_gas[kCO].a1, 60);
    i2c_gas[kO2].a0 = 195;
    ASSERT_EQ(Rx(Calgas({-1, -1, 100, 180})), 0);
    EXPECT_EQ(BumpLevel(kCO, 0), 30);
    EXPECT_EQ(BumpLevel(kCO, 1), 60);
    EXPECT_EQ(BumpLevel(kO2, 0), 48); // 100 * (209 - 195) / (209 - 180)
    // Oxygen level 48 from the line above gives 14 s, the same value as the table's "O2 level 48"
    // case.
    EXPECT_EQ(MaxTxx(kO2, BumpLevel(kO2, 0)), 14);

    // StartBumpTest runs with the gases just received. The CO maximum is its alarm-2 time of 26 s
    // (level 60) plus 5 s, which gives 31. H2S has no gas, so its maximum is 0.
    StartBumpTest();
    EXPECT_EQ(bumptest.status, (u32)BT_RUNNING);
    EXPECT_EQ(bumptest.start, kNow);
    EXPECT_EQ(bump_times[kCO].max, 31) << "the longest allowed time and 5 s";
    EXPECT_EQ(bump_times[kH2S].max, 0) << "no gas for it";
}

// ---- telegrams -------------------------------------------------------------------

TEST_F(Docking, ReceiveTelegramsAreRefusedOutsideTheirStates) {
    struct Case {
        const char* what;
        u8 state;
        Bytes telegram;
        u8 error;
        u8 next_state;
    };
    // Error 16 leaves the state unchanged, 32 marks an unknown telegram, and 1 a start without its
    // level byte.
    const Case cases[] = {
        {"5 in state 3", DS_CAL_READY, {5, 30}, 16, DS_CAL_READY},
        {"5 in state 2", DS_BT_READY, {5, 30}, 0, DS_BT_RUNNING},
        {"6 in state 2", DS_BT_READY, {6}, 16, DS_BT_READY},
        {"6 in state 3", DS_CAL_READY, {6}, 0, DS_ZERO_RUNNING},
        {"7 in state 7", DS_ZERO_DONE, {7}, 0, DS_SPAN_RUNNING},
        {"7 in state 9", DS_SPAN_DONE, {7}, 16, DS_SPAN_DONE},
        {"14 in state 16", DS_SPAN2_DONE, {14}, 0, DS_ZERO2_RUNNING},
        {"15 in state 2", DS_BT_READY, {15}, 16, DS_BT_READY},
        {"16 in state 14", DS_ZERO2_DONE, {16}, 0, DS_CAL_DONE},
        {"17 in state 18", DS_BT2_DONE, {17, 50}, 0, DS_BT2_RUNNING},
        {"17 in state 4", DS_BT_RUNNING, {17, 50}, 16, DS_BT_RUNNING},
        {"18 in state 18", DS_BT2_DONE, {18}, 0, DS_BT_DONE},
        {"unknown telegram 9", DS_BT_READY, {9}, 32, DS_BT_READY},
        {"5 without its level", DS_BT_READY, {5}, 1, DS_BT_READY},
    };
    for (const Case& c : cases) {
        ds.state = c.state;
        // calgas_received is set for every case, so a start is judged only by its state and never
        // aborts for missing gases.
        ds.calgas_received = 1;
        EXPECT_EQ(Rx(c.telegram), c.error) << c.what;
        EXPECT_EQ(ds.state, c.next_state) << c.what;
        // A running procedure is ended before the next case sets its own state.
        ds.state = DS_INTRO; // leaves any running procedure
    }
}

TEST_F(Docking, AStartWithoutCalGasesAbortsWithErrorCode1) {
    const Bytes starts[] = {{5, 30}, {17, 30}};
    // InitDS clears the received gases and the error each time. The start telegram is still
    // accepted (0), but the state goes to DS_ABORTED with error 1.
    for (const Bytes& t : starts) {
        InitDS();
        ds.state = DS_BT_READY;
        EXPECT_EQ(Rx(t), 0);
        EXPECT_EQ(ds.state, DS_ABORTED);
        EXPECT_EQ(ds.error, 1);
    }
    InitDS();
    ds.state = DS_CAL_READY;
    EXPECT_EQ(Rx({6}), 0);
    EXPECT_EQ(ds.state, DS_ABORTED);
}

TEST_F(Docking, CalGasesMissingAtTheEndAreNone) {
    // Three values are sent, so indexes 3 and 4 default to -1. Each stored value is logged by its
    // index.
    ASSERT_EQ(Rx(Calgas({0, 25, 100})), 0);
    EXPECT_EQ(ds.calgas_received, 1);
    const s16 want[NSENSORS] = {0, 25, 100, -1, -1};
    for (u8 s = 0; s < NSENSORS; s++)
        EXPECT_EQ(GetCalgas(s), want[s]) << "sensor " << (int)s;
    EXPECT_TRUE(log.contains("*DS* Calgas idx 2 = 100\n"));
    EXPECT_TRUE(log.contains("*DS* Calgas idx 4 = -1\n"));
}

TEST_F(Docking, StationErrorReportIsKeptAndAborts) {
    ds.state = DS_BT_READY;
    // "Flasche leer" with a-umlaut in the station's code page: 0xE4.
    Bytes t{1, 7};
    for (char c : std::string("Gas fehlt \xE4 30 Zeichen und noch mehr Text"))
        t.push_back((uint8_t)c);
    ASSERT_EQ(Rx(t), 0);
    EXPECT_EQ(ds.state, DS_ABORTED);
    EXPECT_EQ(GetDSError(), 7);
    EXPECT_EQ(std::strlen(ds.station_text), 29u);
    EXPECT_EQ(std::string(ds.station_text, 12), "Gas fehlt \x8C ");
}

TEST_F(Docking, TransmitTelegramsReportStatusTimesAndResults) {
    // Bytes 2 and 3 of telegram 21 both change with the device state. The phase 3 shows only while
    // docked.
    device.state = DEVICE_DOCKED;
    ds.state = DS_BT_RUNNING;
    ds.phase = 3;
    EXPECT_EQ(Tx({21}), (Bytes{21, 0, 7, 3}));
    device.state = DEVICE_MEASURING;
    EXPECT_EQ(Tx({21}), (Bytes{21, 0, 4, 0})) << "no phase while not docked";

    bumptest.status = BT_FINISHED;
    bump_times[kCO] = bump_times_t{{12, 40, 0}, 31, 0x02};
    // Each sensor takes 3 bytes from offset 2. A set fail bit replaces that alarm's time with 254,
    // so CO {12, 40, 0} with bit 0x02 reads {12, 254, 0}.
    bump_times[kO2] = bump_times_t{{BT_TIME_FAILED, 0, 0}, 19, 0x01};
    Bytes t22 = Tx({22});
    ASSERT_EQ(t22.size(), 17u);
    EXPECT_EQ(t22[1], BT_FINISHED);
    EXPECT_EQ(Bytes(t22.begin() + 8, t22.begin() + 14), (Bytes{12, 254, 0, 254, 0, 0}))
        << "a failed alarm reads 254";

    // Telegram 23 with 0 reports zero results and with 1 span results, one byte per sensor from
    // offset 2. CO's aborted span reads 2, like a failure.
    zerocal_stat.zero[kCO] = CAL_SUCCEEDED;
    zerocal_stat.zero[kO2] = CAL_FAILED;
    zerocal_stat.span[kCO] = CAL_ABORTED;
    EXPECT_EQ(Tx({23, 0}), (Bytes{23, 0, 0, 0, 1, 2, 0}));
    EXPECT_EQ(Tx({23, 1}), (Bytes{23, 1, 0, 0, 2, 0, 0}));

    // Bytes 16-19 of telegram 24 carry two 16-bit little-endian values: zero before and after (3
    // and -1) for selector 0, and cal before and after (95 and 100) for selector 1.
    sensors[kCO].zero_before = 3;
    sensors[kCO].zero_after = -1;
    sensors[kCO].cal_before = 95;
    sensors[kCO].cal_after = 100;
    zerocal_stat.span_kind[kCO] = 1;
    Bytes t24 = Tx({24, 0});
    ASSERT_EQ(t24.size(), 32u);
    EXPECT_EQ(Bytes(t24.begin() + 14, t24.begin() + 20), (Bytes{1, 0, 3, 0, 0xFF, 0xFF}));
    t24 = Tx({24, 1});
    EXPECT_EQ(Bytes(t24.begin() + 14, t24.begin() + 20), (Bytes{2, 1, 95, 0, 100, 0}));

    u8 err = 0;
    // An unknown telegram (code 32) and an empty one (code 1) both return no answer bytes.
    EXPECT_TRUE(Tx({25}, &err).empty());
    EXPECT_EQ(err, 32);
    EXPECT_TRUE(Tx({}, &err).empty());
    EXPECT_EQ(err, 1);
}

// ---- link supervision ------------------------------------------------------------

TEST_F(Docking, FiveSecondsWithoutTelegramsDropTheLink) {
    // DSNewDetect reports a new station once per connection; the second call returns 0.
    DSMessageReceived();
    EXPECT_EQ(ConnectedToDS(), 1);
    EXPECT_EQ(DSNewDetect(), 1);
    EXPECT_EQ(DSNewDetect(), 0) << "taken once";
    ds.state = DS_BT_READY;
    ds.calgas_received = 1;
    // The CO gas is written straight into ds_calgas, since only calgas_received and the value are
    // needed for the start.
    ds_calgas[kCO] = 100;
    ASSERT_EQ(Rx({5, 50}), 0);
    ASSERT_EQ(bumptest.status, (u32)BT_RUNNING);

    // Telegrams every 4 s keep it.
    for (int i = 0; i < 3; i++) {
        Seconds(4);
        HandleDS();
        DSMessageReceived();
    }
    EXPECT_EQ(ds.state, DS_BT_RUNNING);
    Seconds(5);
    HandleDS();
    EXPECT_EQ(ds.state, DS_IDLE);
    EXPECT_EQ(ds.connected, 0);
    EXPECT_EQ(bumptest.status, (u32)BT_NONE);

    // The next telegram is a new station.
    DSMessageReceived();
    EXPECT_EQ(DSNewDetect(), 1);
}

TEST_F(Docking, LosingTheLinkEndsARunningCalibration) {
    // A zero calibration is started. Losing the link returns CO to SENSOR_RUN with its cal_phase
    // marked CAL_ABORTED.
    DSMessageReceived();
    ds.state = DS_CAL_READY;
    ASSERT_EQ(Rx(Calgas({-1, 0, 0})), 0);
    ASSERT_EQ(Rx({6}), 0);
    ASSERT_EQ(sensors[kCO].state, SENSOR_ZERO);
    Seconds(5);
    HandleDS();
    EXPECT_EQ(sensors[kCO].state, SENSOR_RUN);
    EXPECT_EQ(sensors[kCO].cal_phase, CAL_ABORTED);
}

TEST_F(Docking, Telegram5InState3IsRefusedOverTheWire) {
    // Only the access settings and UCSR1B are prepared. A write to object 71 carries the docking
    // telegram {5, 30}, which is refused in DS_CAL_READY.
    sim_access = SimAccessSettings{};
    UCSR1B = COM_UCSR_RECEIVE;
    ds.state = DS_CAL_READY;
    ds.connected = 1;
    orn::com::Frame f;
    f.object = 71;
    f.type = orn::com::kWrite;
    f.data = {5, 30};
    Bytes in = orn::com::encode(f);
    sim_serial_feed(reinterpret_cast<const char*>(in.data()), unsigned(in.size()));
    std::string out;
    for (int i = 0; i < 12; i++) {
        UART_Com();
        sim_serial_collect(out, kSimSerialBytesPerRun);
    }
    orn::com::FrameReader reader;
    reader.feed(out);
    orn::com::Frame reply;
    bool ok = false;
    // The reply is a single error frame with code 16, the same code ParseDSTelegram_Rx gives in
    // the table above, and the state stays unchanged.
    ASSERT_TRUE(reader.next(reply, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply.object, 255);
    EXPECT_EQ(reply.data, Bytes{16});
    EXPECT_EQ(ds.state, DS_CAL_READY);
}

// ---- bump test -------------------------------------------------------------------

TEST_F(Docking, AlarmTimesAreCapturedAndJudged) {
    ds.state = DS_BT_READY;
    ASSERT_EQ(Rx(Calgas({-1, -1, 100, 180})), 0);
    ASSERT_EQ(Rx({5, 50}), 0);
    ASSERT_EQ(ds.state, DS_BT_RUNNING);
    EXPECT_TRUE(log.contains("Starte Bumptest, Txx = 50\n"));

    // CO: alarm 1 allowed 16 s, alarm 2 26 s, at most 31 s. O2: alarm 1
    // (19.0, level 66) allowed 18 s; alarm 2 (17.0) out of reach of 18.0; the
    // enrichment alarm (23.0) is not judged.
    EXPECT_EQ(CaptureAllTimes(), 2);
    Seconds(10);
    gas.readout[kCO] = 35;
    gas.readout[kO2] = 185;
    EXPECT_EQ(CaptureAllTimes(), 1);
    EXPECT_EQ(bump_times[kCO].t[0], 10);
    EXPECT_EQ(bump_times[kO2].t[0], 10);
    EXPECT_EQ(bump_times[kO2].t[1], 0);
    EXPECT_EQ(bump_times[kO2].t[2], 0);

    // CO reaches 70 at 28 s. That is past its 26 s for alarm 2 but not past its 31 s maximum, so
    // the time is recorded and later judged as failed.
    Seconds(18); // 28 s: alarm 2 late, but inside the sensor's maximum
    gas.readout[kCO] = 70;
    EXPECT_EQ(CaptureAllTimes(), 0);
    EXPECT_EQ(bump_times[kCO].t[1], 28);

    // UpdateBumpStatus sets CO's fail bit 0x02 for the late alarm 2. With alarm_report[1] set to
    // 0x80, BumpStatus shows CO's bit together with 0x200.
    UpdateBumpStatus();
    EXPECT_EQ(bump_times[kCO].fail, 0x02);
    EXPECT_EQ(bump_times[kO2].fail, 0x00);
    alarm_report[1] = 0x80;
    EXPECT_EQ(BumpStatus(), (1u << kCO) | 0x200);
    EXPECT_EQ(Tx({22})[2 + 3 * kCO + 1], BT_TIME_FAILED);
}

TEST_F(Docking, AThresholdNotReachedInTimeIsRecordedAs254) {
    ds.state = DS_BT_READY;
    ASSERT_EQ(Rx(Calgas({-1, -1, 100})), 0);
    ASSERT_EQ(Rx({5, 50}), 0);
    // At 31 s CO is still inside its maximum. One second later both of its thresholds are recorded
    // as 254 and both fail bits are set.
    Seconds(31);
    EXPECT_EQ(CaptureAllTimes(), 1) << "31 s is still inside the maximum";
    Seconds(1);
    EXPECT_EQ(CaptureAllTimes(), 0);
    EXPECT_EQ(bump_times[kCO].t[0], BT_TIME_FAILED);
    EXPECT_EQ(bump_times[kCO].t[1], BT_TIME_FAILED);
    UpdateBumpStatus();
    EXPECT_EQ(bump_times[kCO].fail, 0x03);
}

TEST_F(Docking, ASuspendedCatalyticSensorFailsAtOnce) {
    ds.state = DS_BT_READY;
    ASSERT_EQ(Rx(Calgas({-1, -1, -1, -1, 500})), 0);
    ASSERT_EQ(Rx({5, 50}), 0);
    // pl is not reset in SetUp, so the test clears suspended itself. While suspended, alarm 1 is
    // marked failed at once despite a readout of 1000.
    pl.suspended = 1;
    gas.readout[kPL] = 1000;
    EXPECT_EQ(CaptureAllTimes(), 0);
    EXPECT_EQ(bump_times[kPL].t[0], BT_TIME_FAILED);
    EXPECT_EQ(bump_times[kPL].t[2], 0) << "60 %LEL is out of reach of 50 %LEL";
    pl.suspended = 0;
}

TEST_F(Docking, SecondFormCollectsPassesUntilTelegram18) {
    ds.state = DS_BT_READY;
    // Telegram 17 starts a pass in DS_BT2_RUNNING at phase 3. Ending the pass sets phase 12, marks
    // the test finished and clears the gases.
    ASSERT_EQ(Rx(Calgas({-1, 10})), 0);
    ASSERT_EQ(Rx({17, 50}), 0);
    EXPECT_EQ(ds.state, DS_BT2_RUNNING);
    EXPECT_EQ(ds.phase, 3);
    gas.readout[kH2S] = 12;
    Seconds(3);
    EXPECT_EQ(CaptureAllTimes(), 0);
    UpdateBumpStatus();
    ChangeDSState(DS_BT2_DONE);
    EXPECT_EQ(ds.phase, 12);
    EXPECT_EQ(bumptest.status, (u32)BT_FINISHED);
    EXPECT_EQ(GetCalgas(kH2S), -1) << "the next pass brings its own gases";

    // A second pass with only the CO gas restarts the test but keeps H2S's 3 s time. Telegram 18
    // is refused (16) until the pass has ended.
    ASSERT_EQ(Rx(Calgas({-1, -1, 100})), 0);
    ASSERT_EQ(Rx({17, 50}), 0);
    EXPECT_EQ(bumptest.status, (u32)BT_RUNNING);
    EXPECT_EQ(bump_times[kH2S].t[0], 3) << "the first pass is kept";
    ASSERT_EQ(Rx({18}), 16) << "only between passes";
    ChangeDSState(DS_BT2_DONE);
    ASSERT_EQ(Rx({18}), 0);
    EXPECT_EQ(ds.state, DS_BT_DONE);
}

// ---- calibration -----------------------------------------------------------------

// A calibration that ran: what leaving the zero or cal state books.
void Finish(u8 s, u8 phase) {
    sensors[s].cal_phase = phase;
    ChangeSensorState(s, SENSOR_RUN);
}

TEST_F(Docking, DockedZeroAndSpanCalibrationRecordsTheHistory) {
    ds.state = DS_CAL_READY;
    ds.connected = 1;
    // Zero gas goes to H2S, CO and the catalytic sensor. O2 gets 209, which DSZeroCalO2 turns into
    // a span, not a zero.
    ASSERT_EQ(Rx(Calgas({-1, 0, 0, 209, 0})), 0);
    ASSERT_EQ(Rx({6}), 0);
    EXPECT_TRUE(log.contains("*DS* Start Zero\n"));
    EXPECT_EQ(sensors[kH2S].state, SENSOR_ZERO);
    EXPECT_EQ(sensors[kCO].state, SENSOR_ZERO);
    EXPECT_EQ(sensors[kO2].state, SENSOR_CAL) << "fresh air is the oxygen span";
    EXPECT_EQ(sensors[kPL].state, SENSOR_ZERO);
    EXPECT_EQ(zerocal_stat.zero_kind[kCO], 0);
    EXPECT_EQ(zerocal_stat.zero_kind[kO2], 1);

    // The first HandleDSState counts the 4 sensors in zero or cal. After each is finished, the
    // second moves to DS_ZERO_DONE and clears the gases to -1.
    HandleDSState();
    EXPECT_EQ(ds.state, DS_ZERO_RUNNING);
    EXPECT_TRUE(log.contains("*DS* CountZCSensors = 4\n"));
    Finish(kH2S, CAL_SUCCEEDED);
    Finish(kCO, CAL_SUCCEEDED);
    Finish(kO2, CAL_SUCCEEDED);
    Finish(kPL, CAL_FAILED);
    HandleDSState();
    EXPECT_EQ(ds.state, DS_ZERO_DONE);
    EXPECT_EQ(ds.zero_done, 1);
    EXPECT_EQ(zerocal_stat.zero[kCO], CAL_SUCCEEDED);
    EXPECT_EQ(zerocal_stat.zero[kPL], CAL_FAILED);
    EXPECT_EQ(GetCalgas(kCO), -1);

    // Telegram 7 with no gases aborts, so the state and error are reset by hand and CO is given
    // 100 for its span. H2S, without a gas, stays in SENSOR_RUN.
    ASSERT_EQ(Rx({7}), 0);
    EXPECT_EQ(ds.state, DS_ABORTED) << "the span needs its gases";
    ds.state = DS_ZERO_DONE;
    ds.error = 0;
    ASSERT_EQ(Rx(Calgas({-1, -1, 100})), 0);
    ASSERT_EQ(Rx({7}), 0);
    EXPECT_EQ(ds.state, DS_SPAN_RUNNING);
    EXPECT_EQ(sensors[kCO].state, SENSOR_CAL);
    EXPECT_EQ(sensors[kCO].cal_gas, 100);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
    Finish(kCO, CAL_SUCCEEDED);
    HandleDSState();
    EXPECT_EQ(ds.state, DS_CAL_DONE);
    EXPECT_EQ(ds.phase, 9);
    EXPECT_EQ(zerocal_stat.span[kCO], CAL_SUCCEEDED);
    EXPECT_EQ(zerocal_stat.span[kH2S], 0) << "no span, no result";

    // Only CO's span result is 1. The failed catalytic zero puts its bit, 1 << 4 = 16, into the
    // bump result, which is also stored in memory.
    EXPECT_EQ(Tx({23, 1}), (Bytes{23, 1, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(log.contains("*** CalStatus: Sensor 4: zero_stat = 3\n"));
    EXPECT_TRUE(log.contains("*** ZEROCAL_DONE: Kalibrierung nicht OK\n"));
    EXPECT_TRUE(log.contains("InsertIntoBTCalHistory (btcal=0)\n"));
    EXPECT_TRUE(log.contains("InsertIntoBTCalHistory (btcal=1)\n"));
    EXPECT_EQ(interval_info.last_bt_time, kNow);
    EXPECT_EQ(interval_info.last_bt_result, 1u << kPL);
    EXPECT_EQ(IntGet32(INT_LAST_BUMP), kNow);
    EXPECT_EQ(IntGet16(INT_BUMP_RESULT), 1u << kPL);
    // span_day counts whole days: kNow / 86400 = 16861.
    EXPECT_EQ(sensors[kCO].span_day, (u16)(kNow / 86400)) << "the span date is booked";
}

TEST_F(Docking, SecondFormCalibrationKeepsEarlierResults) {
    ds.state = DS_CAL_READY;
    ASSERT_EQ(Rx(Calgas({-1, 0})), 0);
    // Telegram 14 zeroes one pass at phase 5. Each later pass adds its own sensors' results and
    // keeps those from earlier passes.
    ASSERT_EQ(Rx({14}), 0);
    EXPECT_EQ(ds.state, DS_ZERO2_RUNNING);
    EXPECT_EQ(ds.phase, 5);
    Finish(kH2S, CAL_SUCCEEDED);
    HandleDSState();
    EXPECT_EQ(ds.state, DS_ZERO2_DONE);
    ASSERT_EQ(Rx(Calgas({-1, -1, 0})), 0);
    ASSERT_EQ(Rx({14}), 0);
    Finish(kCO, CAL_SUCCEEDED);
    HandleDSState();
    EXPECT_EQ(zerocal_stat.zero[kH2S], CAL_SUCCEEDED) << "kept from the first pass";
    EXPECT_EQ(zerocal_stat.zero[kCO], CAL_SUCCEEDED);
    // Telegram 15 with no gases for the pass aborts.
    ASSERT_EQ(Rx({15}), 0);
    EXPECT_EQ(ds.state, DS_ABORTED) << "no gases for this pass";
}

TEST_F(Docking, OxygenZeroGasBelow10PercentIsAZero) {
    struct Case {
        s16 gas;
        u8 state;
    };
    // Gas 0 gives a zero and 209 a span, while 99 leaves the sensor in SENSOR_RUN.
    const Case cases[] = {{0, SENSOR_ZERO}, {99, SENSOR_RUN}, {209, SENSOR_CAL}};
    for (const Case& c : cases) {
        sensors[kO2].state = SENSOR_RUN;
        DSZeroCalO2(kO2, c.gas);
        EXPECT_EQ(sensors[kO2].state, c.state) << c.gas;
        sensors[kO2].state = SENSOR_RUN;
    }
}

TEST_F(Docking, LeavingTheDockedStateResetsTheLink) {
    // EnterDS docks the device and shows the intro screen. Leaving for DEVICE_MEASURING during a
    // zero resets the link to idle and returns the sensor to SENSOR_RUN.
    EnterDS();
    EXPECT_EQ(device.state, DEVICE_DOCKED);
    EXPECT_EQ(current_screen, Screen_DS_Intro);
    ds.state = DS_CAL_READY;
    ASSERT_EQ(Rx(Calgas({-1, 0})), 0);
    ASSERT_EQ(Rx({6}), 0);
    ChangeDeviceState(DEVICE_MEASURING);
    EXPECT_EQ(ds.state, DS_IDLE);
    EXPECT_EQ(sensors[kH2S].state, SENSOR_RUN);
}

} // namespace
