// The memory description compiler and the firmware must agree on every
// record's check bytes, or compiled sensor memories would read as corrupt.
#include "Crc.h"
#include "crc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(CheckAgreement, CompilerAndFirmwareGiveTheSameCheckBytes) {
    std::mt19937 rng(730);
    for (int round = 0; round < 2000; round++) {
        std::vector<uint8_t> data(rng() % 40);
        for (uint8_t& b : data)
            b = (uint8_t)rng();
        u8 chk[2];
        CheckInit(chk);
        CheckField(data.data(), chk, (u16)data.size());
        uint16_t lib = orn::crc16Orn(data);
        ASSERT_EQ(lib >> 8, chk[0]) << "c0, length " << data.size();
        ASSERT_EQ(lib & 0xFF, chk[1]) << "c1, length " << data.size();
    }
}
