/*
 * Tests the TCP socket class against the shared loopback server. The fixture's connect helper
 * opens the socket to the server's port and returns the accepted server end, which tests wrap in
 * Fd so both ends get closed. Tests cover non-blocking exchange with Nagle's delay turned off,
 * opening from an address record and reopening to the stored address, peer close on read and on
 * write, close, adopting an already-connected handle, and a refused connection.
 */
#include "ChannelPeer.h"
#include "Socket.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <thread>

namespace {

using channel_peer::Fd;
using channel_peer::LoopbackServer;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::readsClosed;
using channel_peer::writeFd;

const orn::ipaddress kLoopback{{127, 0, 0, 1}};

class SocketTest : public ::testing::Test {
protected:
    // A zero port means the server has nothing to accept on, so every test stops here.
    void SetUp() override { ASSERT_NE(server_.port(), 0); }

    // Connects `socket` to the server and returns the server's end.
    int connect(orn::Socket& socket) {
        // Open returns the new handle. It must be non-negative and match handle(). The accepted
        // server end is returned to the caller unchecked, so callers test it themselves.
        int handle = socket.open(kLoopback, server_.port());
        EXPECT_GE(handle, 0);
        EXPECT_EQ(handle, socket.handle());
        EXPECT_TRUE(socket.isOpen());
        return server_.accept();
    }

    LoopbackServer server_;
};

TEST_F(SocketTest, ExchangesBytesWithoutBlocking) {
    orn::Socket socket;
    Fd peer(connect(socket));
    ASSERT_GE(peer.get(), 0);

    char buf[16];
    // An idle connection reads as 0 rather than blocking.
    EXPECT_EQ(socket.read(buf, sizeof buf), 0) << "nothing sent yet";
    // Frames are small: each goes out at once, not held back for more.
    int nodelay = 0;
    socklen_t size = sizeof nodelay;
    // A non-zero TCP_NODELAY read back from the handle means small writes are sent at once.
    ASSERT_EQ(::getsockopt(socket.handle(), IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
    EXPECT_NE(nodelay, 0);

    // The length is passed explicitly so the embedded zero byte stays in the string.
    const std::string request("\x02\x01\x00\x03", 4);
    EXPECT_EQ(socket.write(request.data(), static_cast<unsigned>(request.size())), 4);
    EXPECT_EQ(readFd(peer.get(), request.size()), request);

    const std::string reply("K730\r\n\xff", 7);
    ASSERT_TRUE(writeFd(peer.get(), reply));
    EXPECT_EQ(readChannel(socket, reply.size()), reply);
    EXPECT_EQ(socket.read(buf, sizeof buf), 0);
}

TEST_F(SocketTest, OpensFromAddressRecordAndKeepsIt) {
    orn::Socket socket;
    orn::SocketAddress record{kLoopback, server_.port()};
    // When a record is given, the name argument plays no part. The record's address and port are
    // used and stored, as the two checks below confirm.
    EXPECT_GE(socket.open("name is ignored", &record), 0);
    Fd first(server_.accept());
    ASSERT_GE(first.get(), 0);
    EXPECT_EQ(socket.address(), kLoopback);
    EXPECT_EQ(socket.port(), server_.port());

    // Reopening without a record goes to the stored address, closing the old link.
    EXPECT_GE(socket.open("", nullptr), 0);
    Fd second(server_.accept());
    ASSERT_GE(second.get(), 0);
    // The old server end reading empty means end of stream: the first link was closed when the
    // socket reconnected.
    EXPECT_EQ(readFd(first.get(), 1), "") << "old connection must be closed";
    ASSERT_TRUE(writeFd(second.get(), "ok"));
    EXPECT_EQ(readChannel(socket, 2), "ok");
}

// Data the peer wrote before closing is still delivered in full; only after it does the socket
// read as closed.
TEST_F(SocketTest, PeerCloseReadsAsMinusOneAfterTheData) {
    orn::Socket socket;
    Fd peer(connect(socket));
    ASSERT_TRUE(writeFd(peer.get(), "bye"));
    peer.reset();
    EXPECT_EQ(readChannel(socket, 3), "bye");
    EXPECT_TRUE(readsClosed(socket));
}

// Writing to a peer that went away must report it, not kill the process with SIGPIPE.
TEST_F(SocketTest, WriteAfterPeerCloseFails) {
    orn::Socket socket;
    Fd peer(connect(socket));
    peer.reset();
    int result = 0;
    // The first writes after the peer's close can still succeed while the kernel waits for the
    // reset. The loop tries up to 100 times with 5 ms sleeps, about half a second in all, and
    // stops at the first negative result, which must be -1.
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = socket.write("x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, -1);
}

TEST_F(SocketTest, CloseEndsTheConnection) {
    orn::Socket socket;
    Fd peer(connect(socket));
    // Close returns 0, marks the socket closed and resets the handle to -1. A second close also
    // returns 0, while read and write afterwards return -1.
    EXPECT_EQ(socket.close(), 0);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.handle(), -1);
    EXPECT_EQ(readFd(peer.get(), 1), "") << "peer sees end of stream";
    EXPECT_EQ(socket.close(), 0);
    char buf[4];
    EXPECT_EQ(socket.read(buf, sizeof buf), -1);
    EXPECT_EQ(socket.write("x", 1), -1);
}

TEST_F(SocketTest, AdoptsConnectedHandleAsNonBlocking) {
    Fd client(channel_peer::connectLoopback(server_.port()));
    ASSERT_GE(client.get(), 0);
    int accepted = server_.accept();
    ASSERT_GE(accepted, 0);

    orn::Socket socket;
    // openExisting returns the same handle it was given, switches it to non-blocking, and fills in
    // the peer's address.
    EXPECT_EQ(socket.openExisting(static_cast<unsigned>(accepted)), accepted);
    EXPECT_NE(::fcntl(accepted, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(socket.address(), kLoopback);
    char buf[4];
    EXPECT_EQ(socket.read(buf, sizeof buf), 0);
    ASSERT_TRUE(writeFd(client.get(), "hi"));
    EXPECT_EQ(readChannel(socket, 2), "hi");
}

// Binding to port 0 makes the kernel pick a free port, which getsockname then reads back. With no
// listen call, a connect there is refused, and open returns -2 with the socket left closed.
TEST(SocketConnectTest, RefusedConnectionLeavesSocketClosed) {
    // A bound port that nobody listens on refuses.
    Fd holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    ASSERT_EQ(::bind(holder.get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::getsockname(holder.get(), reinterpret_cast<sockaddr*>(&local), &size), 0);

    orn::Socket socket;
    EXPECT_EQ(socket.open(kLoopback, ntohs(local.sin_port)), -2);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.handle(), -1);
    EXPECT_STREQ(socket.className(), "Socket");
}

} // namespace
