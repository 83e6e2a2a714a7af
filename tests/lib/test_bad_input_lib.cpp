// Text files without end: a device or pipe named where an INI file or a
// memory description is expected is refused, and a file past any sensible
// size too, instead of being read until the memory runs out.
#include "Exception.h"
#include "IniFile.h"
#include "MdfBase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device or pipe is refused before anything is read: a pipe would block
// until a writer comes.
TEST(EndlessFiles, DevicesAndPipesAreNoInputFiles) {
    const std::string fifo = testing::TempDir() + "k730_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        orn::IniFile ini;
        ini.readIniFromMemory("[kept]\na = 1\n", 13);
        try {
            ini.readIniFromFile(path);
            ADD_FAILURE() << "not a regular file, but read";
        } catch (const orn::DataException& e) {
            EXPECT_EQ(e.message(), "Not a regular file");
        }
        // A failed read keeps what was there.
        EXPECT_EQ(ini.getValue("kept", "a"), "1");

        orn::MdfBase mdf;
        try {
            mdf.readMdfFromFile(path);
            ADD_FAILURE() << "not a regular file, but read";
        } catch (const orn::DataException& e) {
            EXPECT_EQ(e.message(), "Not a regular file");
        }
        EXPECT_EQ(mdf.memory().size(), 0);
    }
    unlink(fifo.c_str());
}

TEST(EndlessFiles, AreRefusedPastTheLimitAndLeaveNothingBehind) {
    // Sparse: the limit is passed without writing 16 MiB to the disk.
    const std::string large = testing::TempDir() + "k730_large_" + std::to_string(getpid());
    std::FILE* f = std::fopen(large.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(truncate(large.c_str(), (off_t)orn::IniFile::kMaxFileSize + 1), 0);
    orn::IniFile ini;
    ini.readIniFromMemory("[kept]\na = 1\n", 13);
    try {
        ini.readIniFromFile(large);
        ADD_FAILURE() << "read without limit";
    } catch (const orn::DataException& e) {
        EXPECT_EQ(e.message(), "File too large (more than 16 MiB)");
    }
    EXPECT_EQ(ini.getValue("kept", "a"), "1");
    unlink(large.c_str());
}

} // namespace
