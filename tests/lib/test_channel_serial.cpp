/*
 * Tests the serial port class against a pseudo-terminal pair. Each fixture opens a fresh pty,
 * gives the slave's path to the port and keeps the master as the far end of the line.
 * Parameterised suites check that numeric settings and settings text reach the line, or are
 * refused with the right code. Single tests cover open failures, exclusive use, raw non-blocking
 * transfer both ways, hang-up, the write timeout, baud change, break and modem lines. A last group
 * checks that a port never opened fails every operation except close, and that the settings text
 * is cut to the buffer size given.
 */
#include "ChannelPeer.h"
#include "SerialPort.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using channel_peer::Fd;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

using testprint::PrintText;

// A pseudo-terminal pair standing in for a serial line: the port under test opens
// the slave by its path; the test holds the master as the far end and a handle on
// the slave to read back the line settings.
class SerialPortTest : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before its body runs. Both descriptors go straight into Fd
    // holders, so they are closed at teardown even when ttyname_r fails after openpty succeeded.
    void SetUp() override {
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        master_.reset(master);
        slave_.reset(slave);
        char path[128];
        ASSERT_EQ(::ttyname_r(slave, path, sizeof path), 0);
        path_ = path;
    }

    // Reads the line through the test's own slave handle, which sees the same terminal settings
    // the port applied. EXPECT is used because gtest's ASSERT macros only work in functions
    // returning void.
    termios lineSettings() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave_.get(), &t), 0);
        return t;
    }

    Fd master_;
    Fd slave_;
    std::string path_;
};

// One row of the settings suite: the settings to open with, the termios speed constant expected
// back, and the text expected after the device path.
struct SettingsCase {
    orn::SerialSettings settings;
    speed_t speed;
    const char* text; // after the name
};

// Gives gtest a readable parameter name. The small fields are cast to int so they print as numbers
// even if they are character-typed; the text field is not printed.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    const orn::SerialSettings& s = c.settings;
    *os << '{' << s.baudRate << ", " << s.parity << ", " << int(s.dataBits) << ", "
        << int(s.stopBits) << ", " << int(s.rtsCts) << ", " << int(s.xonXoff) << '}';
}

class SerialSettingsTest : public SerialPortTest,
                           public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SerialSettingsTest, AppliesSettingsToRawLine) {
    const SettingsCase& c = GetParam();
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), c.settings), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.name(), path_);

    // The pty driver forces 8 data bits without parity whatever is asked, so those
    // two show only in the settings text; the rest reads back from the line.
    termios t = lineSettings();
    // Both directions must carry the requested speed, for example B19200 for a baud rate of 19200.
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    // CSTOPB must be set exactly when two stop bits were asked, and clear for one.
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.settings.stopBits == 2);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.settings.rtsCts != 0);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.settings.xonXoff != 0);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.settings.xonXoff != 0);
    // openpty starts the line cooked; the port must make it raw.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP), 0u);
    // With VMIN and VTIME both zero, a read returns at once with whatever is waiting, possibly
    // nothing. The later transfer test relies on this when it expects 0 from an idle line.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // The text is the path, a colon, then baud, parity letter, data bits and stop bits. The
    // flow-control flags do not appear in it.
    EXPECT_EQ(port.settingsAsString(), path_ + c.text);
}

// The fields run baud, parity, data bits, stop bits, rtsCts, xonXoff. Parity codes map to letters
// as 0 n, 1 o, 2 e, 3 m, so {19200, 2, 7, 2, 0, 0} prints ":19200,e,7,2". A default-constructed
// settings value reads as 38400, n, 8, 1.
INSTANTIATE_TEST_SUITE_P(
    Settings, SerialSettingsTest,
    ::testing::Values(SettingsCase{orn::SerialSettings{}, B38400, ":38400,n,8,1"},
                      SettingsCase{{19200, 2, 7, 2, 0, 0}, B19200, ":19200,e,7,2"},
                      SettingsCase{{9600, 1, 8, 1, 1, 0}, B9600, ":9600,o,8,1"},
                      SettingsCase{{115200, 0, 5, 1, 0, 1}, B115200, ":115200,n,5,1"},
                      // Mark and space print their letters but run without parity.
                      SettingsCase{{38400, 3, 8, 1, 0, 0}, B38400, ":38400,m,8,1"}));

// One row of the text suite: the text given to open, the expected return code, and the expected
// settings text when the open succeeds.
struct DcsCase {
    const char* dcs;
    int result;
    const char* text;
};

void PrintTo(const DcsCase& c, std::ostream* os) {
    PrintText(c.dcs, os);
}

class SerialDcsTest : public SerialPortTest, public ::testing::WithParamInterface<DcsCase> {};

