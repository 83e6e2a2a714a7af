// Peers that misbehave: a PC that hangs up in the middle of a frame, one that
// floods the port with garbage or with requests, and a command socket that
// closes half-way through a line. The simulated instrument keeps serving,
// sends only whole frames, and nothing of one connection leaks into the next.
#include "ChannelPeer.h"
#include "ComFrame.h"
#include "LogCapture.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCommandChannel.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimSerial.h"
#include "SocketListener.h"
#include "VersatileChannel.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using channel_peer::Fd;
using Bytes = std::vector<uint8_t>;

std::string Request(uint8_t obj) {
    orn::com::Frame f;
    f.object = obj;
    Bytes b = orn::com::encode(f);
    return std::string(b.begin(), b.end());
}

// Everything the instrument sent must be whole frames with good check values.
std::vector<orn::com::Frame> Frames(const std::string& bytes) {
    orn::com::FrameReader reader;
    reader.feed(bytes);
    std::vector<orn::com::Frame> frames;
    orn::com::Frame f;
    bool ok;
    while (reader.next(f, ok)) {
        EXPECT_TRUE(ok) << "object " << int(f.object);
        EXPECT_TRUE(f.type & orn::com::kFromDevice);
        frames.push_back(f);
    }
    EXPECT_EQ(reader.pending(), 0u) << "bytes outside a frame";
    return frames;
}

// The instrument on a listening socket, with the device memory and the
// serial state as after power-on, in virtual time.
class BadPeer : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_virtual_clock(1767254400000000LL);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        eep_int->loadFromMemory(r->data, 0, r->size);
        device = device_t{};
        err_int = 0;
        ASSERT_EQ(Para_Intern_Read(), 0);
        RxC = com_rx_t{};
        std::memset(RxF, 0, sizeof RxF);
        TxC = com_tx_t{};
        TxC_Fifo_ctr = 0;
        RxD_Error = 0;
        UCSR1B = COM_UCSR_RECEIVE;
        ASSERT_EQ(sim_serial_connect("listen:0"), 0);
        port_ = sim_serial_channel().listener()->port();
    }
    void TearDown() override {
        sim_serial_disconnect();
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // Pump runs of 10 ms with the main loop's serial task and the time base.
    void Run(int runs) {
        for (int i = 0; i < runs; i++) {
            sim_serial_pump();
            UART_Com();
            for (int t = 0; t < 14; t++)
                Timebase_Interrupt();
        }
    }
    // What the peer has been sent so far.
    static void Drain(int fd, std::string& got) {
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) != 1)
                return;
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                return;
            got.append(buf, (size_t)n);
        }
    }
    // Runs until a frame of `obj` has reached the peer (at most `runs` runs).
    std::string RunUntilAnswer(int fd, uint8_t obj, int runs = 300) {
        std::string got;
        for (int i = 0; i < runs; i++) {
            Run(1);
            Drain(fd, got);
            for (const orn::com::Frame& f : Frames(got))
                if (f.object == obj)
                    return got;
        }
        ADD_FAILURE() << "no answer for object " << int(obj);
        return got;
    }

    unsigned short port_ = 0;
};

TEST_F(BadPeer, APeerThatHangsUpMidFrameLeavesNothingBehind) {
    {
        Fd first(channel_peer::connectLoopback(port_));
        ASSERT_GE(first.get(), 0);
        ASSERT_TRUE(channel_peer::writeFd(first.get(), Request(1).substr(0, 5)));
        Run(3);
        EXPECT_NE(RxC.state, 0) << "the receiver is inside the frame";
    }
    // The hang-up and the silence after it.
    Run(20);
    EXPECT_EQ(RxC.state, 0);
    EXPECT_TRUE(sim_serial_connected()) << "still listening for the next PC";

    Fd second(channel_peer::connectLoopback(port_));
    ASSERT_GE(second.get(), 0);
    ASSERT_TRUE(channel_peer::writeFd(second.get(), Request(3)));
    std::vector<orn::com::Frame> frames = Frames(RunUntilAnswer(second.get(), 3));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].data.size(), 4u);
}

