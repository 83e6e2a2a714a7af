// A flooding peer against both TCP channels: what a connection takes in is
// bounded as a serial port's driver queue, so the peer is slowed down; and a
// peer that reads nothing makes writes report 0, never an error.
#include "ChannelPeer.h"
#include "Socket.h"
#include "SocketListener.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using channel_peer::Fd;

// The bound, and what a loopback connection may hold in flight besides.
constexpr long kHeld = orn::kReceiveQueueBytes;

TEST(BackPressure, AListenersClientIsHeldAtTheQueueBound) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    Fd client(channel_peer::connectLoopback(listener.port()));
    ASSERT_GE(client.get(), 0);
    char buf[1];
    for (int i = 0; i < 100 && !listener.hasClient(); i++)
        listener.read(buf, 0);
    ASSERT_TRUE(listener.hasClient());
    // Nothing is read: all the flood can do is fill the queue.
    const long taken = channel_peer::floodFd(client.get(), 300, 1 << 30, [] {});
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, kHeld) << "the listener took in more than its queue";
}

TEST(BackPressure, AClientSocketIsHeldAtTheQueueBound) {
    channel_peer::LoopbackServer server;
    orn::Socket socket;
    ASSERT_GE(socket.open(orn::ipaddress{}, server.port()), 0);
    Fd peer(server.accept());
    ASSERT_GE(peer.get(), 0);
    const long taken = channel_peer::floodFd(peer.get(), 300, 1 << 30, [] {});
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, kHeld);
    // What was held is there to read, in order and whole.
    EXPECT_EQ(channel_peer::readChannel(socket, (size_t)taken), std::string((size_t)taken, 'x'));
}

TEST(BackPressure, APeerThatReadsNothingMakesWritesTakeNothing) {
    channel_peer::LoopbackServer server;
    orn::Socket socket;
    ASSERT_GE(socket.open(orn::ipaddress{}, server.port()), 0);
    Fd peer(server.accept());
    ASSERT_GE(peer.get(), 0);
    const std::string block(65536, 'y');
    int n = 1;
    for (int i = 0; i < 10000 && n > 0; i++)
        n = socket.write(block.data(), (unsigned)block.size());
    EXPECT_EQ(n, 0) << "a full window is no failure";
    EXPECT_TRUE(socket.isOpen());
}

} // namespace
