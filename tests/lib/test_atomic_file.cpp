#include "AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class AtomicFile : public testing::Test {
protected:
    std::string dir = testing::TempDir() + "k730_atomic_" + std::to_string(::getpid());
    void SetUp() override { ::mkdir(dir.c_str(), 0755); }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::vector<std::string> Entries() {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    bool Save(const std::string& path, const std::string& text, std::string& error) {
        return orn::writeFileAtomically(path, text.data(), text.size(), error);
    }
    mode_t Mode(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }
};

TEST_F(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    std::string error;
    ASSERT_TRUE(Save(dir + "/out.bin", "old", error)) << error;
    ASSERT_TRUE(Save(dir + "/out.bin", "new content", error)) << error;
    EXPECT_EQ(Read(dir + "/out.bin"), "new content");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"}); // no temporary file left behind
}

TEST_F(AtomicFile, FailureLeavesTheTargetUntouchedAndSaysWhy) {
    std::string error;
    ASSERT_TRUE(Save(dir + "/out.bin", "keep", error));
    EXPECT_FALSE(Save(dir + "/missing/out.bin", "x", error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(Save("", "x", error));
    EXPECT_EQ(error, "no file name");

    // The disk fills half-way (a file size limit stands in for it).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = Save(dir + "/out.bin", "more than eight bytes", error);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(orn::cannotWrite("x.png", error), "Cannot write x.png: File too large");
    EXPECT_EQ(Read(dir + "/out.bin"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"});
}

// What a name leads to decides: a link is followed and its target replaced;
// devices, pipes, directories and read-only files are never replaced.
TEST_F(AtomicFile, OnlyRegularWritableFilesAreReplacedAndLinksAreFollowed) {
    Write(dir + "/real", "old");
    Write(dir + "/ro", "old");
    ASSERT_EQ(::chmod((dir + "/ro").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", (dir + "/link").c_str()), 0);
    ASSERT_EQ(::symlink("link", (dir + "/link2").c_str()), 0);
    ASSERT_EQ(::symlink("sub/new", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", (dir + "/full").c_str()), 0);
    ASSERT_EQ(::symlink("ro", (dir + "/rolink").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0);
    struct Case {
        std::string name;
        const char* error;   // null: written
        std::string written; // where the content lands
    };
    const Case cases[] = {
        {"link", nullptr, "real"},
        {"link2", nullptr, "real"},
        {"dangling", nullptr, "sub/new"},
        {"fifo", "not a regular file", ""},
        {"sub", "not a regular file", ""},
        {"full", "not a regular file", ""},
        {"ro", "read-only file", ""},
        {"rolink", "read-only file", ""},
        {"loop", "Too many levels of symbolic links", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const bool ok = Save(dir + "/" + c.name, "new " + c.name, error);
        EXPECT_EQ(ok, c.error == nullptr);
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_EQ(Read(dir + "/" + c.written), "new " + c.name);
    }
    EXPECT_EQ(Read(dir + "/ro"), "old");
    EXPECT_TRUE(S_ISFIFO(Mode(dir + "/fifo")));
    EXPECT_TRUE(S_ISCHR(Mode("/dev/full")));
    struct stat st;
    for (const char* link : {"link", "link2", "dangling", "full", "rolink"}) {
        ASSERT_EQ(::lstat((dir + "/" + link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is still a link";
    }
    // Nothing else appeared: no temporary file stayed behind.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling", "fifo", "full", "link", "link2",
                                                   "loop", "real", "ro", "rolink", "sub"}));
}

TEST_F(AtomicFile, AnExistingFileKeepsItsModeANewOneFollowsTheUmask) {
    std::string error;
    Write(dir + "/private", "old");
    ASSERT_EQ(::chmod((dir + "/private").c_str(), 0600), 0);
    Write(dir + "/shared", "old");
    ASSERT_EQ(::chmod((dir + "/shared").c_str(), 0664), 0);
    ASSERT_TRUE(Save(dir + "/private", "new", error)) << error;
    ASSERT_TRUE(Save(dir + "/shared", "new", error)) << error;
    const mode_t mask = ::umask(027);
    ASSERT_TRUE(Save(dir + "/fresh", "new", error)) << error;
    ::umask(mask);
    EXPECT_EQ(Mode(dir + "/private") & 0777, 0600u);
    EXPECT_EQ(Mode(dir + "/shared") & 0777, 0664u);
    EXPECT_EQ(Mode(dir + "/fresh") & 0777, 0640u);
}

// The temporary file's name must fit the file system even when the target's
// name is as long as names get.
TEST_F(AtomicFile, NamesUpToTheLimitAreWritten) {
    for (size_t length : {247u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string path = dir + "/" + std::string(length - 4, 'n') + ".bin";
        std::string error;
        ASSERT_TRUE(Save(path, "content", error)) << error;
        EXPECT_EQ(Read(path), "content");
        ::unlink(path.c_str());
    }
    EXPECT_TRUE(Entries().empty());
}

// Names an earlier process may have left (killed while saving) block nothing
// and are left alone.
TEST_F(AtomicFile, StaleTemporaryFilesBlockNothing) {
    const std::string path = dir + "/out.bin";
    ASSERT_EQ(::mkdir((path + ".tmp" + std::to_string(::getpid())).c_str(), 0755), 0);
    Write(path + ".tmp", "other");
    Write(dir + "/.out.bin.AAAAAA", "stale");
    std::string error;
    ASSERT_TRUE(Save(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(path + ".tmp"), "other");
    EXPECT_EQ(Read(dir + "/.out.bin.AAAAAA"), "stale");
}

// A process killed at any moment of a save leaves the old or the new file,
// and the next save goes through.
TEST_F(AtomicFile, AKillDuringSavesLeavesTheFileWholeAndLaterSavesWork) {
    const std::string path = dir + "/image.bin";
    const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
    std::string error;
    ASSERT_TRUE(Save(path, a, error)) << error;
    for (int round = 0; round < 5; round++) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::string e;;)
                orn::writeFileAtomically(path, b.data(), b.size(), e, orn::FileSync::Durable);
        }
        ::usleep(20000 + 7000 * round);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = Read(path);
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        ASSERT_TRUE(Save(path, a, error)) << error;
        EXPECT_EQ(Read(path), a);
    }
}

TEST_F(AtomicFile, AStreamEmptiesTheFileKeepsItsModeAndRefusesWhatSavesRefuse) {
    const std::string path = dir + "/trace.csv";
    Write(path, "old rows\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("trace.csv", (dir + "/link").c_str()), 0);
    std::string error;
    int fd = orn::openOutputStream(dir + "/link", error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_EQ(::write(fd, "a\n", 2), 2);
    ::close(fd);
    EXPECT_EQ(Read(path), "a\n");
    EXPECT_EQ(Mode(path) & 0777, 0640u);
    // A pipe is refused at once, not waited on for a reader.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
    EXPECT_EQ(orn::openOutputStream(dir + "/fifo", error), -1);
    EXPECT_EQ(error, "not a regular file");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(orn::openOutputStream(path, error), -1);
    EXPECT_EQ(error, "read-only file");
    EXPECT_EQ(Read(path), "a\n");
}

} // namespace
