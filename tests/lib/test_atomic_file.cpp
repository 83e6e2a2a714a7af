#include "AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class AtomicFile : public testing::Test {
protected:
    std::string dir = testing::TempDir() + "k730_atomic_" + std::to_string(::getpid());
    void SetUp() override { ::mkdir(dir.c_str(), 0755); }
    void TearDown() override {
        std::remove((dir + "/out.bin").c_str());
        ::rmdir(dir.c_str());
    }
    int Entries() {
        int n = 0;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
        return n;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse) {
    std::string error;
    ASSERT_TRUE(orn::writeFileAtomically(dir + "/out.bin", "old", 3, error)) << error;
    ASSERT_TRUE(orn::writeFileAtomically(dir + "/out.bin", "new content", 11, error)) << error;
    EXPECT_EQ(Read(dir + "/out.bin"), "new content");
    EXPECT_EQ(Entries(), 1); // no temporary file left behind
}

TEST_F(AtomicFile, FailureLeavesTheTargetUntouchedAndSaysWhy) {
    std::string error;
    ASSERT_TRUE(orn::writeFileAtomically(dir + "/out.bin", "keep", 4, error));
    EXPECT_FALSE(orn::writeFileAtomically(dir + "/missing/out.bin", "x", 1, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(dir + "/out.bin"), "keep");
    EXPECT_EQ(Entries(), 1);
}

} // namespace
