// Pump link against a pump model on the serial line: variant-5 frames go out
// through the real UART routines, the model answers as a pump does, and the
// time base runs the slow timers and the request timer.
#include "ComFrame.h"
#include "LogCapture.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimSerial.h"
#include "com.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "mon.h"
#include "msr.h"
#include "rv4.h"
#include "slow_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using orn::com::Frame;
using Bytes = std::vector<uint8_t>;

// What the pump model answers and what it saw.
struct PumpModel {
    // When false, Serve still records each request but sends neither data nor acknowledgements,
    // which is how the silent-pump tests work.
    bool answers = true;  // answers requests at all
    Bytes answer81{0, 0}; // identification
    uint16_t firmware = 210;
    // Copied into byte 15 of the answer to object 140.
    uint8_t type = 1;         // 3: semiconductor sensor
    // Answer to object 141; tests use byte 0 as the run state (0 off, 1 running, 2 automatic off,
    // 3 fault), and each registration write sets bit 0 of byte 1.
    Bytes status{0, 1, 0, 0}; // off, registered
    // Answer to object 80, laid out as {0, blind, charge, run}; SendRunReport keeps it equal to
    // the last report sent.
    Bytes run_report{0, 0, 80, 0};
    // Holds the objects of both reads and writes, so a registration shows as 81, 140, 141, 142.
    std::vector<int> requests; // objects asked for, in order
    std::vector<int> lamp;     // values of telegram 143
    int registrations = 0;

    // Builds the 16-byte answer to object 140: firmware little-endian in bytes 2 and 3 (210 gives
    // 0xD2, 0x00), patch level 7 in byte 4, serial in bytes 6 and 7, type in byte 15, and zero
    // everywhere else.
    Bytes Info() const {
        Bytes d(16, 0);
        d[2] = uint8_t(firmware);
        d[3] = uint8_t(firmware >> 8);
        d[4] = 7;
        d[6] = 0x39; // serial 12345
        d[7] = 0x30;
        d[15] = type;
        return d;
    }
};

// Builds a frame in the pump variant, the only variant Step accepts from the firmware.
Bytes Encode(uint8_t obj, uint8_t type, Bytes data = {}) {
    Frame f;
    f.variant = orn::com::kPump;
    f.object = obj;
    f.type = type;
    f.data = std::move(data);
    return orn::com::encode(f);
}

// Runs on the virtual clock with the device measuring and a pump supply present, so the firmware
// finds a pump from the start unless a test changes periphery[0].
class PumpLink : public ::testing::Test {
protected:
    LogCapture log;
    PumpModel pump;

