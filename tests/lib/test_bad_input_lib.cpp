// Text files without end: a device or pipe named where an INI file or a
// memory description is expected is refused once it passes any sensible
// size, instead of being read until the memory runs out.
#include "Exception.h"
#include "IniFile.h"
#include "MdfBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EndlessFiles, AreRefusedPastTheLimitAndLeaveNothingBehind) {
    orn::IniFile ini;
    ini.readIniFromMemory("[kept]\na = 1\n", 13);
    try {
        ini.readIniFromFile("/dev/zero");
        FAIL() << "read without end";
    } catch (const orn::DataException& e) {
        EXPECT_EQ(e.message(), "File too large (more than 16 MiB)");
    }
    // A failed read keeps what was there.
    EXPECT_EQ(ini.getValue("kept", "a"), "1");

    orn::MdfBase mdf;
    try {
        mdf.readMdfFromFile("/dev/zero");
        FAIL() << "read without end";
    } catch (const orn::DataException& e) {
        EXPECT_EQ(e.message(), "File too large (more than 16 MiB)");
    }
    EXPECT_EQ(mdf.memory().size(), 0);
}

} // namespace
