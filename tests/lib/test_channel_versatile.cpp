/*
 * Tests the channel that picks a serial port, socket, pseudo-terminal or listener from the name
 * given to open. Serial and socket names work only once ports are supplied (provideOwnPorts or
 * setSocket/setSerial), and the pty and listener names only after their own provide calls. A busy
 * channel refuses another open with a code that shows which kind is active: -101 serial, -102
 * socket, -104 pty, -105 listener. Unknown names give -103. Stored serial settings and socket
 * address come from the text setters or from a record passed to open. A view adapter sees select
 * and update calls on each open and close.
 */
#include "ChannelPeer.h"
#include "VersatileChannel.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using channel_peer::Fd;
using channel_peer::LoopbackServer;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

using testprint::PrintText;

// Records what the channel tells its view, in order.
class ViewLog : public orn::VersatileChannel_View_Adapter {
public:
    // Each override appends to calls, so a test can compare the exact sequence the channel
    // produced.
    void update() override { calls.push_back("update"); }
    void select(const char* name) override { calls.push_back(std::string("select ") + name); }
    std::vector<std::string> calls;
};

// A serial line to open: the slave of a pseudo-terminal pair.
class PtyPair {
public:
    // If openpty or ttyname_r fails, path_ stays empty; callers check for that before using the
    // pair. The slave stays open for the pair's whole lifetime.
    PtyPair() {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
            master_.reset(master);
            slave_.reset(slave);
            char path[128];
            if (::ttyname_r(slave, path, sizeof path) == 0) {
                path_ = path;
            }
        }
    }
    const std::string& path() const { return path_; }
    int master() const { return master_.get(); }

private:
    Fd master_;
    Fd slave_;
    std::string path_;
};

// Compares all six fields one by one.
bool sameSettings(const orn::SerialSettings& a, const orn::SerialSettings& b) {
    return a.baudRate == b.baudRate && a.parity == b.parity && a.dataBits == b.dataBits &&
           a.stopBits == b.stopBits && a.rtsCts == b.rtsCts && a.xonXoff == b.xonXoff;
}

// Before any open, read and write return 0 instead of an error, close returns 0, and no port is
// active.
TEST(VersatileChannelTest, DoesNothingBeforeFirstOpen) {
    orn::VersatileChannel channel;
    channel.provideOwnPorts();
    char buf[4];
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.read(buf, sizeof buf), 0);
    EXPECT_EQ(channel.write("x", 1), 0);
    EXPECT_EQ(channel.close(), 0);
    EXPECT_EQ(channel.active(), nullptr);
}

struct NameCase {
    const char* name;
    bool withPorts;
    int result;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    PrintText(c.name, os);
    if (!c.withPorts) {
        *os << " without ports";
    }
}

class VersatileNameTest : public ::testing::TestWithParam<NameCase> {};