    void SetUp() override {
        sim_use_virtual_clock(1767254400000000LL);
        sim_core.running = 1;
        sim_access = SimAccessSettings{};
        UCSR1B = COM_UCSR_RECEIVE;
        device = device_t{};
        device.state = DEVICE_MEASURING;
        // The link and the monitor are reset after device so each test starts with no pump state
        // and no pending messages.
        RV4_Init();
        MonitorMessageClear();
        mon.notice_flags = 0;
        periphery[0] = 6; // the pump's supply
    }
    void TearDown() override {
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // 10 ms of the instrument and the pump: time base, slow timers, serial
    // task, pump task, and the pump model's answers.
    void Step() {
        // The time base ticks first, so the slow-timer counts read below include this step's time.
        for (int i = 0; i < 14; i++)
            Timebase_Interrupt();
        u8 n1Hz, n4Hz;
        // Counts are fetched and reset in one call so each elapsed slow-timer period is applied
        // once.
        GetAndResetSlowtimerCounts(&n1Hz, &n4Hz);
        SlowTimerCountAll(n1Hz, n4Hz);
        RV4_Lamp_Task();
        UART_Com();
        RV4_Task();
        std::string out;
        sim_serial_collect(out, kSimSerialBytesPerRun);
        reader_.feed(out);
        Frame f;
        bool ok = false;
        // reader_ keeps bytes between steps, so a frame split across two collections is served
        // once complete; every frame must pass its check and be of the pump variant.
        while (reader_.next(f, ok)) {
            ASSERT_TRUE(ok);
            ASSERT_EQ(f.variant, orn::com::kPump);
            Serve(f);
        }
    }
    // Each step is 10 ms, so Run(1.2) makes 120 steps; the comparison against a double lets
    // fractions of a second through.
    void Run(double seconds) {
        for (int i = 0; i < seconds * 100; i++)
            Step();
    }
    void Send(const Bytes& frame) {
        sim_serial_feed(reinterpret_cast<const char*>(frame.data()), unsigned(frame.size()));
    }
    // The report is stored too, so a later read of object 80 returns the same bytes.
    void SendRunReport(uint8_t run, uint8_t charge = 80, uint8_t blind = 0) {
        pump.run_report = {0, blind, charge, run};
        Send(Encode(80, orn::com::kData, pump.run_report));
    }
    // Run reports every second for `seconds`, as a running pump sends them.
    void Pumping(int seconds, uint8_t run = 1, uint8_t charge = 80) {
        // Each report is followed by one second of steps, so Pumping(3) sends three reports over
        // three seconds.
        for (int i = 0; i < seconds; i++) {
            SendRunReport(run, charge);
            Run(1);
        }
    }
    void Register() {
        // Two seconds cover the one-second start-up delay and the four-request registration.
        Run(2);
        ASSERT_EQ(RV4_GetState(), RV4_IDLE);
    }
    // Messages posted on the monitor since the last call.
    std::vector<u32> Messages() {
        // The monitor holds at most a current and a next message; both are taken and then cleared,
        // so each call sees only new ones.
        std::vector<u32> m;
        if (mon.message)
            m.push_back(mon.message);
        if (mon.next_message)
            m.push_back(mon.next_message);
        MonitorMessageClear();
        return m;
    }

private:
    void Serve(const Frame& f) {
        // Only the bits 0x60 are kept, which tell a read from a write; any other kind of frame is
        // ignored. Reads of objects other than 81, 140, 141 and 80 are recorded but never
        // answered.
        uint8_t type = f.type & 0x60;
        if (type == orn::com::kRead) {
            pump.requests.push_back(f.object);
            if (!pump.answers)
                return;
            Bytes d;
            switch (f.object) {
            case 81:
                d = pump.answer81;
                break;
            case 140:
                d = pump.Info();
                break;
            case 141:
                d = pump.status;
                break;
            case 80:
                d = pump.run_report;
                break;
            default:
                return;
            }
            Send(Encode(f.object, orn::com::kData, d));
        } else if (type == orn::com::kWrite) {
            pump.requests.push_back(f.object);
            // Writing 142 registers the pump, which the next status answer shows in bit 0 of byte
            // 1.
            if (f.object == 142) {
                pump.registrations++;
                pump.status[1] |= 0x01;
            }
            // Lamp telegrams of any other length are acknowledged but not recorded.
            if (f.object == 143 && f.data.size() == 1)
                pump.lamp.push_back(f.data[0]);
            if (pump.answers)
                Send(Encode(f.object, orn::com::kAck));
        }
    }
    orn::com::FrameReader reader_;
};

TEST_F(PumpLink, RegistersAPumpSeenByItsSupply) {
    // Half a second is enough to find the supply and enter CONNECT, but the start-up delay still
    // holds back the first request.
    Run(0.5);
    EXPECT_EQ(RV4_GetState(), RV4_CONNECT);
    EXPECT_TRUE(log.contains("Pumpe anhand von Uext erkannt\n"));
    EXPECT_TRUE(pump.requests.empty()) << "one second of start-up delay";
    Run(1.5);
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
    // Registration order: identification, info, status, then the registration write.
    EXPECT_EQ(pump.requests, (std::vector<int>{81, 140, 141, 142}));
    EXPECT_TRUE(RV4_HasInfo());
    EXPECT_TRUE(RV4_HasStatus());
    EXPECT_TRUE(RV4_IsMounted());
    EXPECT_EQ(RV4_GetFirmwareVersion(), 210);
    EXPECT_EQ(RV4_GetFirmwarePatchlevel(), 7);
    EXPECT_EQ(RV4_GetSerial(), 12345u);
    EXPECT_STREQ(RVX_Name(), "K700-RV4");
    EXPECT_TRUE(log.contains("Pump: Switched to state IDLE\n"));
    EXPECT_TRUE(log.contains("Pump: Quit #142 received\n"));
    EXPECT_TRUE(log.contains("RV4_Response: #140 received\n"));
}

TEST_F(PumpLink, ASemiconductorPumpIsAnRV6) {
    pump.type = 3;
    Register();
    EXPECT_TRUE(RV4_HasSemiconductor());
    EXPECT_STREQ(RVX_Name(), "K700-RV6");
}

TEST_F(PumpLink, RefusedOrFaultyRegistrationEndsInTheErrorState) {
    struct Case {
        const char* what;
        Bytes answer81;
        uint16_t firmware;
        Bytes status;
        u8 kind;
    };
    const Case cases[] = {
        {"identification refused", {1, 0}, 210, {0, 1, 0, 0}, RV4_ERR_REFUSED},
        {"identification of 3 bytes", {0, 0, 0}, 210, {0, 1, 0, 0}, RV4_ERR_MALFORMED},
        {"firmware 1.99", {0, 0}, 199, {0, 1, 0, 0}, RV4_ERR_OLD_FIRMWARE},
        {"pump reports a fault", {0, 0}, 210, {3, 1, 0, 0}, RV4_ERR_FAULT},
        {"status of 3 bytes", {0, 0}, 210, {0, 1, 0}, RV4_ERR_MALFORMED},
    };
    for (const Case& c : cases) {
        // RV4_Init restarts the link for each case while the pump model keeps its request log;
        // each case must post exactly one pump error message.
        RV4_Init();
        pump.answer81 = c.answer81;
        pump.firmware = c.firmware;
        pump.status = c.status;
        Run(2);
        EXPECT_EQ(RV4_GetState(), RV4_ERROR) << c.what;
        EXPECT_EQ(RV4_GetError(), c.kind) << c.what;
        EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_ERROR}) << c.what;
    }
}

