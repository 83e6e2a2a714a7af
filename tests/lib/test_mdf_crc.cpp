/*
 * Tests orn::crc16Orn, the 16-bit check over a byte run, against worked examples and against
 * mdftest::RecordCheck, which builds the check step by step into bytes c0 and c1. The high byte of
 * the result is c0 and the low byte is c1. The tests cover passing the state from call to call,
 * 500 seeded random records, and how negative and zero lengths are handled.
 */
#include "Crc.h"
#include "MdfImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using mdftest::RecordCheck;

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A byte run with the two check bytes it must produce.
struct WorkedExample {
    std::vector<uint8_t> data;
    uint8_t c0;
    uint8_t c1;
};

// The two worked examples of the record check: letters and a directory entry.
const WorkedExample kExamples[] = {
    {bytesOf("abc"), 0x1B, 0xBF},
    {{0x12, 0x00, 0xD7}, 0x2B, 0x2D},
    {{}, 0x18, 0x34},
};

TEST(Crc16Orn, WorkedExamplesGiveC0HighAndC1Low) {
    for (const WorkedExample& e : kExamples) {
        const uint16_t crc = orn::crc16Orn(e.data);
        EXPECT_EQ(crc >> 8, e.c0) << e.data.size() << " bytes";
        EXPECT_EQ(crc & 0xFF, e.c1) << e.data.size() << " bytes";

        RecordCheck check;
        check.add(e.data);
        EXPECT_EQ(check.c0, e.c0);
        EXPECT_EQ(check.c1, e.c1);
    }
}

TEST(Crc16Orn, NegativeLengthGivesTheInitialState) {
    const uint8_t data[] = {1, 2, 3};
    // A negative length gives 0x1834 whatever start value is passed, while a zero length returns
    // the start value unchanged.
    EXPECT_EQ(orn::crc16Orn(data, -1), 0x1834);
    EXPECT_EQ(orn::crc16Orn(data, -5, 0x1234), 0x1834);
    EXPECT_EQ(orn::crc16Orn(data, 0, 0x1234), 0x1234);
}

TEST(Crc16Orn, StateCarriesOverBetweenCalls) {
    const std::vector<uint8_t> data = bytesOf("sensor memory");
    // The first 6 bytes' result, passed as the start value, continues the check: two calls equal
    // one call over the whole run.
    const uint16_t head = orn::crc16Orn(data.data(), 6);
    EXPECT_EQ(orn::crc16Orn(data.data() + 6, static_cast<int>(data.size()) - 6, head),
              orn::crc16Orn(data));
}

TEST(Crc16Orn, AgreesWithTheStepByStepCheckOnRandomRecords) {
    // A fixed seed gives the same 500 records on every run.
    std::mt19937 random(730);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 500; ++n) {
        std::vector<uint8_t> data(static_cast<std::size_t>(length(random)));
        for (uint8_t& b : data) {
            b = static_cast<uint8_t>(byte(random));
        }
        RecordCheck check;
        check.add(data);
        ASSERT_EQ(orn::crc16Orn(data), (check.c0 << 8) | check.c1) << "record " << n;
    }
}

} // namespace