TEST_F(BadPeer, AFloodOfGarbageIsReadAtLineSpeedAndServingGoesOn) {
    Fd peer(channel_peer::connectLoopback(port_));
    ASSERT_GE(peer.get(), 0);
    ASSERT_EQ(fcntl(peer.get(), F_SETFL, O_NONBLOCK), 0);
    // Broken starts, frames declaring 8191 data bytes, frames with a bad
    // check, and noise.
    std::string junk;
    for (int i = 0; junk.size() < 64 * 1024; i++) {
        junk += "OR" + std::string(1, char(i)) + "ORN3";
        junk += std::string("\x05\x1f\xff", 3);
        junk += Request(uint8_t(i)).substr(0, 9) + "\x55";
        for (int k = 0; k < 40; k++)
            junk += char(i * 31 + k * 17);
    }
    std::string got;
    size_t sent = 0;
    int runs = 0;
    while (sent < junk.size()) {
        ssize_t n = ::write(peer.get(), junk.data() + sent, junk.size() - sent);
        if (n > 0)
            sent += (size_t)n;
        Run(1);
        Drain(peer.get(), got);
        ASSERT_LT(++runs, 10000);
    }
    // The pump takes 40 bytes a run, whatever the peer sends.
    Run(junk.size() / 40 + 50);
    Drain(peer.get(), got);
    Frames(got);
    EXPECT_EQ(RxC.state, 0);

    const size_t before = got.size();
    ASSERT_TRUE(channel_peer::writeFd(peer.get(), Request(99)));
    got += RunUntilAnswer(peer.get(), 99);
    EXPECT_EQ(Frames(got.substr(before)).size(), 1u);
}

TEST_F(BadPeer, AFloodOfRequestsGetsWholeAnswersAndNoMore) {
    Fd peer(channel_peer::connectLoopback(port_));
    ASSERT_GE(peer.get(), 0);
    std::string requests;
    for (int i = 0; i < 300; i++)
        requests += Request(3);
    ASSERT_TRUE(channel_peer::writeFd(peer.get(), requests));
    std::string got;
    for (int i = 0; i < 2000; i++) {
        Run(1);
        Drain(peer.get(), got);
    }
    std::vector<orn::com::Frame> frames = Frames(got);
    // Requests that arrive while two wait are dropped, never half answered.
    EXPECT_GE(frames.size(), 2u);
    EXPECT_LE(frames.size(), 300u);
    for (const orn::com::Frame& f : frames)
        EXPECT_EQ(f.object, 3);

    got.clear();
    ASSERT_TRUE(channel_peer::writeFd(peer.get(), Request(99)));
    EXPECT_EQ(Frames(RunUntilAnswer(peer.get(), 99)).size(), 1u);
}

// ---- command socket ---------------------------------------------------------------

void Handle(int times) {
    for (int i = 0; i < times; i++) {
        SimHandleCommandChannel();
        usleep(1000);
    }
}

TEST(BadCommandPeer, ALineCutByAHangUpDoesNotJoinTheNextConnection) {
    LogCapture log;
    {
        channel_peer::LoopbackServer server;
        ASSERT_GE(sim_cmd_channel.open(orn::ipaddress{}, server.port()), 0);
        Fd peer(server.accept());
        ASSERT_GE(peer.get(), 0);
        ASSERT_TRUE(channel_peer::writeFd(peer.get(), "hel"));
        Handle(20);
    }
    for (int i = 0; i < 500 && sim_cmd_channel.isOpen(); i++)
        Handle(1);
    EXPECT_FALSE(sim_cmd_channel.isOpen());

    channel_peer::LoopbackServer server;
    ASSERT_GE(sim_cmd_channel.open(orn::ipaddress{}, server.port()), 0);
    Fd peer(server.accept());
    ASSERT_GE(peer.get(), 0);
    ASSERT_TRUE(channel_peer::writeFd(peer.get(), "lo\r\n" + std::string(100000, 'q') + "\n"));
    const std::string expected = "cmd: lo\ncmd: " + std::string(4096, 'q') + "\n";
    for (int i = 0; i < 3000 && log.text.size() < expected.size(); i++)
        Handle(1);
    sim_cmd_channel.close();
    EXPECT_EQ(log.text, expected);
}

} // namespace