TEST_F(PumpLink, ASilentPumpIsAskedTwiceThenTheConnectionIsFaulty) {
    pump.answers = false;
    // After 1.2 s the first identification request has gone out; the next two 0.5 s runs reach the
    // repeat and then the timeout.
    Run(1.2);
    EXPECT_EQ(pump.requests, std::vector<int>{81});
    Run(0.5);
    EXPECT_EQ(pump.requests, (std::vector<int>{81, 81})) << "one repeat after 500 ms";
    EXPECT_TRUE(log.contains("Request for 81 REPEAT\n"));
    Run(0.5);
    EXPECT_TRUE(log.contains("Request for 81 TIMEOUT\n"));
    EXPECT_EQ(RV4_GetState(), RV4_ERROR);
    EXPECT_EQ(RV4_GetError(), RV4_ERR_NO_ANSWER);
    // A missing answer is flagged as a notice, not posted as a message, and 31 more seconds post
    // none either.
    EXPECT_TRUE(mon.notice_flags & (1u << MON_NOTICE_PUMP_FAULTY));
    EXPECT_TRUE(Messages().empty());
    Run(31);
    EXPECT_TRUE(Messages().empty()) << "a faulty connection is not repeated as an error";
}

TEST_F(PumpLink, HeartbeatAsksForTheStatusEvery4Seconds) {
    Register();
    pump.requests.clear();
    // 8.5 s after registration hold two 4-second heartbeats.
    Run(8.5);
    EXPECT_EQ(pump.requests, (std::vector<int>{141, 141}));
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);

    // A pump that forgot the registration is registered again.
    pump.status = {0, 0, 0, 0};
    pump.requests.clear();
    Run(4.5);
    EXPECT_EQ(pump.requests, (std::vector<int>{141, 81, 140, 141, 142}));
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
    EXPECT_EQ(pump.registrations, 2);
}

