/*
 * Checks the stepwise RAM test on simulated memory: a full cycle keeps a written pattern and logs
 * once, each call advances 16 bytes, and a stuck bit raises the RAM error.
 */
#include "LogCapture.h"
#include "ioavr.h"
#include "main.h"
#include "ramrom.h"

#include <gtest/gtest.h>

TEST(RamTest, FullCycleOnHealthyRamKeepsContentsAndLogsOnce) {
    LogCapture log;
    for (unsigned a = sim_ram_first; a < sim_ram_end; a++)
        sim_ram_write(a, (unsigned char)(a * 7));
    CheckRAMComplete();
    EXPECT_EQ(device.errors, 0);
    EXPECT_EQ(CheckRAMPointer(), 0x100);
    for (unsigned a = sim_ram_first; a < sim_ram_end; a += 97)
        EXPECT_EQ(sim_ram_read(a), (unsigned char)(a * 7)) << a;
    EXPECT_EQ(log.text, "RAM check cycle completed.\n");
}

// 256 calls of 16 bytes span 0x100 to 0x10FF, so the pointer comes back to 0x100.
TEST(RamTest, StepsSixteenBytesPerCallAndWrapsAfter256) {
    LogCapture log;
    CheckRAM();
    EXPECT_EQ(CheckRAMPointer(), 0x110);
    for (int i = 1; i < 256; i++)
        CheckRAM();
    EXPECT_EQ(CheckRAMPointer(), 0x100);
    EXPECT_TRUE(log.contains("RAM check cycle completed."));
}

TEST(RamTest, StuckBitSetsTheRamError) {
    LogCapture log;
    sim_ram_set_stuck(0x10FF, 0x80, 0x80); // the very last cell
    CheckRAMComplete();
    EXPECT_EQ(device.errors & DEV_ERR_RAM, DEV_ERR_RAM);
}
