// The host side of the serial interface against real loopback connections:
// what the pump takes in and sends per run, and what happens when the peer goes.
#include "ChannelPeer.h"
#include "ComFrame.h"
#include "SimClock.h"
#include "SimHost.h"
#include "SimSerial.h"
#include "VersatileChannel.h"
#include "com.h"
#include "eep.h"
#include "ioavr.h"
#include "main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using channel_peer::Fd;

// Each test starts with the firmware's serial state zeroed and a listening channel with one
// loopback client connected to it. Tests outside the fixture set up their own channel.
class SerialPump : public ::testing::Test {
protected:
    void SetUp() override {
        // These are firmware globals shared by every test, so a reply left in TxC by an earlier
        // test would end the wait in Request before any new reply started.
        device = device_t{};
        RxC = com_rx_t{};
        std::memset(RxF, 0, sizeof RxF);
        TxC = com_tx_t{};
        TxC_Fifo_ctr = 0;
        // Port 0 lets the system choose a free port, so the name is checked against the port the
        // listener really got.
        ASSERT_EQ(sim_serial_connect("listen:0"), 0);
        orn::SocketListener* l = sim_serial_channel().listener();
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(sim_serial_name(), "listen:" + std::to_string(l->port()));
        // The client is only connected here; the channel takes it on a later pump run.
        client_.reset(channel_peer::connectLoopback(l->port()));
        ASSERT_GE(client_.get(), 0);
    }
    void TearDown() override { sim_serial_disconnect(); }

    // Sends a request from the PC side and lets the firmware take it.
    void Request(uint8_t obj) {
        // A frame with only its object set is the request; encode gives the exact bytes the PC
        // side writes.
        orn::com::Frame f;
        f.object = obj;
        std::vector<uint8_t> bytes = orn::com::encode(f);
        ASSERT_TRUE(channel_peer::writeFd(client_.get(), std::string(bytes.begin(), bytes.end())));
        // The listener takes the client and the bytes on the first runs.
        for (int i = 0; i < 50 && TxC.state == 0; i++) {
            sim_serial_pump();
            UART_Com();
        }
        // The wait is bounded at fifty pump and UART rounds, so a firmware that never answers
        // fails here instead of blocking the read that follows.
        ASSERT_NE(TxC.state, 0) << "no reply started";
    }

    Fd client_;
};

TEST_F(SerialPump, RepliesLeaveInPiecesOfFortyBytes) {
    // The reply to object 4 carries all INT_SIZE bytes of i2c_int, so a marker in the last byte
    // shows the data reaches its end intact.
    i2c_int[INT_SIZE - 1] = 0x5A;
    Request(4); // 126 data bytes: 135 on the wire
    std::string all;
    // One pump run sends at most 40 bytes, and 135 = 3 × 40 + 15, so the fourth run sends only
    // what is left.
    for (size_t piece : {40u, 40u, 40u, 15u}) {
        sim_serial_pump();
        std::string got = channel_peer::readFd(client_.get(), piece);
        EXPECT_EQ(got.size(), piece);
        // Nothing beyond the piece of this run.
        EXPECT_EQ(channel_peer::readFd(client_.get(), 1, 30), "");
        all += got;
    }
    // The pieces joined must decode as one frame with a good check, the requested object and the
    // full data.
    orn::com::FrameReader reader;
    reader.feed(all);
    orn::com::Frame f;
    bool ok = false;
    ASSERT_TRUE(reader.next(f, ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(f.object, 4);
    ASSERT_EQ(f.data.size(), size_t(INT_SIZE));
    EXPECT_EQ(f.data.back(), 0x5A);
}

TEST_F(SerialPump, TextGoesOutWhileConnected) {
    sim_serial_pump(); // takes the client
    sim_transmit("hello\n");
    EXPECT_EQ(channel_peer::readFd(client_.get(), 6), "hello\n");
    sim_serial_disconnect();
    // A transmit after disconnect must not bring the connection back.
    sim_transmit("lost");
    EXPECT_FALSE(sim_serial_connected());
}

// Dialling out by address: the status echoes the name as given, while sim_serial_name reports the
// peer as localhost.
TEST(SerialPeer, APeerThatHangsUpClosesTheChannel) {
    channel_peer::LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    std::string name = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_GE(sim_serial_connect(name), 0);
    EXPECT_EQ(sim_serial_status(), "connected to " + name);
    EXPECT_EQ(sim_serial_name(), "localhost:" + std::to_string(server.port()));
    {
        // The accepted socket is closed when this block ends, and that is the hang-up the pump
        // must notice.
        Fd peer(server.accept());
        ASSERT_GE(peer.get(), 0);
    }
    // The loop allows up to 100 runs with 2 ms pauses, roughly 0.2 s, for the close to be seen.
    for (int i = 0; i < 100 && sim_serial_connected(); i++) {
        sim_serial_pump();
        usleep(2000);
    }
    EXPECT_FALSE(sim_serial_connected());
    EXPECT_EQ(sim_serial_status(), "not connected");
}

// In free-running virtual time a peer that does not pace the clock is told,
// once, that it wants the wall clock or --speed.
TEST(SerialPeer, APeerInFreeRunningVirtualTimeGetsOneNotice) {
    sim_use_virtual_clock(0);
    ASSERT_EQ(sim_serial_connect("pty"), 0);
    std::string slave = sim_serial_channel().pseudoTerminal()->slavePath();
    // The test acts as the PC by opening the slave side of the pseudo-terminal.
    Fd pc(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(pc.get(), 0);
    testing::internal::CaptureStdout();
    sim_serial_pump();
    std::string before = testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, "") << "nobody has spoken yet";

    testing::internal::CaptureStdout();
    // Two rounds of input give the notice two chances to appear; the checks below require it
    // exactly once.
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(channel_peer::writeFd(pc.get(), "xx"));
        for (int i = 0; i < 50; i++) {
            sim_serial_pump();
            usleep(1000);
        }
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Serial: a peer is connected in virtual time, ", 0), 0u) << out;
    EXPECT_NE(out.find("run such peers with the wall clock, or --speed FACTOR\n"),
              std::string::npos)
        << out;
    // The first newline being the last character means the output is a single line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line, once";
    sim_serial_disconnect();
    // This puts the wall clock back so that later tests do not run in virtual time.
    sim_use_wall_clock();
}

TEST(SerialPeer, NoNoticeOnTheWallClock) {
    // This is the same input as the virtual-time case, but on the default wall clock, where
    // nothing may be printed.
    ASSERT_EQ(sim_serial_connect("pty"), 0);
    std::string slave = sim_serial_channel().pseudoTerminal()->slavePath();
    Fd pc(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(pc.get(), 0);
    ASSERT_TRUE(channel_peer::writeFd(pc.get(), "xx"));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 50; i++) {
        sim_serial_pump();
        usleep(1000);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    sim_serial_disconnect();
}

} // namespace