TEST_F(PumpLink, RunReportsDriveThePumpingStateAndItsMessages) {
    Register();
    // Run value 1 with blind 1 starts the pumping; 80 comes back from RV4_GetCharge.
    SendRunReport(1, 80, 1);
    Run(0.1);
    EXPECT_EQ(RV4_GetState(), RV4_PUMPING);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_ON});
    EXPECT_EQ(RV4_GetCharge(), 80);
    EXPECT_TRUE(RV4_IsBlindClosed());
    EXPECT_FALSE(RV4_HasPumpAlarm());

    // Run value 2 raises the pump alarm; the same status is posted again only after 8 s, so 3 plus
    // 7 seconds give one repeat, and a change to 3 posts at once.
    Pumping(3, 2);
    EXPECT_TRUE(RV4_HasPumpAlarm());
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_CHOKED}) << "once, then after 8 s";
    Pumping(7, 2);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_CHOKED});
    Pumping(1, 3);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_CHOKED}) << "a changed status at once";

    // A charge of 9 posts a low-battery message, which repeats no sooner than once a minute, so
    // five more seconds post none.
    Pumping(1, 1, 9);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_LOW_BATTERY});
    Pumping(5, 1, 9);
    EXPECT_TRUE(Messages().empty()) << "low battery once a minute";

    // Run value 0 ends the pumping.
    SendRunReport(0);
    Run(0.1);
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_OFF});
    EXPECT_TRUE(log.contains("Aktive Pumpe: deaktiviert\n"));
}

TEST_F(PumpLink, APumpThatFallsSilentWhilePumpingTimesOut) {
    Register();
    Pumping(3);
    ASSERT_EQ(RV4_GetState(), RV4_PUMPING);
    pump.answers = false;
    pump.requests.clear();
    // Without answers the supervisor asks for the status and, within 3.5 s, gives up with a
    // no-answer error.
    Run(3.5);
    EXPECT_TRUE(log.contains("Pump_Supervisor: Requesting status\n"));
    EXPECT_EQ(RV4_GetState(), RV4_ERROR);
    EXPECT_EQ(RV4_GetError(), RV4_ERR_NO_ANSWER);
    EXPECT_TRUE(log.contains("Aktive Pumpe: Timeout\n"));
    EXPECT_TRUE(mon.notice_flags & (1u << MON_NOTICE_PUMP_FAULTY));
}

TEST_F(PumpLink, RemovingThePumpWhilePumpingLosesTheConnection) {
    Register();
    Pumping(3);
    // Losing the supply while pumping ends in NONE rather than in the error state, and sets the
    // lost notice.
    periphery[0] = 0;
    Run(4.5);
    EXPECT_EQ(RV4_GetState(), RV4_NONE);
    EXPECT_TRUE(log.contains("Aktive Pumpe: Timeout und Uext verloren\n"));
    EXPECT_TRUE(mon.notice_flags & (1u << MON_NOTICE_PUMP_LOST));
    EXPECT_FALSE(RV4_HasInfo());
}

// Without run reports the pumping cannot be watched: a status answer that
// says "running" does not keep the link up, one that says "off" ends the
// pumping.
TEST_F(PumpLink, RunningStatusWithoutRunReportsIsAFaultyConnection) {
    Register();
    Pumping(3);
    mon.notice_flags = 0;
    // A running status is not taken as a run report, so within 6 s the link times out.
    pump.status = {1, 1, 0, 0};
    Run(6);
    EXPECT_TRUE(log.contains("Pump_Supervisor: Requesting status\n"));
    EXPECT_EQ(RV4_GetState(), RV4_ERROR);
    EXPECT_EQ(RV4_GetError(), RV4_ERR_NO_ANSWER);
    EXPECT_TRUE(log.contains("Aktive Pumpe: Timeout\n"));
    EXPECT_TRUE(mon.notice_flags & (1u << MON_NOTICE_PUMP_FAULTY));
}

