/*
 * Exercises orn::MdfMemory, a byte array that tracks which bytes have been written. The fixture
 * constructs 16 bytes of 0xAA and turns on the error for writing a byte twice. The tests then
 * check that construct resets contents and flags, and that reads, writes and range checks report
 * bad access with specific messages. They also check that mirror copies bytes together with their
 * written flags, only into an unwritten target, and that dump prints hex lines of 16 bytes.
 */
#include "Exception.h"
#include "MdfImage.h"
#include "MdfMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using mdftest::expectFailure;
using mdftest::Failure;
using orn::MdfMemory;

class MdfMemoryTest : public ::testing::Test {
protected:
    // Every test starts from 16 bytes of 0xAA, none marked written, with repeated writes treated
    // as an error.
    void SetUp() override {
        memory.construct(16, 0xAA);
        memory.setErrorOnMultipleWrite(true);
    }
    MdfMemory memory;
};

TEST_F(MdfMemoryTest, ConstructFillsAndLeavesEverythingUnwritten) {
    EXPECT_EQ(memory.size(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(memory.read(i), 0xAA);
        EXPECT_FALSE(memory.isWritten(i));
    }
    memory.write(3, 1);
    // construct resets size, contents and written flags, and it also turns the repeated-write
    // check back off, although SetUp enabled it.
    memory.construct(4, 0);
    EXPECT_EQ(memory.size(), 4);
    EXPECT_FALSE(memory.isWritten(3));
    EXPECT_EQ(memory.read(3), 0);
    EXPECT_FALSE(memory.errorOnMultipleWrite());
}

TEST_F(MdfMemoryTest, RefusesToWriteAByteTwice) {
    memory.write(4, {1, 2, 3});
    EXPECT_EQ(memory.read(5), 2);
    expectFailure([&] { memory.write(6, 9); }, Failure::Data, "Overwriting data at 6");
    // This write covers 2..5. It fails at 4, the first byte already written, and the message names
    // that address rather than the start.
    expectFailure([&] { memory.write(2, {7, 7, 7, 7}); }, Failure::Data, "Overwriting data at 4");
    EXPECT_EQ(memory.read(6), 3);

    // With the check off, a written byte can be replaced.
    memory.setErrorOnMultipleWrite(false);
    memory.write(6, 9);
    EXPECT_EQ(memory.read(6), 9);
}

struct AccessCase {
    int addr;
    int len;
    const char* message; // nullptr: inside
};

// A range may run up to 16 but no further. A range starting at or past the end is "Out of range",
// except an empty one starting exactly at 16. One that starts inside but runs past 16 is "At least
// partially beyond range", and a negative start is reported before the length is looked at.
const AccessCase kAccessCases[] = {
    {0, 16, nullptr},
    {15, 1, nullptr},
    {16, 0, nullptr},
    {-1, 1, "Memory access: Start address < 0: -1"},
    {0, -2, "Memory access: Length < 0: -2"},
    {16, 1, "Memory access: Out of range: 16"},
    {17, 0, "Memory access: Out of range: 17"},
    {10, 7, "Memory access: At least partially beyond range: 10"},
};

TEST_F(MdfMemoryTest, CheckRangeReportsEachKindOfBadAccess) {
    for (const AccessCase& c : kAccessCases) {
        SCOPED_TRACE(std::to_string(c.addr) + "+" + std::to_string(c.len));
        if (c.message == nullptr) {
            EXPECT_NO_THROW(memory.checkRange(c.addr, c.len));
            // The inside ranges are also unwritten here, since the fixture writes nothing.
            EXPECT_TRUE(memory.isRangeUnwritten(c.addr, c.len));
        } else {
            // isRangeUnwritten checks the range the same way, with the same message, before it
            // looks at any flag.
            expectFailure([&] { memory.checkRange(c.addr, c.len); }, Failure::Range, c.message);
            expectFailure([&] { memory.isRangeUnwritten(c.addr, c.len); }, Failure::Range,
                          c.message);
        }
    }
}

TEST_F(MdfMemoryTest, SingleByteAccessOutsideTheMemory) {
    // Single-byte reads and writes use their own message prefixes and accept exactly 0..15.
    expectFailure([&] { memory.read(16); }, Failure::Range, "Memory read: Out of range: 16");
    expectFailure([&] { memory.read(-1); }, Failure::Range, "Memory read: Out of range: -1");
    expectFailure([&] { memory.write(16, 0); }, Failure::Range, "Memory write: Out of range: 16");
    expectFailure([&] { memory.write(-3, 0); }, Failure::Range, "Memory write: Out of range: -3");
    const std::vector<uint8_t> twoBytes = {1, 2};
    // A multi-byte write is reported at its first byte outside, 16, not at its start, 15.
    expectFailure([&] { memory.write(15, twoBytes); }, Failure::Range,
                  "Memory write: Out of range: 16");
}

TEST_F(MdfMemoryTest, MirrorCopiesBytesAndWrittenFlags) {
    memory.write(1, {0x11, 0x22});
    // Copies bytes 0..3 to 8..11. Byte 0 was never written, so 8 gets 0xAA and stays unwritten,
    // while 9 and 10 take the values and the written flags of bytes 1 and 2.
    memory.mirror(0, 8, 4);
    EXPECT_EQ(memory.read(8), 0xAA);
    EXPECT_EQ(memory.read(9), 0x11);
    EXPECT_EQ(memory.read(10), 0x22);
    EXPECT_FALSE(memory.isWritten(8));
    EXPECT_TRUE(memory.isWritten(9));
    EXPECT_TRUE(memory.isWritten(10));
    EXPECT_FALSE(memory.isWritten(11));
    // The copy is data like any other: it cannot be overwritten either.
    expectFailure([&] { memory.write(10, 0); }, Failure::Data, "Overwriting data at 10");
    // Byte 11 took the unwritten flag of byte 3, so this first write succeeds.
    memory.write(11, 0x33);
}

TEST_F(MdfMemoryTest, MirrorNeedsAnUnwrittenTarget) {
    memory.write(13, 5);
    EXPECT_FALSE(memory.isRangeUnwritten(8, 8));
    // The target 8..15 holds the written byte 13, so the mirror is refused with that address.
    expectFailure([&] { memory.mirror(0, 8, 8); }, Failure::Data,
                  "Memory expected to be clean, contains data at 13");
    expectFailure([&] { memory.checkRangeUnwritten(10, 6); }, Failure::Data,
                  "Memory expected to be clean, contains data at 13");
    // The target 12..19 runs past 16, which is a range error rather than a clean-memory error.
    expectFailure([&] { memory.mirror(0, 12, 8); }, Failure::Range,
                  "Memory access: At least partially beyond range: 12");
    EXPECT_EQ(memory.read(8), 0xAA); // nothing copied by the refused mirrors
}

// Captures dump output through a temporary file that the unique_ptr deleter closes. The rewind is
// needed because writing leaves the file position at the end.
std::string dumpText(const MdfMemory& memory, int addr, int len) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    memory.dump(file.get(), addr, len);
    std::rewind(file.get());
    std::string text;
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST_F(MdfMemoryTest, DumpPrintsAddressedHexLines) {
    memory.write(0, {0x00, 0x01, 0xFE});
    // A length of -1 dumps to the end. Each line shows a four-digit hex address after 0x and up to
    // 16 bytes.
    EXPECT_EQ(dumpText(memory, 0, -1), "0x0000: 00 01 FE AA AA AA AA AA AA AA AA AA AA AA AA AA\n");
    MdfMemory big;
    big.construct(40, 0x5C);
    // 24 bytes from address 10 split into 16 bytes at 0x000A and 8 at 0x001A.
    EXPECT_EQ(dumpText(big, 10, 24), "0x000A: 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C 5C\n"
                                     "0x001A: 5C 5C 5C 5C 5C 5C 5C 5C\n");
    // Starting at the end with -1 yields no lines.
    EXPECT_EQ(dumpText(big, 40, -1), "");
    // 30 + 20 = 50 exceeds the size of 40.
    expectFailure([&] { dumpText(big, 30, 20); }, Failure::Range,
                  "Memory access: At least partially beyond range: 30");
}

} // namespace
