/*
 * Tests the TCP listener channel, which serves exactly one client at a time, with plain loopback
 * sockets from channel_peer as the other side. A listener is opened by a "listen:" name or a port,
 * and a port already in use is refused. Before any client arrives, reads give nothing and writes
 * are dropped. Reading is what takes a waiting client: the first connection is served, later ones
 * are closed and reported through the client handler, and a new client is taken once the first
 * leaves. Closing the listener drops both the client and the port.
 */
#include "ChannelPeer.h"
#include "SocketListener.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <string>
#include <vector>

namespace {

using channel_peer::connectLoopback;
using channel_peer::Fd;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

// Port 0 lets the system pick a free port, so port() is nonzero afterwards. A socket name or null
// returns -1, and the listener is left closed even though it was open before.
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
    // A port in use gives -2, which callers can tell apart from the -1 for a bad name.
    EXPECT_EQ(second.listen(first.port()), -2);
    EXPECT_FALSE(second.isOpen());
}

TEST(SocketListenerTest, WithoutClientReadsNothingAndDropsWrites) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    char buf[8];
    // With no client, read returns 0 and write still reports all 4 bytes as taken, so a caller
    // sees no error while nobody is connected.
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

// The local address of a connected socket, as the listener names its peer.
std::string LocalName(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

TEST(SocketListenerTest, ServesOneClientAndClosesOthersAtOnce) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    std::vector<std::string> events;
    // Each event is recorded as text, so the order and the peer names can be compared in one check
    // at the end.
    listener.setClientHandler(
        [&events](orn::SocketListener::ClientEvent e, const std::string& peer) {
            events.push_back(
                (e == orn::SocketListener::ClientEvent::kTaken ? "taken " : "turned away ") + peer);
        });

    Fd first(connectLoopback(listener.port()));
    ASSERT_GE(first.get(), 0);
    ASSERT_TRUE(writeFd(first.get(), "one"));
    // This read takes the pending client, as the hasClient check that follows shows.
    EXPECT_EQ(readChannel(listener, 3), "one");
    EXPECT_TRUE(listener.hasClient());
    // Frames are small: each goes out at once, not held back for more.
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    // The option is read from the accepted client's own handle, not from the listening socket.
    ASSERT_EQ(::getsockopt(listener.clientHandle(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_NE(nodelay, 0);

    // A second client is closed at once, and named; the first goes on.
    Fd second(connectLoopback(listener.port()));
    ASSERT_GE(second.get(), 0);
    ASSERT_TRUE(writeFd(second.get(), "two"));
    // The second client's bytes never arrive: within the shorter wait given as 200, the read
    // yields nothing.
    EXPECT_EQ(readChannel(listener, 3, 200), "");
    // An empty one-byte read is end of stream, because the listener closed the second connection.
    EXPECT_EQ(readFd(second.get(), 1), "") << "end of stream for the second client";
    EXPECT_EQ(listener.write("to1", 3), 3);
    EXPECT_EQ(readFd(first.get(), 3), "to1");
    std::vector<std::string> want = {"taken " + LocalName(first.get()),
                                     "turned away " + LocalName(second.get())};
    EXPECT_EQ(events, want);

    // When the first leaves, the next to connect is taken.
    first.reset();
    Fd third(connectLoopback(listener.port()));
    ASSERT_GE(third.get(), 0);
    ASSERT_TRUE(writeFd(third.get(), "three"));
    EXPECT_EQ(readChannel(listener, 5), "three");
    EXPECT_EQ(listener.write("to3", 3), 3);
    EXPECT_EQ(readFd(third.get(), 3), "to3");
    // Taking the third client adds a third event.
    EXPECT_EQ(events.size(), 3u);
}

TEST(SocketListenerTest, CloseDropsClientAndPort) {
    orn::SocketListener listener;
    ASSERT_EQ(listener.listen(0), 0);
    unsigned short port = listener.port();
    Fd client(connectLoopback(port));
    ASSERT_TRUE(listener.acceptClient());

    // After close, read and write return -1, not the 0 and full count seen while open without a
    // client. Connecting to the old port fails.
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