TEST_F(PumpLink, OffStatusWithoutRunReportsEndsThePumping) {
    Register();
    Pumping(3);
    Messages();
    // An off status ends the pumping without an error.
    pump.status = {0, 1, 0, 0};
    Run(6);
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
    EXPECT_EQ(Messages(), std::vector<u32>{MON_MSG_PUMP_OFF});
}

TEST_F(PumpLink, AutomaticSwitchOffAndBack) {
    Register();
    // Status 2 is automatic off; a later status 1 brings the link back to IDLE within 5 s.
    pump.status = {2, 1, 0, 0};
    Run(4.5);
    EXPECT_EQ(RV4_GetState(), RV4_AUTO_OFF);
    // In auto off the heartbeat alternates to run report requests.
    pump.requests.clear();
    Run(4);
    EXPECT_NE(std::find(pump.requests.begin(), pump.requests.end(), 80), pump.requests.end());
    pump.status = {1, 1, 0, 0};
    Run(5);
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
}

TEST_F(PumpLink, AChargerPausesTheLinkAndLeavingItAsksForTheStatus) {
    Register();
    // Supply value 2 pauses the link: 20 s pass without a single request.
    periphery[0] = 2;
    pump.requests.clear();
    Run(20);
    EXPECT_TRUE(pump.requests.empty()) << "paused: no heartbeat";
    EXPECT_EQ(RV4_GetState(), RV4_IDLE);
    periphery[0] = 6;
    // Returning to 6 triggers one status request within 100 ms.
    Run(0.1);
    EXPECT_TRUE(log.contains("RV4_OutOfDs: Requesting status\n"));
    EXPECT_EQ(pump.requests, std::vector<int>{141});

    // A docked device pauses the link as well, with the supply still at 6.
    device.state = DEVICE_DOCKED;
    pump.requests.clear();
    Run(10);
    EXPECT_TRUE(pump.requests.empty()) << "docked: paused too";
}

TEST_F(PumpLink, LostSupplyInIdleDropsThePump) {
    Register();
    // In IDLE a lost supply drops the pump within 3 s.
    periphery[0] = 0;
    Run(3);
    EXPECT_EQ(RV4_GetState(), RV4_NONE);
    EXPECT_TRUE(log.contains("Pump NONE\n"));
    EXPECT_TRUE(mon.notice_flags & (1u << MON_NOTICE_PUMP_LOST));
}

TEST_F(PumpLink, TheLampGoesOffByItselfAfter60Seconds) {
    Register();
    RV4_Lamp(1);
    u32 on = sec;
    Run(1);
    EXPECT_EQ(pump.lamp, std::vector<int>{1});
    EXPECT_EQ(RV4_GetLampValueToSet(), 1);
    // The loop stops at the second lamp telegram or after 70 s, so a switch-off that never comes
    // fails the checks below instead of hanging.
    while (pump.lamp.size() < 2 && sec - on < 70)
        Step();
    EXPECT_EQ(pump.lamp, (std::vector<int>{1, 0}));
    EXPECT_GE(sec - on, 59u);
    EXPECT_LE(sec - on, 61u);
    EXPECT_EQ(RV4_GetLampValueToSet(), 0);
    EXPECT_TRUE(log.contains("Pump: Quit #143 received\n"));
}

TEST_F(PumpLink, MalformedRunReportIsAnError) {
    Register();
    // Byte 0 is 1 where every report built by SendRunReport has 0, and the firmware treats it as
    // malformed.
    Send(Encode(80, orn::com::kData, {1, 0, 80, 1}));
    Run(0.1);
    EXPECT_EQ(RV4_GetState(), RV4_ERROR);
    EXPECT_EQ(RV4_GetError(), RV4_ERR_MALFORMED);
}

} // namespace
