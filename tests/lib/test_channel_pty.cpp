/*
 * Tests the pseudo-terminal channel: it opens a terminal pair and exposes the slave path for PC
 * software to open. Bytes pass both ways unchanged and nothing is echoed. The channel stays usable
 * while the slave is closed and reopened, and a SerialPort can open the slave like a real port. A
 * "pty:<path>" name also places a symbolic link to the slave at that path while open and removes
 * it at close, but never replaces anything except a stale link into /dev/pts. Anything the link
 * would replace is left as it was.
 */
#include "ChannelPeer.h"
#include "PseudoTerminal.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using channel_peer::Fd;
using channel_peer::readChannel;
using channel_peer::readFd;
using channel_peer::writeFd;

// PC software's side: the slave opened by its path.
int openAsPcSoftware(const std::string& path) {
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Before open and after close, slavePath is empty, and after close read and write return -1.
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
    // With nothing pending, read returns 0 at once rather than waiting.
    EXPECT_EQ(pty.read(buf, sizeof buf), 0) << "nothing sent yet";

    // CR, Ctrl-C and XOFF would be translated, raise a signal or stop the line
    // on a terminal that is not raw.
    const std::string toPc("K730\r\n\x03\x13\x00", 9);
    EXPECT_EQ(pty.write(toPc.data(), static_cast<unsigned>(toPc.size())),
              static_cast<int>(toPc.size()));
    EXPECT_EQ(readFd(pc.get(), toPc.size()), toPc);

    // The other direction carries different control bytes, which must also arrive unchanged.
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
    // Closing the PC side must not make reads fail: they still return 0.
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
    // The slave path is opened like any serial device, with the same settings text that
    // scanSerialDcs reads.
    ASSERT_EQ(port.open(pty.slavePath().c_str(), "19200,n,8,1"), 0);

    EXPECT_EQ(port.write("\x02req", 4), 4);
    EXPECT_EQ(readChannel(pty, 4), "\x02req");
    EXPECT_EQ(pty.write("\x06rep", 4), 4);
    EXPECT_EQ(readChannel(port, 4), "\x06rep");
}

// A fixed name for PC software's port setting: a link made at open, gone at close.
class PseudoTerminalLink : public ::testing::Test {
protected:
    // mkdtemp gives each test its own directory, and the link is placed at port inside it.
    void SetUp() override {
        char tmpl[] = "/tmp/k730_pty_link_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        link_ = dir_ + "/port";
    }
    // Every path a test may leave is removed; removals of paths that are not there just fail
    // quietly.
    void TearDown() override {
        ::unlink(link_.c_str());
        ::unlink((dir_ + "/other").c_str());
        ::rmdir(dir_.c_str());
    }
    // readlink does not add a terminator, so the string is built from the returned length. A path
    // that is not a link gives an empty string.
    std::string target(const std::string& path) {
        char buf[256];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    // lstat does not follow links, so a link to nothing still counts as existing.
    bool exists(const std::string& path) {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0;
    }

    std::string dir_;
    std::string link_;
};

TEST_F(PseudoTerminalLink, NamesTheSlaveWhileOpen) {
    orn::PseudoTerminal pty;
    // The "pty:" prefix chooses the link path, and linkPath reports it back.
    ASSERT_EQ(pty.open(("pty:" + link_).c_str(), nullptr), 0);
    EXPECT_EQ(pty.linkPath(), link_);
    EXPECT_EQ(target(link_), pty.slavePath());
    Fd pc(openAsPcSoftware(link_));
    ASSERT_GE(pc.get(), 0);
    ASSERT_TRUE(writeFd(pc.get(), "via link"));
    EXPECT_EQ(readChannel(pty, 8), "via link");

    // Close removes the link and clears linkPath.
    pty.close();
    EXPECT_FALSE(exists(link_));
    EXPECT_EQ(pty.linkPath(), "");
    // Plain "pty" makes none.
    ASSERT_EQ(pty.open("pty", nullptr), 0);
    EXPECT_EQ(pty.linkPath(), "");
}

// Each case puts something at the link path first. Only a link into /dev/pts whose target is not
// there is replaced; any other case gives kLinkPathTaken, leaves the terminal closed and leaves
// the path as it was.
TEST_F(PseudoTerminalLink, NeverReplacesWhatIsNotAStaleLinkOfOurs) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int result;
    };
    const std::vector<Case> cases = {
        {"a file", [](const std::string& p) { std::ofstream(p) << "keep"; },
         orn::PseudoTerminal::kLinkPathTaken},
        {"a link to a file",
         [this](const std::string& p) {
             std::ofstream(dir_ + "/other") << "keep";
             ASSERT_EQ(::symlink((dir_ + "/other").c_str(), p.c_str()), 0);
         },
         orn::PseudoTerminal::kLinkPathTaken},
        {"a directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         orn::PseudoTerminal::kLinkPathTaken},
        {"a link to a live terminal",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/ptmx", p.c_str()), 0); },
         orn::PseudoTerminal::kLinkPathTaken},
        {"a stale link into /dev/pts",
         [](const std::string& p) { ASSERT_EQ(::symlink("/dev/pts/987654", p.c_str()), 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before;
        // before is read after the case is made; for a file or directory it is empty, since only
        // links have a target.
        c.make(link_);
        before = target(link_);
        orn::PseudoTerminal pty;
        EXPECT_EQ(pty.openLinked(link_), c.result);
        if (c.result == 0) {
            EXPECT_EQ(target(link_), pty.slavePath());
        } else {
            EXPECT_FALSE(pty.isOpen());
            EXPECT_TRUE(exists(link_));
            EXPECT_EQ(target(link_), before) << "left as it was";
        }
        // Cleanup covers every case: rmdir for the directory, unlink for files and links.
        pty.close();
        ::rmdir(link_.c_str());
        ::unlink(link_.c_str());
        ::unlink((dir_ + "/other").c_str());
    }
    // The file made for "a link to a file" must be gone, proving that the cleanup ran after each
    // case.
    std::ifstream kept(dir_ + "/other");
    EXPECT_FALSE(kept.good()) << "cleaned up between cases";
}

// Close removes only its own link: a file put in the link's place after open is left alone.
TEST_F(PseudoTerminalLink, LeavesAFileThatTookTheLinksPlace) {
    orn::PseudoTerminal pty;
    ASSERT_EQ(pty.openLinked(link_), 0);
    ASSERT_EQ(::unlink(link_.c_str()), 0);
    std::ofstream(link_) << "someone else's";
    pty.close();
    std::ifstream in(link_);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "someone else's");
}

// A parent directory that is missing gives kLinkFailed rather than kLinkPathTaken, and the
// terminal is not left open.
TEST_F(PseudoTerminalLink, APlaceWhereNoLinkCanBeIsRefused) {
    orn::PseudoTerminal pty;
    EXPECT_EQ(pty.openLinked(dir_ + "/no/such/dir/port"), orn::PseudoTerminal::kLinkFailed);
    EXPECT_FALSE(pty.isOpen());
}

} // namespace
