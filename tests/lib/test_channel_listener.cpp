#include "ChannelPeer.h"
#include "SocketListener.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using channel_peer::connectLoopback;
using channel_peer::Fd;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

TEST(SocketListenerTest, OpensByNameOnFreePort) {
    orn::SocketListener listener;
    EXPECT_EQ(listener.open("listen:0", nullptr), 0);
    EXPECT_TRUE(listener.isOpen());
    EXPECT_NE(listener.port(), 0);

    EXPECT_EQ(listener.open("localhost:9900", nullptr), -1);
    EXPECT_FALSE(listener.isOpen());
    EXPECT_EQ(listener.open(nullptr, nullptr), -1);
}

TEST(SocketListenerTest, TakenPortIsRefused) {
    orn::SocketListener first;
    ASSERT_EQ(first.listen(0), 0);
    orn::SocketListener second;
    EXPECT_EQ(second.listen(first.port()), -2);
    EXPECT_FALSE(second.isOpen());
}

TEST(SocketListenerTest, WithoutClientReadsNothingAndDropsWrites) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    char buf[8];
    EXPECT_EQ(listener.read(buf, sizeof buf), 0);
    EXPECT_EQ(listener.write("lost", 4), 4);
    EXPECT_FALSE(listener.hasClient());

    // What was written before the client came is not delivered to it.
    Fd client(connectLoopback(listener.port()));
    ASSERT_GE(client.get(), 0);
    EXPECT_TRUE(listener.acceptClient());
    EXPECT_EQ(listener.write("new", 3), 3);
    EXPECT_EQ(readFd(client.get(), 3), "new");
}

TEST(SocketListenerTest, ServesOneClientAtATime) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);

    Fd first(connectLoopback(listener.port()));
    ASSERT_GE(first.get(), 0);
    ASSERT_TRUE(writeFd(first.get(), "one"));
    EXPECT_EQ(readChannel(listener, 3), "one");
    EXPECT_TRUE(listener.hasClient());

    // A second client waits while the first is served.
    Fd second(connectLoopback(listener.port()));
    ASSERT_GE(second.get(), 0);
    ASSERT_TRUE(writeFd(second.get(), "two"));
    EXPECT_EQ(readChannel(listener, 3, 200), "");
    EXPECT_EQ(listener.write("to1", 3), 3);
    EXPECT_EQ(readFd(first.get(), 3), "to1");

    // When the first leaves, the second is taken.
    first.reset();
    EXPECT_EQ(readChannel(listener, 3), "two");
    EXPECT_EQ(listener.write("to2", 3), 3);
    EXPECT_EQ(readFd(second.get(), 3), "to2");
}

TEST(SocketListenerTest, CloseDropsClientAndPort) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    unsigned short port = listener.port();
    Fd client(connectLoopback(port));
    ASSERT_TRUE(listener.acceptClient());

    EXPECT_EQ(listener.close(), 0);
    EXPECT_FALSE(listener.isOpen());
    EXPECT_FALSE(listener.hasClient());
    EXPECT_EQ(readFd(client.get(), 1), "") << "client sees end of stream";
    EXPECT_EQ(connectLoopback(port), -1);
    char buf[4];
    EXPECT_EQ(listener.read(buf, sizeof buf), -1);
    EXPECT_EQ(listener.write("x", 1), -1);
}

} // namespace
