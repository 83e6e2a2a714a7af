/*
 * Table-driven checks of how channel names and serial settings text are parsed. They cover COM
 * names and device paths mapped to Linux serial devices, the Windows form of a COM name,
 * "address:port" socket names, "pty" and "listen:" names, and the baud/parity/bits text. Every
 * parameter struct has a PrintTo, so gtest labels each case with its name through PrintText.
 * Socket and extra-name cases preset their outputs, so that a refused name can be shown to leave
 * them untouched.
 */
#include "ChannelNames.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testprint::PrintText;

// A name, whether it counts as serial, and the path the open would use. A name that cannot be
// mapped maps to itself.
struct SerialNameCase {
    const char* name;
    bool serial;
    const char* device;
};

// gtest calls this to label a parameterised case; only the name is printed.
void PrintTo(const SerialNameCase& c, std::ostream* os) {
    PrintText(c.name, os);
}

class SerialNameTest : public ::testing::TestWithParam<SerialNameCase> {};

TEST_P(SerialNameTest, RecognisesAndMapsToDevice) {
    const SerialNameCase& c = GetParam();
    EXPECT_EQ(orn::isValidSerialDeviceName(c.name), c.serial) << c.name;
    EXPECT_EQ(orn::serialDevicePath(c.name), c.device) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialNameTest,
    ::testing::Values(SerialNameCase{"COM1", true, "/dev/ttyS0"},
                      SerialNameCase{"COM3", true, "/dev/ttyS2"},
                      SerialNameCase{"com12", true, "/dev/ttyS11"},
                      SerialNameCase{"\\\\.\\COM12", true, "/dev/ttyS11"},
                      SerialNameCase{"\\\\.\\com3", true, "/dev/ttyS2"},
                      SerialNameCase{"COM256", true, "/dev/ttyS255"},
                      // Recognised as serial, but no device: the open fails.
                      SerialNameCase{"COM257", true, "COM257"},
                      SerialNameCase{"COM0", true, "COM0"}, SerialNameCase{"COM3x", true, "COM3x"},
                      SerialNameCase{"/dev/ttyUSB0", true, "/dev/ttyUSB0"},
                      SerialNameCase{"/dev/pts/4", true, "/dev/pts/4"},
                      SerialNameCase{"localhost:9900", false, "localhost:9900"},
                      SerialNameCase{"TCPIP", false, "TCPIP"}, SerialNameCase{"CO", false, "CO"},
                      SerialNameCase{"ttyS0", false, "ttyS0"}, SerialNameCase{"", false, ""}));

// A null name is treated like an unknown one: false for the check, and an empty string from each
// path function.
TEST(SerialNameTest, NullIsNoName) {
    EXPECT_FALSE(orn::isValidSerialDeviceName(nullptr));
    EXPECT_EQ(orn::serialDevicePath(nullptr), "");
    EXPECT_EQ(orn::uncPath(nullptr), "");
}

struct UncCase {
    const char* name;
    const char* windows;
};

void PrintTo(const UncCase& c, std::ostream* os) {
    PrintText(c.name, os);
}

class UncPathTest : public ::testing::TestWithParam<UncCase> {};

TEST_P(UncPathTest, GivesWindowsForm) {
    EXPECT_EQ(orn::uncPath(GetParam().name), GetParam().windows) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, UncPathTest,
                         ::testing::Values(UncCase{"COM3", "COM3"}, UncCase{"com9", "COM9"},
                                           UncCase{"com12", "\\\\.\\COM12"},
                                           UncCase{"COM10", "\\\\.\\COM10"},
                                           UncCase{"COM256", "\\\\.\\COM256"},
                                           UncCase{"COM257", "COM257"}, UncCase{"COM0", "COM0"},
                                           UncCase{"\\\\.\\com12", "\\\\.\\com12"},
                                           // 19 characters still read, 20 are left alone.
                                           UncCase{"COM0000000000000012", "\\\\.\\COM12"},
                                           UncCase{"COM00000000000000012", "COM00000000000000012"},
                                           UncCase{"/dev/ttyS0", "/dev/ttyS0"}));