// Both flow controls are switched on first. The success rows then show that opening from text
// clears them, both in the stored settings and in CRTSCTS on the line.
TEST_P(SerialDcsTest, OpensFromText) {
    const DcsCase& c = GetParam();
    orn::SerialPort port;
    port.setSettings({38400, 0, 8, 1, 1, 1});
    EXPECT_EQ(port.open(path_.c_str(), c.dcs), c.result);
    EXPECT_EQ(port.isOpen(), c.result == 0);
    if (c.result == 0) {
        EXPECT_EQ(port.settingsAsString(), path_ + c.text);
        EXPECT_EQ(port.settings().rtsCts, 0);
        EXPECT_EQ(port.settings().xonXoff, 0);
        EXPECT_EQ(lineSettings().c_cflag & CRTSCTS, 0u);
    }
}

// Parity letters are taken in either case ("O" becomes o), and an unknown letter falls back to n.
// Fewer than four fields, empty text, null, or 300 data bits all give -10 and leave the port
// closed.
INSTANTIATE_TEST_SUITE_P(Texts, SerialDcsTest,
                         ::testing::Values(DcsCase{"19200,O,7,2", 0, ":19200,o,7,2"},
                                           DcsCase{"38400,e,8,1", 0, ":38400,e,8,1"},
                                           DcsCase{"9600,x,8,1", 0, ":9600,n,8,1"},
                                           DcsCase{"19200,O", -10, ""}, DcsCase{"", -10, ""},
                                           DcsCase{"19200,n,300,1", -10, ""},
                                           DcsCase{nullptr, -10, ""}));

// Codes: -1 when the path cannot be opened at all (missing or null), -2 when it opens but is not a
// usable terminal or the settings are rejected (12345 baud, 9 data bits). The pid suffix keeps
// file names apart between concurrent runs. The stat check proves open does not create the path.
TEST_F(SerialPortTest, RefusesWhatCannotBeOpenedOrSet) {
    orn::SerialPort port;
    std::string missing = "/tmp/k730_no_such_tty_" + std::to_string(::getpid());
    EXPECT_EQ(port.open(missing.c_str(), nullptr), -1);
    struct stat info;
    EXPECT_NE(::stat(missing.c_str(), &info), 0) << "open must not create the device";

    std::string plain = "/tmp/k730_plain_file_" + std::to_string(::getpid());
    // Opening with "w" creates an empty regular file, which is then closed at once.
    std::fclose(std::fopen(plain.c_str(), "w"));
    EXPECT_EQ(port.open(plain.c_str(), nullptr), -2);
    EXPECT_FALSE(port.isOpen());
    std::remove(plain.c_str());

    EXPECT_EQ(port.open(path_.c_str(), orn::SerialSettings{12345, 0, 8, 1, 0, 0}), -2);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.open(path_.c_str(), orn::SerialSettings{38400, 0, 9, 1, 0, 0}), -2);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.open(nullptr, nullptr), -1);
}

// The pty driver keeps no parity; asking for it again must not be taken as a failure.
TEST_F(SerialPortTest, ReopensWithParityOnPseudoTerminal) {
    // Opens and closes the same settings three times. Each reopen asks for even parity again, and
    // each must still return 0.
    orn::SerialPort port;
    const orn::SerialSettings settings{19200, 2, 7, 2, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(port.open(path_.c_str(), settings), 0) << "open " << i;
        EXPECT_EQ(port.settingsAsString(), path_ + ":19200,e,7,2");
        EXPECT_EQ(port.close(), 0);
    }
    termios t = lineSettings();
    // After the last close, the masked bits equal plain CS8 with PARENB clear, showing the driver
    // dropped both the parity and the 7-bit size.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
}

// While the first port holds the line, a second open of the same path returns -1. Once the first
// closes, the second can open.
TEST_F(SerialPortTest, IsNotShared) {
    orn::SerialPort first;
    orn::SerialPort second;
    ASSERT_EQ(first.open(path_.c_str(), nullptr), 0);
    EXPECT_EQ(second.open(path_.c_str(), nullptr), -1);
    first.close();
    EXPECT_EQ(second.open(path_.c_str(), nullptr), 0);
}