// Every refused name returns -103 and leaves no active port. The rows cover port 65536, the octet
// 256, unknown and empty names, null, extras that were not provided, and any name at all when no
// ports were given.
TEST_P(VersatileNameTest, RefusesNamesNoChannelTakes) {
    const NameCase& c = GetParam();
    orn::VersatileChannel channel;
    if (c.withPorts) {
        channel.provideOwnPorts();
    }
    EXPECT_EQ(channel.open(c.name), c.result) << (c.name ? c.name : "(null)");
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.active(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VersatileNameTest,
    ::testing::Values(NameCase{"localhost:65536", true, -103}, NameCase{"1.2.3.256:10", true, -103},
                      NameCase{"nonsense", true, -103}, NameCase{"", true, -103},
                      NameCase{nullptr, true, -103},
                      // The extras answer only when provided.
                      NameCase{"pty", true, -103}, NameCase{"listen:0", true, -103},
                      // Without ports nothing is a name.
                      NameCase{"COM3", false, -103}, NameCase{"localhost:9900", false, -103},
                      NameCase{"TCPIP", false, -103}));

TEST(VersatileChannelTest, OpensSocketByLocalhostAndDottedName) {
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    const std::string port = std::to_string(server.port());
    orn::VersatileChannel channel;
    channel.provideOwnPorts();

    // Both the localhost form and the dotted form of the same port open the socket and make it the
    // active port.
    for (std::string name : {"localhost:" + port, "127.0.0.1:" + port}) {
        EXPECT_GE(channel.open(name.c_str()), 0) << name;
        EXPECT_TRUE(channel.isOpen());
        EXPECT_EQ(channel.active(), channel.socket());
        Fd peer(server.accept());
        ASSERT_GE(peer.get(), 0) << name;

        // While the socket is open, any second open returns -102, even for a serial name.
        EXPECT_EQ(channel.open(name.c_str()), -102) << "second open without close";
        EXPECT_EQ(channel.open("COM3"), -102);
        EXPECT_EQ(channel.write("ab", 2), 2);
        EXPECT_EQ(readFd(peer.get(), 2), "ab");
        ASSERT_TRUE(writeFd(peer.get(), "cd"));
        EXPECT_EQ(readChannel(channel, 2), "cd");

        EXPECT_EQ(channel.close(), 0);
        EXPECT_FALSE(channel.isOpen());
    }
}

TEST(VersatileChannelTest, TcpipUsesStoredAddress) {
    LoopbackServer server;
    ASSERT_NE(server.port(), 0);
    orn::VersatileChannel channel;
    channel.provideOwnPorts();
    const std::string name = "127.0.0.1:" + std::to_string(server.port());

    // Valid text returns 0 and stores the address. Invalid text returns -1 and keeps what was
    // stored before.
    ASSERT_EQ(channel.setSocketDCS(name.c_str()), 0);
    EXPECT_EQ(channel.setSocketDCS("1.2.3.256:1"), -1);
    EXPECT_EQ(channel.socketAddress().port, server.port()) << "a bad name stores nothing";
    // "tcpip" connects to the stored address; "TCPIP" below shows the name is matched in either
    // case.
    EXPECT_GE(channel.open("tcpip"), 0);
    Fd first(server.accept());
    EXPECT_GE(first.get(), 0);
    channel.close();

    // A record given with the open replaces the stored address first.
    ASSERT_EQ(channel.setSocketDCS("localhost:1"), 0);
    // The record replaces the stored address before connecting. The connect therefore reaches the
    // server, not port 1, and the stored port changes to the server's.
    orn::SocketAddress record{{{127, 0, 0, 1}}, server.port()};
    EXPECT_GE(channel.open("TCPIP", &record), 0);
    Fd second(server.accept());
    EXPECT_GE(second.get(), 0);
    EXPECT_EQ(channel.socketAddress().port, server.port());
}

TEST(VersatileChannelTest, OpensSerialByPathWithStoredSettings) {
    PtyPair line;
    ASSERT_FALSE(line.path().empty());
    orn::VersatileChannel channel;
    channel.provideOwnPorts();
    // These settings are stored and applied later, when a serial path is opened.
    ASSERT_EQ(channel.setSerialDCS("19200,e,7,2"), 0);

    EXPECT_EQ(channel.open(line.path().c_str()), 0);
    EXPECT_EQ(channel.active(), channel.serial());
    EXPECT_EQ(channel.serial()->settingsAsString(), line.path() + ":19200,e,7,2");
    // While the serial line is open, any second open returns -101.
    EXPECT_EQ(channel.open(line.path().c_str()), -101);
    EXPECT_EQ(channel.open("localhost:1"), -101);

    EXPECT_EQ(channel.write("hi", 2), 2);
    EXPECT_EQ(readFd(line.master(), 2), "hi");
    channel.close();

    // A serial record with the open replaces the stored settings; a socket
    // record is not for a serial name and changes nothing.
    orn::SerialSettings settings{38400, 1, 8, 1, 0, 0};
    EXPECT_EQ(channel.open(line.path().c_str(), &settings), 0);
    EXPECT_TRUE(sameSettings(channel.serialSettings(), settings));
    channel.close();
    // A socket record passed with a serial name changes neither the serial settings nor the stored
    // socket address, whose port stays at 9900.
    orn::SocketAddress address{{{10, 0, 0, 1}}, 7};
    EXPECT_EQ(channel.open(line.path().c_str(), &address), 0);
    EXPECT_TRUE(sameSettings(channel.serialSettings(), settings));
    EXPECT_EQ(channel.socketAddress().port, 9900);
}

// One row of the setter suite: the text, the expected return, and the settings stored afterwards.
struct DcsCase {
    const char* dcs;
    int result;
    orn::SerialSettings stored; // what is stored afterwards
};

void PrintTo(const DcsCase& c, std::ostream* os) {
    PrintText(c.dcs, os);
}

class VersatileDcsTest : public ::testing::TestWithParam<DcsCase> {};

// A fresh channel without ports still accepts serial text. Failures leave the default settings
// stored, as every failing row expects kDefaults.
TEST_P(VersatileDcsTest, StoresOnlyValidSettings) {
    const DcsCase& c = GetParam();
    orn::VersatileChannel channel;
    EXPECT_EQ(channel.setSerialDCS(c.dcs), c.result) << (c.dcs ? c.dcs : "(null)");
    EXPECT_TRUE(sameSettings(channel.serialSettings(), c.stored)) << (c.dcs ? c.dcs : "(null)");
}

// Defaults a fresh channel stores: 38400 baud, no parity, 8 data bits, 1 stop bit, no flow
// control.
const orn::SerialSettings kDefaults{38400, 0, 8, 1, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Texts, VersatileDcsTest,
    ::testing::Values(DcsCase{"9600,n,8,1", -2, kDefaults}, DcsCase{"38400,x,8,1", -3, kDefaults},
                      DcsCase{"38400", -1, kDefaults}, DcsCase{"38400,n", -1, kDefaults},
                      DcsCase{"38400,n,8", -1, kDefaults}, DcsCase{"", -1, kDefaults},
                      DcsCase{nullptr, -1, kDefaults}, DcsCase{"19200,x,8,1", -3, kDefaults},
                      DcsCase{"19200,E,7,2", 0, {19200, 2, 7, 2, 0, 0}},
                      DcsCase{"38400,o,8,1", 0, {38400, 1, 8, 1, 0, 0}},
                      DcsCase{"19200,N,8,2", 0, {19200, 0, 8, 2, 0, 0}}));

// Every open, even a refused one, calls select with the name and then update. Close and updateView
// each call update alone, even when nothing is open.
TEST(VersatileChannelTest, TellsViewOnEveryOpenAndClose) {
    orn::VersatileChannel channel;
    ViewLog view;
    channel.provideOwnPorts();
    channel.setView(&view);

    EXPECT_EQ(channel.open("nonsense"), -103);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"select nonsense", "update"}));
    view.calls.clear();
    EXPECT_EQ(channel.close(), 0);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"update"}));
    view.calls.clear();
    channel.updateView();
    EXPECT_EQ(view.calls, (std::vector<std::string>{"update"}));

    LoopbackServer server;
    const std::string name = "localhost:" + std::to_string(server.port());
    ASSERT_GE(channel.open(name.c_str()), 0);
    view.calls.clear();
    EXPECT_EQ(channel.open(name.c_str()), -102);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"select " + name, "update"}));
}