// Whether the name parses, and the address and port it should give.
struct SocketNameCase {
    const char* name;
    bool valid;
    orn::ipaddress address;
    unsigned short port;
};

void PrintTo(const SocketNameCase& c, std::ostream* os) {
    PrintText(c.name, os);
}

class SocketNameTest : public ::testing::TestWithParam<SocketNameCase> {};

TEST_P(SocketNameTest, ParsesOrLeavesOutputsAlone) {
    const SocketNameCase& c = GetParam();
    orn::ipaddress address{{9, 9, 9, 9}};
    unsigned short port = 4242;
    EXPECT_EQ(orn::parseSocketString(c.name, address, &port), c.valid) << c.name;
    EXPECT_EQ(orn::isValidSocketName(c.name), c.valid) << c.name;
    if (c.valid) {
        EXPECT_EQ(address.toString(), c.address.toString()) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    } else {
        EXPECT_EQ(address.toString(), "9.9.9.9") << c.name;
        EXPECT_EQ(port, 4242) << c.name;
    }
}

// "localhost" in any case yields 127.0.0.1. Other host names, such as example.org, are refused
// rather than looked up.
const orn::ipaddress kLocal{{127, 0, 0, 1}};
const orn::ipaddress kNone{{0, 0, 0, 0}};

INSTANTIATE_TEST_SUITE_P(
    Valid, SocketNameTest,
    ::testing::Values(SocketNameCase{"localhost:9900", true, kLocal, 9900},
                      SocketNameCase{"LocalHost:1", true, kLocal, 1},
                      SocketNameCase{"127.0.0.1:9900", true, kLocal, 9900},
                      SocketNameCase{"10.1.2.3:80", true, {{10, 1, 2, 3}}, 80},
                      SocketNameCase{"0.0.0.0:0", true, kNone, 0},
                      SocketNameCase{"255.255.255.255:65535", true, {{255, 255, 255, 255}}, 65535},
                      SocketNameCase{"001.002.003.004:0080", true, {{1, 2, 3, 4}}, 80}));

// These cases are refused: an octet over 255, a port over 65535 (including a digit run far past
// any integer), three or five octets, a missing or empty port, trailing text, signs, a leading
// space, a COM name, empty text and null. The address and port fields of these cases are never
// compared.
INSTANTIATE_TEST_SUITE_P(
    Invalid, SocketNameTest,
    ::testing::Values(
        SocketNameCase{"localhost:65536", false, kNone, 0},
        SocketNameCase{"1.2.3.256:10", false, kNone, 0},
        SocketNameCase{"1.2.3.4:65536", false, kNone, 0},
        SocketNameCase{"localhost:99999999999999999999", false, kNone, 0},
        SocketNameCase{"1.2.3:10", false, kNone, 0},
        SocketNameCase{"1.2.3.4.5:10", false, kNone, 0}, SocketNameCase{"1.2.3.4", false, kNone, 0},
        SocketNameCase{"1.2.3.4:", false, kNone, 0}, SocketNameCase{"1.2.3.4:80x", false, kNone, 0},
        SocketNameCase{"-1.2.3.4:80", false, kNone, 0},
        SocketNameCase{"1.2.3.4:-1", false, kNone, 0},
        SocketNameCase{" 1.2.3.4:80", false, kNone, 0},
        SocketNameCase{"localhost", false, kNone, 0}, SocketNameCase{"localhost:", false, kNone, 0},
        SocketNameCase{"example.org:80", false, kNone, 0}, SocketNameCase{"COM3", false, kNone, 0},
        SocketNameCase{"", false, kNone, 0}, SocketNameCase{nullptr, false, kNone, 0}));

// The link text is checked only when the name is a pty name; it defaults to empty for plain "pty".
struct ExtraNameCase {
    const char* name;
    bool pty;
    bool listen;
    unsigned short port;
    const char* link = "";
};

void PrintTo(const ExtraNameCase& c, std::ostream* os) {
    PrintText(c.name, os);
}

class ExtraNameTest : public ::testing::TestWithParam<ExtraNameCase> {};

