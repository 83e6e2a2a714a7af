#include "ChannelPeer.h"
#include "PseudoTerminal.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>

namespace {

using channel_peer::Fd;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

// PC software's side: the slave opened by its path.
int openAsPcSoftware(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

TEST(PseudoTerminalTest, ExposesSlaveDevice) {
    orn::PseudoTerminal pty;
    EXPECT_FALSE(pty.isOpen());
    EXPECT_EQ(pty.slavePath(), "");
    ASSERT_EQ(pty.open(), 0);
    EXPECT_TRUE(pty.isOpen());
    struct stat info;
    ASSERT_EQ(::stat(pty.slavePath().c_str(), &info), 0) << pty.slavePath();
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    EXPECT_EQ(pty.close(), 0);
    EXPECT_FALSE(pty.isOpen());
    EXPECT_EQ(pty.slavePath(), "");
    char buf[4];
    EXPECT_EQ(pty.read(buf, sizeof buf), -1);
    EXPECT_EQ(pty.write("x", 1), -1);
}

TEST(PseudoTerminalTest, PassesBytesUnchangedAndNeverEchoes) {
    orn::PseudoTerminal pty;
    ASSERT_EQ(pty.open(), 0);
    Fd pc(openAsPcSoftware(pty.slavePath()));
    ASSERT_GE(pc.get(), 0);

    char buf[16];
    EXPECT_EQ(pty.read(buf, sizeof buf), 0) << "nothing sent yet";

    // CR, Ctrl-C and XOFF would be translated, raise a signal or stop the line
    // on a terminal that is not raw.
    const std::string toPc("K730\r\n\x03\x13\x00", 9);
    EXPECT_EQ(pty.write(toPc.data(), static_cast<unsigned>(toPc.size())),
              static_cast<int>(toPc.size()));
    EXPECT_EQ(readFd(pc.get(), toPc.size()), toPc);

    const std::string fromPc("\x02\r\x7f\x11", 4);
    ASSERT_TRUE(writeFd(pc.get(), fromPc));
    EXPECT_EQ(readChannel(pty, fromPc.size()), fromPc);

    // Nothing we wrote comes back to us.
    EXPECT_EQ(readChannel(pty, 1, 200), "");
}

TEST(PseudoTerminalTest, PcSoftwareMayReopen) {
    orn::PseudoTerminal pty;
    ASSERT_EQ(pty.open(), 0);
    Fd pc(openAsPcSoftware(pty.slavePath()));
    ASSERT_GE(pc.get(), 0);
    pc.reset();
    char buf[4];
    EXPECT_EQ(pty.read(buf, sizeof buf), 0) << "no hang-up while PC software is away";

    pc.reset(openAsPcSoftware(pty.slavePath()));
    ASSERT_GE(pc.get(), 0);
    ASSERT_TRUE(writeFd(pc.get(), "again"));
    EXPECT_EQ(readChannel(pty, 5), "again");
}

TEST(PseudoTerminalTest, SerialPortOpensTheSlave) {
    orn::PseudoTerminal pty;
    ASSERT_EQ(pty.open(), 0);
    orn::SerialPort port;
    ASSERT_EQ(port.open(pty.slavePath().c_str(), "19200,n,8,1"), 0);

    EXPECT_EQ(port.write("\x02req", 4), 4);
    EXPECT_EQ(readChannel(pty, 4), "\x02req");
    EXPECT_EQ(pty.write("\x06rep", 4), 4);
    EXPECT_EQ(readChannel(port, 4), "\x06rep");
}

} // namespace