TEST_F(SerialPortTest, MovesBytesBothWaysWithoutBlocking) {
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);

    char buf[16];
    // An idle line reads as 0, not -1 and not a blocking wait.
    EXPECT_EQ(port.read(buf, sizeof buf), 0) << "nothing sent yet";

    // Bytes a cooked or flow-controlled line would eat or translate.
    const std::string toPc("K730\r\n\x11\x13\x03\x00\xff", 11);
    // All 11 bytes must arrive on the master unchanged. This covers CR/LF, the XON/XOFF and
    // interrupt codes, zero and 0xff, which a cooked or flow-controlled line would not pass
    // through.
    EXPECT_EQ(port.write(toPc.data(), static_cast<unsigned>(toPc.size())),
              static_cast<int>(toPc.size()));
    EXPECT_EQ(readFd(master_.get(), toPc.size()), toPc);

    // The length is passed explicitly so the embedded zero byte stays in the string.
    const std::string fromPc("\x02\x01\r\x7f\x00\x13", 6);
    ASSERT_TRUE(writeFd(master_.get(), fromPc));
    // The bytes come back intact, and the following read of 0 shows nothing extra arrived, such as
    // an echo.
    EXPECT_EQ(readChannel(port, fromPc.size()), fromPc);
    EXPECT_EQ(port.read(buf, sizeof buf), 0);
}

TEST_F(SerialPortTest, ReportsHangUp) {
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);
    // Closing the master hangs up the slave. The port's read then reports -1, unlike the 0 it
    // returns for a line with no data.
    master_.reset();
    char buf[4];
    EXPECT_EQ(port.read(buf, sizeof buf), -1);
}

TEST_F(SerialPortTest, WriteToStalledLineGivesUp) {
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);
    // With nobody draining the master, 1 << 20 = 1048576 bytes is more than the pty buffers. The
    // write must return a positive partial count within the 3000 ms bound instead of blocking.
    port.setWriteTimeout(100);
    // Nobody reads the master: the line fills and stays full.
    const std::string block(1 << 20, 'x');
    auto start = std::chrono::steady_clock::now();
    int written = port.write(block.data(), static_cast<unsigned>(block.size()));
    EXPECT_LT(channel_peer::elapsedMs(start), 3000);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(block.size()));
}

TEST_F(SerialPortTest, ChangesBaudRateOfOpenPort) {
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);
    // A baud change on an open port reaches the line at once and shows in the text.
    EXPECT_EQ(port.setBaudRate(9600), 0);
    termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(port.settingsAsString(), path_ + ":9600,n,8,1");

    // An unsupported rate returns -1 and leaves both the stored rate and the line speed at 9600.
    EXPECT_EQ(port.setBaudRate(12345), -1);
    EXPECT_EQ(port.settings().baudRate, 9600);
    t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
}

TEST_F(SerialPortTest, HoldsBreak) {
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);
    auto start = std::chrono::steady_clock::now();
    // A duration of 0 still holds the break for at least 250 ms.
    EXPECT_EQ(port.sendBreak(0), 0);
    EXPECT_GE(channel_peer::elapsedMs(start), 250);
}

// A pseudo-terminal has no modem lines: the calls must say so, not pretend.
TEST_F(SerialPortTest, ModemLinesFailWhereThereAreNone) {
    // All three modem-line calls return -1 on a pty.
    orn::SerialPort port;
    ASSERT_EQ(port.open(path_.c_str(), nullptr), 0);
    EXPECT_EQ(port.getLineState(), -1);
    EXPECT_EQ(port.setLineState(orn::kLineDtr | orn::kLineRts), -1);
    EXPECT_EQ(port.changeLineState(orn::kLineDtr), -1);
}

// A port that was never opened returns -1 for every I/O and line call. Close returns 0 on it, even
// twice in a row.
TEST(SerialPortClosedTest, EveryOperationFails) {
    orn::SerialPort port;
    char buf[4] = {};
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.read(buf, sizeof buf), -1);
    EXPECT_EQ(port.write(buf, sizeof buf), -1);
    EXPECT_EQ(port.setBaudRate(9600), -1);
    EXPECT_EQ(port.sendBreak(1), -1);
    EXPECT_EQ(port.setLineState(orn::kLineDtr), -1);
    EXPECT_EQ(port.clrLineState(orn::kLineDtr), -1);
    EXPECT_EQ(port.changeLineState(orn::kLineDtr), -1);
    EXPECT_EQ(port.getLineState(), -1);
    EXPECT_EQ(port.close(), 0);
    EXPECT_EQ(port.close(), 0);
    EXPECT_STREQ(port.className(), "SerialPort");
}

// With a size of 5, at most 4 characters and the terminator are written, so buf[5] keeps its fill
// byte. The unopened port has no name, so the text starts at the colon with the default rate. A
// size of 8 gives 7 characters: ":38400,".
TEST(SerialPortClosedTest, SettingsTextFitsTheBuffer) {
    orn::SerialPort port;
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    port.getSettingsAsString(buf, 5);
    EXPECT_STREQ(buf, ":384");
    EXPECT_EQ(buf[5], '#');
    port.getSettingsAsString(buf, sizeof buf);
    EXPECT_STREQ(buf, ":38400,");
}

} // namespace
