/*
 * Exercises the I2C driver and its check routines against simulated bus devices. It covers reads
 * and writes in each mode, splitting writes at 16-byte pages, mirrored records and the error codes
 * of failed transfers. Driver's SetUp starts the simulated core on a virtual clock and creates the
 * devices, so timeouts are counted in ticks. BusSpy and FaultySlave are extra slaves: one records
 * the data bytes between stops, the other refuses one chosen step. Expected memory contents are
 * rebuilt with the same check routines, as data followed by the check bytes c1, c0.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "crc.h"
#include "hardware.h"
#include "i2c.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

Bytes Pattern(size_t n, u8 seed) {
    // Byte i is seed + 13·i modulo 256, so seed 0 gives 0, 13, 26 and so on.
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (u8)(seed + i * 13);
    return b;
}

// Data followed by c1, c0, as a protected record is stored.
Bytes Protected(const Bytes& data) {
    // CheckField fills chk[0] and chk[1]. The record stores chk[1] first, as the 16-bit form in
    // TwoByteCheckExamples puts c1 in the high byte.
    u8 chk[2];
    CheckInit(chk);
    CheckField(data.data(), chk, (u16)data.size());
    Bytes r = data;
    r.push_back(chk[1]);
    r.push_back(chk[0]);
    return r;
}

// Sees every data byte on the bus without answering; a stop closes a group.
class BusSpy : public SimI2CSlave {
public:
    BusSpy() : SimI2CSlave(0xEE) {}
    int writeData(unsigned char b) override {
        current.push_back(b);
        // Returning -1 refuses the byte, so the spy never answers in place of the addressed
        // device.
        return -1;
    }
    int readData(unsigned char, unsigned char*) override { return -1; }
    void notifyStop() override {
        // Each stop closes the bytes gathered since the last one into a group, so transfers
        // without data give empty groups.
        groups.push_back(current);
        current.clear();
    }
    std::vector<Bytes> groups;
    Bytes current;
};

// A one-byte-pointer peripheral that refuses one step of a transfer.
class FaultySlave : public SimI2CSlave {
public:
    enum Fault { kNone, kPointer, kData, kRead };
    // 0xB0 is the chip the error tests address, and no created device answers it.
    explicit FaultySlave(Fault f) : SimI2CSlave(0xB0), fault(f) {}
    int writeData(unsigned char) override {
        // The first byte after addressing is the one-byte pointer. Accepting it moves to the data
        // state, and kPointer refuses it.
        if (state == SIM_I2C_ADDRESSED) {
            state = SIM_I2C_DATA;
            return fault == kPointer ? -1 : 0;
        }
        // Data bytes are taken only in the data state of a write (direction clear); kData refuses
        // them.
        if (state == SIM_I2C_DATA && !direction)
            return fault == kData ? -1 : 0;
        return -1;
    }
    int readData(unsigned char, unsigned char* b) override {
        // A read delivers 0x5C only in the data state. With kRead the byte is filled, but the step
        // reports failure.
        if (state != SIM_I2C_DATA || !direction)
            return -1;
        *b = 0x5C;
        return fault == kRead ? -1 : 0;
    }
    Fault fault;
};

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        // Every waiting point advances the time base by one tick.
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        sim_core.init();
        // Creating the devices gives each test erased memories, which read 0xFF, as
        // ProtectedWriteKeepsAMirrorWhereOneExists shows.
        sim_i2c_create_devices();
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }
    Bytes Memory(unsigned address, size_t n) const {
        // Reads the device EEPROM image directly, without the bus, to compare stored bytes.
        return Bytes(eep_int->data() + address, eep_int->data() + address + n);
    }
    void Corrupt(unsigned address) {
        u8 v;
        eep_int->getByte(address, &v);
        // Flips bit 6 of one stored byte, so any check covering it fails.
        eep_int->setByte(address, (u8)(v ^ 0x40));
    }

    LogCapture log;
};

TEST(Check, TwoByteCheckExamples) {
    struct Case {
        Bytes data;
        u8 c0, c1;
    };
    // The empty input shows the start value: c0 0x18 and c1 0x34. Feeding bytes one at a time and
    // as a field must agree, and the 16-bit form starts from 0x3418 for the same reason.
    const Case cases[] = {
        {{}, 0x18, 0x34},
        {{'a', 'b', 'c'}, 0x1B, 0xBF},
        {{0x12, 0x00, 0xD7}, 0x2B, 0x2D},
    };
    for (const Case& c : cases) {
        u8 chk[2];
        CheckInit(chk);
        for (u8 b : c.data)
            CheckByte(b, chk);
        EXPECT_EQ(chk[0], c.c0);
        EXPECT_EQ(chk[1], c.c1);
        CheckInit(chk);
        CheckField(c.data.data(), chk, (u16)c.data.size());
        EXPECT_EQ(chk[0], c.c0);
        EXPECT_EQ(chk[1], c.c1);
        // The 16-bit form holds c1 in the high byte: stored high first it is c1, c0.
        EXPECT_EQ(CheckBufOrn(0x3418, c.data.data(), (u16)c.data.size()), (c.c1 << 8) | c.c0);
    }
}

TEST(Check, Crc16Ccitt) {
    const char* text = "123456789";
    // 0x29B1 is the well-known CRC-16/CCITT result for "123456789" from 0xFFFF. The buffer and
    // array forms must both give it.
    EXPECT_EQ(CheckBufCcitt(0xFFFF, text, 9), 0x29B1);
    EXPECT_EQ(CRC16CCITTarray(0xFFFF, 9, text), 0x29B1);
    // Appending the CRC high byte first leaves a remainder of 0.
    u16 crc = CheckBufCcitt(0xFFFF, text, 9);
    // Feeding back the high byte 0x29 and then the low byte 0xB1 clears the register.
    crc = CRC16CCITT(crc, (u8)(crc >> 8));
    EXPECT_EQ(CRC16CCITT(crc, (u8)(0x29B1 & 0xFF)), 0);
    // Every table entry is the bitwise remainder of its index.
    for (unsigned i = 0; i < 256; i++) {
        u16 r = (u16)(i << 8);
        for (int bit = 0; bit < 8; bit++)
            r = (u16)((r & 0x8000) ? (r << 1) ^ 0x1021 : r << 1);
        EXPECT_EQ(CRC16CCITT_lookup[i], r) << i;
    }
}

TEST(Check, Crc8005Augmented) {
    // Shifting two zero bytes in after the message gives the plain CRC-16 of it.
    u16 crc = 0;
    for (const char* p = "123456789"; *p; p++)
        crc = CRC(crc, (u8)*p);
    crc = CRC(CRC(crc, 0), 0);
    EXPECT_EQ(crc, 0xFEE8);
    EXPECT_EQ(CRC(0, 0x31), 0x0031); // augmented: the first byte only enters the register
}

TEST(Chips, SensorsAndMirrors) {
    const u8 phys[] = {0xAE, 0xAA, 0xA8, 0xAC, 0};
    for (u8 n = 0; n < 5; n++)
        EXPECT_EQ(ChipOfPhysSensor(n), phys[n]) << (int)n;
    // Logical sensor 0 shares chip 0xAE with logical 1. Logical sensors 1 to 5 match physical 0 to
    // 4.
    const u8 logical[] = {0xAE, 0xAE, 0xAA, 0xA8, 0xAC, 0};
    for (u8 n = 0; n < 6; n++)
        EXPECT_EQ(ChipOfSensor(n), logical[n]) << (int)n;

    struct Case {
        u8 chip;
        u16 ptr;
        u8 has;
        u16 offset;
    };
    // 0xA0 mirrors only its first 1024 bytes, 1024 bytes higher. 0xA6, 0xAE and 0xAB mirror at any
    // pointer, while 0xA4 and 0xA2 have no mirror.
    const Case cases[] = {
        {0xA0, 0, 1, 1024}, {0xA0, 1023, 1, 1024}, {0xA0, 1024, 0, 0},
        {0xA6, 0, 1, 1024}, {0xAE, 3000, 1, 1024}, {0xAB, 5, 1, 1024},
        {0xA4, 0, 0, 0},    {0xA2, 0, 0, 0},       {0xB0, 0, 1, 0}, // flagged, never mirrored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I2C_Has_Mirror(c.chip, c.ptr), c.has) << std::hex << (int)c.chip << " " << c.ptr;
        EXPECT_EQ(I2C_Mirror_Offset(c.chip, c.ptr), c.offset)
            << std::hex << (int)c.chip << " " << c.ptr;
    }
}

TEST_F(Driver, WriteThenReadInEveryMode) {
    struct Case {
        u8 chip;
        u16 ptr;
        size_t n;
        u8 write_mode, read_mode;
        unsigned physical; // where the bytes land in the device EEPROM; ~0 = second EEPROM
    };
    // 'A' appends the two check bytes, 'I' appends a CRC-16/CCITT high byte first, and 'W'/'R'
    // move plain bytes. The sensor chips land in the one device EEPROM at bases 4096, 6144, 8192
    // (0xA6 and 0xA8 alike) and 12288. 0xA4 is a second EEPROM addressed by the pointer itself.
    const Case cases[] = {
        {0xA0, 0x0100, 5, 'A', 'A', 0x0100},
        {0xA0, 0x0203, 40, 'A', 'A', 0x0203}, // across three pages
        {0xA0, 0x0300, 3, 'W', 'R', 0x0300},
        {0xA0, 0x0400, 21, 'I', 'I', 0x0400},
        {0xAE, 0x0000, 10, 'A', 'A', 4096},
        {0xAA, 0x0010, 4, 'A', 'A', 6144 + 0x10},
        {0xA6, 0x0020, 4, 'A', 'A', 8192 + 0x20},
        {0xA8, 0x0030, 4, 'A', 'A', 8192 + 0x30},
        {0xAC, 0x0040, 4, 'A', 'A', 12288 + 0x40},
        {0xA4, 0x1234, 33, 'A', 'A', ~0u},
    };
    for (const Case& c : cases) {
        // Seeding with the low pointer byte gives each case its own data, so reading another
        // case's bytes would fail.
        Bytes data = Pattern(c.n, (u8)c.ptr);
        ASSERT_EQ(I2C_Write(c.chip, c.ptr, data.data(), (u16)c.n, c.write_mode), 0)
            << std::hex << (int)c.chip << " " << c.ptr;
        Bytes back(c.n, 0);
        EXPECT_EQ(I2C_Read(c.chip, c.ptr, back.data(), (u16)c.n, c.read_mode), 0)
            << std::hex << (int)c.chip << " " << c.ptr;
        EXPECT_EQ(back, data) << std::hex << (int)c.chip << " " << c.ptr;
        if (c.read_mode == 'A') {
            // Mode 'C' with no buffer only verifies the stored check of an 'A' record.
            EXPECT_EQ(I2C_Read(c.chip, c.ptr, nullptr, (u16)c.n, 'C'), 0);
        }

        Bytes stored = data;
        if (c.write_mode == 'A') {
            stored = Protected(data);
        } else if (c.write_mode == 'I') {
            u16 crc = CheckBufCcitt(0xFFFF, data.data(), (u16)c.n);
            stored.push_back((u8)(crc >> 8));
            stored.push_back((u8)crc);
        }
        // For 0xA4 the bytes are looked for in the second EEPROM at the pointer; for every other
        // chip, in the device EEPROM at its physical address.
        const SimEEPROM& eep = c.physical == ~0u ? *eep_int2 : *eep_int;
        unsigned at = c.physical == ~0u ? c.ptr : c.physical;
        EXPECT_EQ(Bytes(eep.data() + at, eep.data() + at + stored.size()), stored)
            << std::hex << (int)c.chip << " " << c.ptr;
    }
}

TEST_F(Driver, EmptyRecords) {
    BusSpy spy;
    sim_i2c_bus.attachSlave(&spy);
    // Plain transfers of zero bytes return 0 without a start, so the spy sees no stop at all.
    EXPECT_EQ(I2C_Write(0xA0, 0x50, nullptr, 0, 'W'), 0);
    EXPECT_EQ(I2C_Read(0xA0, 0x50, nullptr, 0, 'R'), 0);
    EXPECT_TRUE(spy.groups.empty()); // the bus was not touched

    // A protected record of no data still carries its check.
    EXPECT_EQ(I2C_Write(0xA0, 0x50, nullptr, 0, 'A'), 0);
    // The check of no data is the start value, stored as c1, c0: 0x34 then 0x18.
    EXPECT_EQ(Memory(0x50, 2), (Bytes{0x34, 0x18}));
    // With no data, a null buffer is never written to, and only the two check bytes are verified.
    EXPECT_EQ(I2C_Read(0xA0, 0x50, nullptr, 0, 'A'), 0);
}

// Groups of data bytes between stops; empty groups are the write-cycle polls.
TEST_F(Driver, WritesAreSplitAtSixteenBytePages) {
    struct Case {
        u8 chip;
        u16 ptr;
        u16 n;
        u8 mode;
        std::vector<size_t> chunks; // bytes per chunk, check bytes included
    };
    // First case: 18 bytes plus 2 check bytes from 0x00F8. The page ends at 0x0100, so 8 bytes go
    // first and 12 follow from 0x0100. At 0x0105, 9 + 2 bytes exactly fill the page up to 0x010F.
    const Case cases[] = {
        {0xA0, 0x00F8, 18, 'A', {8, 12}},
        {0xA0, 0x0100, 16, 'W', {16}},
        {0xA0, 0x0100, 17, 'W', {16, 1}},
        {0xA0, 0x0105, 9, 'A', {11}},
        {0xA4, 0x0000, 40, 'W', {16, 16, 8}},
        {0xA2, 0x02, 7, 'W', {7}}, // the clock: one chunk, one pointer byte
    };
    for (const Case& c : cases) {
        // New devices for each case, so a write cycle still pending from the previous case cannot
        // add polls.
        sim_i2c_create_devices();
        BusSpy spy;
        sim_i2c_bus.attachSlave(&spy);
        Bytes data = Pattern(c.n, 0x41);
        ASSERT_EQ(I2C_Write(c.chip, c.ptr, data.data(), c.n, c.mode), 0);

        // Every chip but the clock 0xA2 takes a two-byte pointer, high byte first.
        bool wide = c.chip != 0xA2;
        std::vector<Bytes> expected;
        Bytes sent = c.mode == 'A' ? Protected(data) : data;
        u16 ptr = c.ptr;
        size_t pos = 0;
        for (size_t k = 0; k < c.chunks.size(); k++) {
            if (k > 0) {
                expected.push_back({}); // write-cycle wait: two polls, each
                expected.push_back({}); // closed by a stop
            }
            Bytes g;
            if (wide)
                g.push_back((u8)(ptr >> 8));
            g.push_back((u8)ptr);
            g.insert(g.end(), sent.begin() + pos, sent.begin() + pos + c.chunks[k]);
            expected.push_back(g);
            pos += c.chunks[k];
            // Each chunk starts where the previous one ended, so the pointer moves on by the
            // chunk's length.
            ptr = (u16)(ptr + c.chunks[k]);
        }
        EXPECT_EQ(spy.groups, expected) << std::hex << (int)c.chip << " " << c.ptr;
    }
}

TEST_F(Driver, ClockIsSetAndReadThroughTheDriver) {
    const Bytes time = {0x56, 0x34, 0x12, 0x04, 0x05, 0x07, 0x31};
    // Seven clock bytes from register 2 must read back unchanged through the same pointer.
    ASSERT_EQ(I2C_Write(0xA2, 2, time.data(), 7, 'W'), 0);
    Bytes back(7);
    ASSERT_EQ(I2C_Read(0xA2, 2, back.data(), 7, 'R'), 0);
    EXPECT_EQ(back, time);
}

TEST_F(Driver, ProtectedWriteKeepsAMirrorWhereOneExists) {
    struct Case {
        u8 chip;
        u16 ptr;
        unsigned main, mirror; // 0 = no mirror
    };
    // 0xA0 at 1500 is above its mirrored range, so the bytes 1024 higher stay erased. 0xAE at 0
    // lands at 4096 with its mirror at 5120.
    const Case cases[] = {
        {0xA0, 100, 100, 1124},
        {0xA0, 1500, 1500, 0},
        {0xAE, 0, 4096, 5120},
        {0xAC, 200, 12288 + 200, 12288 + 1224},
    };
    for (const Case& c : cases) {
        Bytes data = Pattern(12, (u8)c.ptr);
        ASSERT_EQ(I2C_Write_2x(c.chip, c.ptr, data.data(), 12), 0);
        // 14 bytes are the 12 data bytes and their two check bytes.
        EXPECT_EQ(Memory(c.main, 14), Protected(data));
        if (c.mirror) {
            EXPECT_EQ(Memory(c.mirror, 14), Protected(data));
        } else {
            EXPECT_EQ(Memory(c.main + 1024, 14), Bytes(14, 0xFF));
        }
    }
}

TEST_F(Driver, ReadRepairsOneBadCopyFromTheOther) {
    struct Case {
        const char* what;
        bool bad_main, bad_mirror;
        u8 result;
        const char* line; // after "slave %d, address %d, "
    };
    // A bad main copy is repaired from the mirror, and a bad mirror is rewritten from main. With
    // both bad, the read returns 0x80, the code of a failed check.
    const Case cases[] = {
        {"both good", false, false, 0, "mirror ok\n"},
        {"main bad", true, false, 0, "read error, reading mirror\n"},
        {"mirror bad", false, true, 0, "mirror error, writing mirror\n"},
        {"both bad", true, true, 0x80, "read error, reading mirror\n"},
    };
    struct Place {
        u8 chip;
        u16 ptr;
        unsigned main;
    };
    const Place places[] = {{0xA0, 100, 100}, {0xAE, 0, 4096}};
    for (const Place& p : places) {
        for (const Case& c : cases) {
            // New devices and a cleared log for each case, so copies and log lines from earlier
            // cases cannot count.
            sim_i2c_create_devices();
            log.text.clear();
            Bytes data = Pattern(12, 0x30);
            ASSERT_EQ(I2C_Write_2x(p.chip, p.ptr, data.data(), 12), 0);
            if (c.bad_main)
                Corrupt(p.main + 3);
            if (c.bad_mirror)
                Corrupt(p.main + 1024 + 3);

            Bytes buf(12, 0);
            EXPECT_EQ(I2C_Read_2x(p.chip, p.ptr, buf.data(), 12), c.result) << c.what;
            std::string prefix = "I2C_Read_2x: slave " + std::to_string(p.chip) + ", address " +
                                 std::to_string(p.ptr) + ", ";
            // The chip is logged in decimal with its mirror offset, and the read and its repair
            // are logged under the slave and address.
            EXPECT_TRUE(log.contains("Chip=" + std::to_string(p.chip) + "  Mirror offset=1024\n"));
            EXPECT_TRUE(log.contains(prefix + c.line)) << c.what << ":\n" << log.text;
            // On failure the buffer is not compared, because no good copy was left to fill it.
            if (c.result != 0)
                continue;
            EXPECT_EQ(buf, data) << c.what;
            // Both copies are whole again.
            EXPECT_EQ(Memory(p.main, 14), Protected(data)) << c.what;
            EXPECT_EQ(Memory(p.main + 1024, 14), Protected(data)) << c.what;
            if (c.bad_main) {
                EXPECT_TRUE(log.contains(prefix + "mirror ok, writing main\n")) << log.text;
            }
        }
    }
}

TEST_F(Driver, ReadWithoutMirrorReportsTheCheck) {
    Bytes data = Pattern(6, 1);
    // 0xA0 at 2000 has no mirror, so a bad check returns 0x80 at once, and no repair line is
    // logged.
    ASSERT_EQ(I2C_Write_2x(0xA0, 2000, data.data(), 6), 0);
    Corrupt(2000);
    Bytes buf(6);
    EXPECT_EQ(I2C_Read_2x(0xA0, 2000, buf.data(), 6), 0x80);
    EXPECT_TRUE(log.contains("Chip=160  Mirror offset=0\n")) << log.text;
    EXPECT_FALSE(log.contains("I2C_Read_2x:")) << log.text;
}

TEST_F(Driver, CorruptedRecordsFailTheirCheck) {
    struct Case {
        u8 mode;
        unsigned corrupt; // index into data + check bytes
    };
    // For 8 data bytes, index 8 and 9 are the two check bytes of an 'A' record, and in mode 'I'
    // index 9 is the CRC low byte. Every damaged byte must fail the check.
    const Case cases[] = {{'A', 0}, {'A', 8}, {'A', 9}, {'I', 4}, {'I', 9}};
    for (const Case& c : cases) {
        Bytes data = Pattern(8, 7);
        ASSERT_EQ(I2C_Write(0xA0, 0x600, data.data(), 8, c.mode), 0);
        Corrupt(0x600 + c.corrupt);
        Bytes buf(8);
        EXPECT_EQ(I2C_Read(0xA0, 0x600, buf.data(), 8, c.mode), 0x80) << c.mode << c.corrupt;
        if (c.mode == 'A') {
            EXPECT_EQ(I2C_Read(0xA0, 0x600, nullptr, 8, 'C'), 0x80) << c.corrupt;
        }
    }
}

TEST_F(Driver, AddressingGivesUpAfterFortyMilliseconds) {
    BusSpy spy;
    sim_i2c_bus.attachSlave(&spy);
    u32 before = GetTimerTickCount();
    // Nothing answers 0xB0, so addressing is retried once per tick until 40 ms, 57.6 ticks, have
    // passed, and then returns 2.
    EXPECT_EQ(I2C_Write_Code(0xB0), 2);
    u32 elapsed = GetTimerTickCount() - before;
    EXPECT_GE(elapsed, 57u); // 40 ms of 1440 Hz ticks
    EXPECT_LE(elapsed, 59u);
    EXPECT_EQ(spy.groups.size(), elapsed); // one STOP and one host turn per attempt

    sim_i2c_bus.detachAll(); // nobody to grant the start
    // With no slave attached, the start itself fails and the code is 1.
    EXPECT_EQ(I2C_Write_Code(0xA0), 1);
}

TEST_F(Driver, PresenceChecks) {
    struct Case {
        u8 chip;
        u8 scan, test;
    };
    const Case cases[] = {
        {0xA0, 0, 0}, {0xA2, 0, 0}, {0xA4, 0, 0}, {0xAE, 2, 0}, {0xA6, 2, 0}, {0xB0, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I2C_Scan(c.chip), c.scan) << std::hex << (int)c.chip;
        EXPECT_EQ(I2C_Test(c.chip), c.test) << std::hex << (int)c.chip;
    }
    // Sending slave and pointer without data and then stopping leaves the EEPROM's address pointer
    // at 0x1234.
    EXPECT_EQ(I2C_WriteSlaveAndPointer(0xA0, 0x1234), 0);
    I2C_Stop();
    EXPECT_EQ(eep_int->addressPointer(), 0x1234);
}

TEST_F(Driver, ErrorCodesOfFailingTransfers) {
    struct Case {
        const char* what;
        FaultySlave::Fault fault; // slave at 0xB0; kNone with attach = false: nobody there
        bool attach;
        char op; // 'r' read 'R', 'w' write 'W'
        u8 result;
    };
    // The codes are 0x04 for a refused pointer, 0x20 for refused data, 0x01 for an undelivered
    // read byte and 0x02 for a chip that is not addressed.
    const Case cases[] = {
        {"read, healthy", FaultySlave::kNone, true, 'r', 0},
        {"write, healthy", FaultySlave::kNone, true, 'w', 0},
        {"read, pointer refused", FaultySlave::kPointer, true, 'r', 0x04},
        {"write, pointer refused", FaultySlave::kPointer, true, 'w', 0x04},
        {"write, data refused", FaultySlave::kData, true, 'w', 0x20},
        {"read, byte not delivered", FaultySlave::kRead, true, 'r', 0x01},
        {"read, no such chip", FaultySlave::kNone, false, 'r', 0x02},
        // Nothing answers the write-cycle poll either.
        {"write, no such chip", FaultySlave::kNone, false, 'w', 0xCC},
    };
    for (const Case& c : cases) {
        sim_i2c_create_devices();
        FaultySlave slave(c.fault);
        if (c.attach)
            sim_i2c_bus.attachSlave(&slave);
        Bytes buf(4, 0);
        u8 r = c.op == 'r' ? I2C_Read(0xB0, 0x10, buf.data(), 4, 'R')
                           : I2C_Write(0xB0, 0x10, buf.data(), 4, 'W');
        EXPECT_EQ(r, c.result) << c.what;
        // A healthy read fills every byte with the slave's 0x5C.
        if (c.op == 'r' && c.result == 0) {
            EXPECT_EQ(buf, Bytes(4, 0x5C));
        }
        sim_i2c_bus.detachAll();
    }
}

TEST_F(Driver, ProtectedWriteToAMissingChipReportsBothAttempts) {
    Bytes data = Pattern(4, 0);
    // Write 0xCC (no answer after the page), verification 0x02 (not addressed).
    EXPECT_EQ(I2C_Write_2x(0xB0, 0, data.data(), 4), 0xCE);
    EXPECT_EQ(I2C_Read_2x(0xB0, 0, data.data(), 4), 0x02);
}

} // namespace
