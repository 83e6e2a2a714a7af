// Console lines that are too long or carry control bytes, from script files,
// from a pipe and typed: refused with a message that names the fault, never
// run cut short or half understood, and the lines after them still run.
#include "LineSource.h"
#include "SimConsole.h"
#include "SimDisplayCommands.h"
#include "SimEepromCommands.h"
#include "SimI2C.h"
#include "SimPanel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(BadLines, RefusedWithAMessageThatNamesTheFault) {
    struct Case {
        std::string line;
        std::string error; // empty: the line runs
    };
    const std::string longest = "wait 0" + std::string(SimConsole::kMaxLineLength - 6, ' ');
    const Case cases[] = {
        {longest, ""},
        {longest + " ", "Line too long (1001 characters, at most 1000); not run"},
        {std::string(100000, 'x'), "Line too long (100000 characters, at most 1000); not run"},
        {"press left\x01", "Control character 0x01 in the line; not run"},
        {"\x1b[2Jpress left", "Control character 0x1B in the line; not run"},
        {"press\rleft", "Control character 0x0D in the line; not run"},
        {std::string("press left", 5) + '\0' + "left",
         "Control character 0x00 in the line; not run"},
        {"press left\x7f", "Control character 0x7F in the line; not run"},
        {"wait\t0", ""}, // a tab separates words
        // Exit codes are 0 to 255; the system would keep only the low 8 bits.
        {"quit 256", "quit: exit code 256 is outside 0 to 255"},
        {"quit 4294967296", "quit: exit code 4294967296 is outside 0 to 255"},
        {"quit -1", "quit: exit code -1 is outside 0 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        std::ostringstream out, err;
        SimConsole console(out, err);
        int quits = 0;
        console.on_quit = [&quits](int) { quits++; };
        sim_panel = SimPanel{};
        std::string error;
        EXPECT_EQ(console.execute(c.line, 0, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        // A refused line did nothing: no key went down.
        EXPECT_FALSE(sim_panel.key[0]);
        EXPECT_EQ(quits, 0);
    }
}

std::string TempPath(const char* stem) {
    return std::string("/tmp/") + stem + std::to_string(getpid());
}

TEST(BadLines, ScriptFilesKeepLinesBoundedAndTheirNumbers) {
    const std::string path = TempPath("k730_badscript_");
    {
        std::ofstream f(path, std::ios::binary);
        f << "wait 1\r\n"
          << std::string(50000, 'y') << "\n"
          << "get\n"
          << "last";
    }
    FileLineSource src;
    std::string error;
    ASSERT_TRUE(src.load(path, error)) << error;
    std::vector<std::string> lines;
    std::string line;
    while (src.next(line, 0))
        lines.push_back(line);
    unlink(path.c_str());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "wait 1");
    // Cut, but still longer than the console takes, so it is refused.
    EXPECT_EQ(lines[1], std::string(kLineSourceMaxLine, 'y'));
    EXPECT_GT(lines[1].size(), SimConsole::kMaxLineLength);
    EXPECT_EQ(lines[2], "get");
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(src.where(), path + ":4");
}

TEST(BadLines, AScriptThatIsNoRegularFileOrTooLargeIsRefused) {
    FileLineSource src;
    std::string error;
    // A device without end, and a pipe no one writes to (it would block).
    const std::string fifo = TempPath("k730_fifo_");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        EXPECT_FALSE(src.load(path, error));
        EXPECT_EQ(error, "Cannot open script " + path + ": not a regular file");
    }
    unlink(fifo.c_str());
    // A regular file past the limit (sparse: nothing is written to the disk).
    const std::string large = TempPath("k730_large_");
    FILE* f = std::fopen(large.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(truncate(large.c_str(), (off_t)kLineSourceMaxScript + 1), 0);
    EXPECT_FALSE(src.load(large, error));
    EXPECT_EQ(error, "Script " + large + " is larger than 16 MiB");
    unlink(large.c_str());
}

TEST(BadLines, APipeWithoutLineEndsCannotEatTheMemory) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FdLineSource src(fds[0], "stdin");
    // Written piece by piece, read as it comes, as a terminal or pipe delivers.
    const std::string chunk(3000, 'z');
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(write(fds[1], chunk.data(), chunk.size()), (ssize_t)chunk.size());
        while (src.next(line, 0))
            lines.push_back(line);
    }
    const std::string tail = "\nhelp\n";
    ASSERT_EQ(write(fds[1], tail.data(), tail.size()), (ssize_t)tail.size());
    close(fds[1]);
    while (src.next(line, -1))
        lines.push_back(line);
    close(fds[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kLineSourceMaxLine, 'z'));
    EXPECT_EQ(lines[1], "help");
    EXPECT_TRUE(src.atEnd());
}

TEST(BadLines, TheSaveCommandSaysWhatItCouldNotWrite) {
    sim_i2c_create_devices();
    const std::string good = TempPath("k730_saved_");
    std::ostringstream out, err;
    SimConsole console(out, err);
    SimAddEepromCommands(console, out);
    std::string error;
    EXPECT_FALSE(console.execute("save-eeprom /no/such/dir/x.bin", 0, error));
    EXPECT_EQ(error, "Cannot write /no/such/dir/x.bin: No such file or directory");
    error.clear();
    EXPECT_TRUE(console.execute("save-eeprom " + good, 0, error)) << error;
    EXPECT_EQ(out.str(), "EEPROM saved to " + good + "\n");
    std::ifstream saved(good, std::ios::binary | std::ios::ate);
    EXPECT_EQ((long)saved.tellg(), 32768L);
    unlink(good.c_str());
}

// Both commands that save files take only what a file belongs in: a device
// behind a link, a pipe, a directory and a read-only file are refused with
// the reason; a link to a file is followed and stays a link.
TEST(BadLines, ShotAndSaveEepromRefuseWhatIsNoWritableFile) {
    sim_i2c_create_devices();
    const std::string dir = TempPath("k730_targets_");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("/dev/full", (dir + "/full").c_str()), 0);
    { std::ofstream(dir + "/ro") << "old"; }
    ASSERT_EQ(chmod((dir + "/ro").c_str(), 0444), 0);
    { std::ofstream(dir + "/real") << "old"; }
    ASSERT_EQ(chmod((dir + "/real").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real", (dir + "/link").c_str()), 0);
    std::ostringstream out, err;
    SimConsole console(out, err);
    SimAddEepromCommands(console, out);
    SimAddDisplayCommands(console, out);
    const struct {
        const char* target;
        const char* reason; // null: written
    } cases[] = {
        {"full", "not a regular file"},
        {"fifo", "not a regular file"},
        {"sub", "not a regular file"},
        {"ro", "read-only file"},
        {"link", nullptr},
    };
    for (const char* command : {"shot", "save-eeprom"}) {
        for (const auto& c : cases) {
            const std::string path = dir + "/" + c.target;
            SCOPED_TRACE(std::string(command) + " " + c.target);
            std::string error;
            EXPECT_EQ(console.execute(std::string(command) + " " + path, 0, error), !c.reason);
            if (c.reason) {
                EXPECT_EQ(error, "Cannot write " + path + ": " + c.reason);
            }
        }
        struct stat st;
        ASSERT_EQ(lstat((dir + "/link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat((dir + "/real").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u); // the mode is kept
        EXPECT_GT(st.st_size, 3);
        ASSERT_EQ(stat((dir + "/fifo").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    std::ifstream ro(dir + "/ro");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ro), {}), "old");
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

} // namespace
