// The serial pump against peers that read slowly or write too fast: every
// byte the instrument sends reaches the peer whole and in order, however long
// it waits, and a flood is held at the queue bound so that a request after it
// is answered within a second.
#include "ChannelPeer.h"
#include "ComFrame.h"
#include "LogCapture.h"
#include "SimSerial.h"
#include "SimSerialBacklog.h"
#include "Socket.h"
#include "VersatileChannel.h"
#include "com.h"
#include "eep.h"
#include "main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

using channel_peer::Fd;

// Object 4 (the internal data record): 126 data bytes, 135 on the wire.
constexpr size_t kReplyBytes = 135;

class SerialBackPressure : public ::testing::Test {
protected:
    void SetUp() override {
        device = device_t{};
        RxC = com_rx_t{};
        std::memset(RxF, 0, sizeof RxF);
        TxC = com_tx_t{};
        TxC_Fifo_ctr = 0;
        orn::com::Frame f;
        f.object = 4;
        std::vector<uint8_t> bytes = orn::com::encode(f);
        request_.assign(bytes.begin(), bytes.end());
    }
    void TearDown() override { sim_serial_disconnect(); }
    // One run of the pump and of the firmware's protocol task: 10 ms.
    void Run() {
        sim_serial_pump();
        UART_Com();
    }
    std::string request_;
    LogCapture log_;
};

// A reader that takes a little now and then: the pseudo-terminal fills, the
// rest waits in the backlog, the transmitter holds at the bound, and in the
// end every reply arrives whole and in order, without a stray byte.
TEST_F(SerialBackPressure, ASlowPtyReaderGetsEveryReplyWholeAndInOrder) {
    ASSERT_EQ(sim_serial_connect("pty"), 0);
    const std::string path = sim_serial_channel().pseudoTerminal()->slavePath();
    Fd pc(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    ASSERT_GE(pc.get(), 0) << path;
    std::string received;
    auto take = [&](size_t most) {
        char buf[4096];
        ssize_t n = ::read(pc.get(), buf, std::min(most, sizeof buf));
        if (n > 0)
            received.append(buf, (size_t)n);
        return n > 0;
    };
    int requests = 0;
    while (sim_serial_backlog() < SimSerialBacklog::kBound && requests < 3000) {
        ASSERT_TRUE(channel_peer::writeFd(pc.get(), request_));
        requests++;
        for (int i = 0; i < 20; i++)
            Run();
        if (requests % 50 == 0)
            take(2000);
    }
    ASSERT_EQ(sim_serial_backlog(), SimSerialBacklog::kBound) << "the pty never filled";
    // Held, not dropped: the reply being sent waits for room.
    for (int i = 0; i < 50; i++)
        Run();
    EXPECT_EQ(sim_serial_backlog(), SimSerialBacklog::kBound);
    EXPECT_NE(TxC.state, 0);
    // Now the reader catches up.
    for (int idle = 0; idle < 20;) {
        bool got = take(4096);
        Run();
        idle = got || sim_serial_backlog() > 0 || TxC.state != 0 ? 0 : idle + 1;
    }
    EXPECT_EQ(received.size(), requests * kReplyBytes);
    orn::com::FrameReader reader;
    reader.feed(received);
    orn::com::Frame f;
    bool ok = false;
    int whole = 0;
    while (reader.next(f, ok))
        whole += ok && f.object == 4 && f.data.size() == size_t(INT_SIZE);
    EXPECT_EQ(whole, requests);
    EXPECT_EQ(reader.pending(), 0u);
    // Said once for the episode.
    const std::string said = "Serial: the peer takes nothing; 4096 bytes wait";
    EXPECT_TRUE(log_.contains(said)) << log_.text;
    EXPECT_EQ(log_.text.find(said), log_.text.rfind(said));
}

// A fast writer on the TCP listener: the simulator takes in what the
// instrument takes (40 bytes a run) and at most its queue besides; once the
// flood has been handed over, a request is answered within 100 runs (1 s).
TEST_F(SerialBackPressure, ATcpFloodIsHeldAtTheBoundAndARequestAfterItIsAnsweredWithinASecond) {
    ASSERT_EQ(sim_serial_connect("listen:0"), 0);
    Fd pc(channel_peer::connectLoopback(sim_serial_channel().listener()->port()));
    ASSERT_GE(pc.get(), 0);
    long runs = 0;
    // The writer keeps only a little in its own queue: it writes as fast as
    // the simulator takes.
    const long taken = channel_peer::floodFd(pc.get(), 1000, 1024, [&] {
        Run();
        runs++;
    });
    EXPECT_GT(taken, (long)kSimSerialBytesPerRun * runs / 2);
    EXPECT_LE(taken, (long)kSimSerialBytesPerRun * runs + orn::kReceiveQueueBytes);
    // The flood ends when the writer's queue has gone over.
    int queued = 1;
    for (int i = 0; i < 2000 && queued > 0; i++) {
        Run();
        ::ioctl(pc.get(), SIOCOUTQ, &queued);
    }
    ASSERT_EQ(queued, 0);
    ASSERT_TRUE(channel_peer::writeFd(pc.get(), request_));
    std::string reply;
    int until = 0;
    for (; until < 1000 && reply.size() < kReplyBytes; until++) {
        Run();
        reply += channel_peer::readFd(pc.get(), kReplyBytes - reply.size(), 1);
    }
    EXPECT_EQ(reply.size(), kReplyBytes);
    EXPECT_LE(until, 100) << "runs of 10 ms until the reply";
}

} // namespace