// The link and port are preset, so a name that is not of that kind must leave them unchanged.
TEST_P(ExtraNameTest, RecognisesPseudoTerminalAndListener) {
    const ExtraNameCase& c = GetParam();
    unsigned short port = 4242;
    EXPECT_EQ(orn::isPseudoTerminalName(c.name), c.pty) << c.name;
    std::string link = "untouched";
    EXPECT_EQ(orn::parsePseudoTerminalName(c.name, &link), c.pty) << c.name;
    EXPECT_EQ(link, c.pty ? c.link : "untouched") << c.name;
    EXPECT_EQ(orn::parseListenName(c.name, &port), c.listen) << c.name;
    EXPECT_EQ(port, c.listen ? c.port : 4242) << c.name;
}

// "pty" alone or "pty:<path>" matches in any case, and the path is taken as written, spaces
// included. "pty:" with nothing after it, and "pty0", are refused. "listen:" needs a number from 0
// to 65535 with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtraNameTest,
    ::testing::Values(
        ExtraNameCase{"pty", true, false, 0}, ExtraNameCase{"PTY", true, false, 0},
        ExtraNameCase{"pty0", false, false, 0}, ExtraNameCase{"pt", false, false, 0},
        ExtraNameCase{"pty:/tmp/k730", true, false, 0, "/tmp/k730"},
        ExtraNameCase{"Pty:dev/my port", true, false, 0, "dev/my port"},
        ExtraNameCase{"pty:", false, false, 0}, ExtraNameCase{"pty/tmp/x", false, false, 0},
        ExtraNameCase{"listen:0", false, true, 0}, ExtraNameCase{"listen:9900", false, true, 9900},
        ExtraNameCase{"LISTEN:65535", false, true, 65535},
        ExtraNameCase{"listen:65536", false, false, 0}, ExtraNameCase{"listen:", false, false, 0},
        ExtraNameCase{"listen:12a", false, false, 0}, ExtraNameCase{"listen", false, false, 0},
        ExtraNameCase{nullptr, false, false, 0}));

// Expected count of fields read from "baud,parity,databits,stopbits", with the four values used
// only when all four are read.
struct DcsCase {
    const char* text;
    int fields;
    int baud;
    char parity;
    int dataBits;
    int stopBits;
};

void PrintTo(const DcsCase& c, std::ostream* os) {
    PrintText(c.text, os);
}

class DcsScanTest : public ::testing::TestWithParam<DcsCase> {};

TEST_P(DcsScanTest, CountsFieldsRead) {
    const DcsCase& c = GetParam();
    // Each output is preset to a marker; the values are compared only when the count is 4.
    int baud = -1;
    char parity = '?';
    int dataBits = -1;
    int stopBits = -1;
    EXPECT_EQ(orn::scanSerialDcs(c.text, &baud, &parity, &dataBits, &stopBits), c.fields)
        << (c.text ? c.text : "(null)");
    if (c.fields == 4) {
        EXPECT_EQ(baud, c.baud);
        EXPECT_EQ(parity, c.parity);
        EXPECT_EQ(dataBits, c.dataBits);
        EXPECT_EQ(stopBits, c.stopBits);
    }
}

// Counting stops at the first field that fails, so "38400,n,x,1" gives 2. Text after the fourth
// field is ignored, and parity takes any character. A baud too large to read gives 0 fields.
INSTANTIATE_TEST_SUITE_P(
    Texts, DcsScanTest,
    ::testing::Values(DcsCase{"38400,n,8,1", 4, 38400, 'n', 8, 1},
                      DcsCase{"19200,E,7,2", 4, 19200, 'E', 7, 2},
                      DcsCase{"9600,x,8,1,extra", 4, 9600, 'x', 8, 1},
                      DcsCase{"38400", 1, 0, 0, 0, 0}, DcsCase{"38400,", 1, 0, 0, 0, 0},
                      DcsCase{"38400,n", 2, 0, 0, 0, 0}, DcsCase{"38400,n,8", 3, 0, 0, 0, 0},
                      DcsCase{"38400,n,x,1", 2, 0, 0, 0, 0},
                      DcsCase{"99999999999,n,8,1", 0, 0, 0, 0, 0}, DcsCase{"", 0, 0, 0, 0, 0},
                      DcsCase{nullptr, 0, 0, 0, 0, 0}));

} // namespace