// The first port given for a slot is kept. Later setSocket calls are ignored, and provideOwnPorts
// only fills empty slots, so setSerial after it changes nothing. The channel neither closes for
// good nor destroys a port it was given, so the external socket still opens after the channel is
// gone.
TEST(VersatileChannelTest, KeepsFirstPortsGivenAndDoesNotOwnThem) {
    orn::Socket external;
    orn::Socket other;
    orn::SerialPort serial;
    {
        orn::VersatileChannel channel;
        channel.setSocket(&external);
        channel.setSocket(&other);
        channel.provideOwnPorts();
        EXPECT_EQ(channel.socket(), &external);
        EXPECT_NE(channel.serial(), nullptr);
        channel.setSerial(&serial);
        EXPECT_NE(channel.serial(), &serial) << "slot already filled";

        LoopbackServer server;
        const std::string name = "localhost:" + std::to_string(server.port());
        ASSERT_GE(channel.open(name.c_str()), 0);
        EXPECT_TRUE(external.isOpen());
        channel.close();
    }
    // Still ours to use after the channel is gone.
    LoopbackServer server;
    EXPECT_GE(external.open(orn::ipaddress{{127, 0, 0, 1}}, server.port()), 0);
}

TEST(VersatileChannelTest, OpensPseudoTerminalAndListenerWhenProvided) {
    orn::VersatileChannel channel;
    channel.provideOwnPorts();
    channel.provideOwnPseudoTerminal();
    channel.provideOwnListener();

    // "pty" opens the channel's own pseudo-terminal, which exposes a non-empty slave path.
    ASSERT_EQ(channel.open("pty"), 0);
    EXPECT_EQ(channel.active(), channel.pseudoTerminal());
    EXPECT_FALSE(channel.pseudoTerminal()->slavePath().empty());
    EXPECT_EQ(channel.open("listen:0"), -104);
    EXPECT_EQ(channel.close(), 0);

    // "listen:0" opens a listener on a port chosen by the system. Bytes from a client that
    // connects to that port are then read through the channel.
    ASSERT_EQ(channel.open("listen:0"), 0);
    EXPECT_EQ(channel.active(), channel.listener());
    EXPECT_NE(channel.listener()->port(), 0);
    EXPECT_EQ(channel.open("pty"), -105);
    Fd client(channel_peer::connectLoopback(channel.listener()->port()));
    ASSERT_TRUE(writeFd(client.get(), "pc"));
    EXPECT_EQ(readChannel(channel, 2), "pc");
}

} // namespace
