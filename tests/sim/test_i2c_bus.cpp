/*
 * Drives the simulated I2C bus through the TWI registers the way the firmware's driver does, and
 * checks the three attached slaves: two 32768-byte EEPROMs and a clock chip at 0xA2. The Bus
 * fixture pins the simulation to a virtual clock at a fixed local time, then reinitialises the
 * core, recreates the devices and clears the bus-started flag. When a test ends, it issues a stop
 * and goes back to wall time. Start, Send, Receive and Stop each write TWCR and read back TWSR,
 * and WriteClock and ReadClock build whole clock transfers from them. EepromFiles adds a per-test
 * temporary folder for the image file tests.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "Timestamp.h"
#include "ioavr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Turns a local ISO time into microseconds for the virtual clock. A parse failure is reported as a
// test failure, and the test still goes on with whatever t holds.
int64_t LocalMicros(const char* iso) {
    orn::Timestamp t;
    EXPECT_TRUE(orn::Timestamp::parseIso(iso, t)) << iso;
    return t.micros();
}

// Register-level bus operations, as the firmware's driver performs them.
unsigned char Start() {
    // The status read right after this write is the one the simulated bus set in answer to the
    // control write.
    TWCR = 0xA4;
    return TWSR.value;
}
unsigned char Send(unsigned char b) {
    TWDR = b;
    TWCR = 0x84;
    return TWSR.value;
}
unsigned char Receive(bool ack, unsigned char* status) {
    // With acknowledge, the master asks for more bytes; without it, it marks the last byte. TWDR
    // is read after the control write because the read callback supplies the byte from the bus.
    TWCR = ack ? 0xC4 : 0x84;
    unsigned char b = TWDR;
    *status = TWSR.value;
    return b;
}
void Stop() {
    TWCR = 0x94;
}

// Write transfer: the address 0xA2 for writing, then the register pointer, then the data bytes. An
// empty list only sets the pointer.
void WriteClock(unsigned char reg, const std::vector<unsigned char>& bytes) {
    Start();
    Send(0xA2);
    Send(reg);
    for (unsigned char b : bytes)
        Send(b);
    Stop();
}

// Random read: the pointer is set in write mode, then a repeated start and 0xA3 switch to reading.
// Every byte except the last is acknowledged.
std::vector<unsigned char> ReadClock(unsigned char reg, int n) {
    Start();
    Send(0xA2);
    Send(reg);
    Start();
    Send(0xA3);
    std::vector<unsigned char> out;
    unsigned char status;
    for (int i = 0; i < n; i++)
        out.push_back(Receive(i + 1 < n, &status));
    Stop();
    return out;
}

class Bus : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_virtual_clock(LocalMicros("2026-01-15T10:20:30"));
        sim_core.init();
        sim_i2c_create_devices();
        // Cleared so that each test starts with no start condition still open.
        sim_twi_bus_started = 0;
    }
    void TearDown() override {
        // A stop after each test leaves no slave in the middle of a transfer for the next test.
        Stop();
        sim_use_wall_clock();
    }
    // 1440 virtual ticks make one second in this helper, so 0.5 s is 720 ticks.
    void AdvanceSeconds(double s) { sim_virtual_clock()->advanceTicks(uint64_t(s * 1440)); }

    LogCapture log;
};

TEST_F(Bus, DevicesAreAttachedInStartUpOrder) {
    const auto& slaves = sim_i2c_bus.slaves();
    ASSERT_EQ(slaves.size(), 3u);
    EXPECT_EQ(slaves[0], eep_int.get());
    EXPECT_EQ(slaves[1], eep_int2.get());
    EXPECT_EQ(slaves[2], sim_rtc.get());
    EXPECT_EQ(eep_int->address, 0xA0);
    EXPECT_EQ(eep_int2->address, 0xA4);
    EXPECT_EQ(sim_rtc->address, 0xA2);
    EXPECT_EQ(eep_int->getSize(), 32768u);
    EXPECT_EQ(eep_int2->getSize(), 32768u);
}

// Each case is one sequence of register accesses with the status after each.
TEST_F(Bus, StatusCodesOfTransfers) {
    struct Step {
        char op; // S start, W write TWDR, A/N read with/without acknowledge, P stop
        unsigned char arg;
        unsigned char status;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* log; // expected log text, or null
    };
    // The statuses follow the AVR TWI codes: 0x08 for a start, 0x18 for the address acknowledged
    // for writing, 0x28 for data acknowledged, 0x40 for the address acknowledged for reading, 0x50
    // for a byte read with acknowledge and 0x58 without it. An unknown slave or a transfer in the
    // wrong direction gives 0x00.
    const Case cases[] = {
        {"random read of the EEPROM",
         {{'S', 0, 0x08},
          {'W', 0xA0, 0x18},
          {'W', 0x00, 0x28},
          {'W', 0x10, 0x28},
          {'S', 0, 0x08}, // a repeated start also reports 0x08
          {'W', 0xA1, 0x40},
          {'A', 0, 0x50},
          {'N', 0, 0x58}},
         nullptr},
        {"current-address read right after a start",
         {{'S', 0, 0x08}, {'W', 0xA1, 0x40}, {'N', 0, 0x00}},
         nullptr},
        {"unknown slave", {{'S', 0, 0x08}, {'W', 0xA6, 0x00}, {'W', 0x00, 0x00}}, nullptr},
        {"EEPROM read while addressed for writing",
         {{'S', 0, 0x08}, {'W', 0xA0, 0x18}, {'W', 0, 0x28}, {'W', 0, 0x28}, {'A', 0, 0x00}},
         "SimEEPROM::readData: EEPROM is in write mode!\n"},
        {"EEPROM write while addressed for reading",
         {{'S', 0, 0x08},
          {'W', 0xA0, 0x18},
          {'W', 0, 0x28},
          {'W', 0, 0x28},
          {'S', 0, 0x08},
          {'W', 0xA1, 0x40},
          {'W', 0x55, 0x00}},
         "SimEEPROM::writeData: EEPROM is in read mode!\n"},
        {"clock read without a register pointer",
         {{'S', 0, 0x08}, {'W', 0xA3, 0x40}, {'N', 0, 0x00}},
         nullptr},
        {"clock write while addressed for reading",
         {{'S', 0, 0x08},
          {'W', 0xA2, 0x18},
          {'W', 0x02, 0x28},
          {'S', 0, 0x08},
          {'W', 0xA3, 0x40},
          {'W', 0x00, 0x00}},
         "SimRTC::writeData: RTC is in read mode!\n"},
        {"data after a stop",
         {{'S', 0, 0x08}, {'W', 0xA0, 0x18}, {'P', 0, 0x18}, {'W', 0, 0x00}},
         nullptr},
    };
    for (const Case& c : cases) {
        // Cleared so the log check sees only this case's output.
        log.text.clear();
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& s = c.steps[i];
            unsigned char status = 0;
            switch (s.op) {
            case 'S':
                status = Start();
                // A start must leave TWINT set and TWSTA cleared (mask 0xA0), so the driver sees
                // the start as handled.
                EXPECT_EQ(TWCR.value & 0xA0, 0x80) << c.name; // TWINT set, TWSTA gone
                EXPECT_EQ(sim_twi_bus_started, 1) << c.name;
                break;
            case 'W':
                status = Send(s.arg);
                break;
            case 'A':
            case 'N':
                Receive(s.op == 'A', &status);
                break;
            case 'P':
                Stop();
                // Stop leaves TWSR alone, so the last status, 0x18 in the stop case, is still read
                // back.
                status = TWSR.value;
                break;
            }
            EXPECT_EQ(status, s.status) << c.name << ", step " << i;
        }
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.name << ": " << log.text;
        }
        // Closes any transfer a case left open before the next case begins.
        Stop();
    }
}

TEST_F(Bus, StopClearsTheRequestAndIdlesEverySlave) {
    Start();
    Send(0xA0);
    Send(0x00);
    Stop();
    // Bit 0x10 is the stop request; the bus clears it once it has handled the stop.
    EXPECT_EQ(TWCR.value & 0x10, 0);
    for (SimI2CSlave* s : sim_i2c_bus.slaves())
        EXPECT_EQ(s->state, SIM_I2C_IDLE);
}

// Power gone in the middle of a clock write: no stop condition, so the
// chip keeps its time; the EEPROMs keep their contents.
TEST_F(Bus, ResetAbandonsOpenTransfersWithoutAStop) {
    ASSERT_EQ(eep_int->setByte(5, 0x42), 0);
    double offset = sim_rtc->offset();
    Start();
    Send(0xA2);
    Send(0x02);
    Send(0x00);
    EXPECT_EQ(sim_rtc->state, SIM_I2C_DATA);
    // Reset must drop the open transfer without treating it as a stop. Otherwise the half-written
    // time would be applied and the offset would change.
    sim_i2c_bus_reset();
    EXPECT_EQ(sim_twi_bus_started, 0);
    for (SimI2CSlave* s : sim_i2c_bus.slaves())
        EXPECT_EQ(s->state, SIM_I2C_IDLE);
    // This later stop finds nothing open, so the offset stays as it was.
    Stop();
    EXPECT_EQ(sim_rtc->offset(), offset);
    unsigned char b = 0;
    ASSERT_EQ(eep_int->getByte(5, &b), 0);
    EXPECT_EQ(b, 0x42);
}

TEST_F(Bus, WithoutSlavesEveryStepFails) {
    sim_i2c_bus.detachAll();
    EXPECT_EQ(Start(), 0x00);
    EXPECT_EQ(Send(0xA0), 0x00);
    // TWDR is preset so the test can tell whether the receive overwrote it.
    TWDR = 0x5A;
    unsigned char status = 0xFF;
    EXPECT_EQ(Receive(true, &status), 0); // the bus byte, nobody drove it
    EXPECT_EQ(status, 0x00);
    // previous still holds 0x5A, which shows the read replaced it with the 0 from the undriven
    // bus.
    EXPECT_EQ(TWDR.previous, 0x5A);
}

TEST_F(Bus, TwoSlavesAnsweringOneAddressIsAnError) {
    SimEEPROM twin(0xA0, 256);
    sim_i2c_bus.attachSlave(&twin);
    Start();
    // Two slaves at 0xA0 make the address phase fail with status 0x00.
    EXPECT_EQ(Send(0xA0), 0x00);
    Stop();
    // Detached so the twin, which lives on the stack, is not left on the bus once it goes out of
    // scope.
    sim_i2c_bus.detachAll();
}

TEST_F(Bus, EepromWordAddressIsMaskedToTheMemory) {
    struct Case {
        unsigned char hi, lo;
        unsigned short pointer;
    };
    const Case cases[] = {
        {0x12, 0x34, 0x1234}, {0xFF, 0xFF, 0x7FFF}, {0x80, 0x00, 0x0000}, {0x00, 0xFF, 0x00FF}};
    for (const Case& c : cases) {
        Start();
        Send(0xA0);
        Send(c.hi);
        Send(c.lo);
        EXPECT_EQ(eep_int->addressPointer(), c.pointer) << std::hex << c.hi << c.lo;
        Stop();
    }
}

TEST_F(Bus, EepromPointerWrapsWithALogLine) {
    Start();
    Send(0xA0);
    Send(0xFF);
    Send(0xFF);
    // The write at 0x7FFF leaves the pointer at 0x8000 with no message. The next write logs 32768
    // as out of bounds, lands at address 0 and moves the pointer on to 1.
    EXPECT_EQ(Send(0x11), 0x28);
    EXPECT_EQ(eep_int->addressPointer(), 0x8000);
    EXPECT_FALSE(log.contains("out of bounds"));
    EXPECT_EQ(Send(0x22), 0x28);
    EXPECT_EQ(log.text, "SimEEPROM::writeData: Address 32768 out of bounds!\n");
    EXPECT_EQ(eep_int->addressPointer(), 1);
    Stop();
    EXPECT_EQ(eep_int->data()[0x7FFF], 0x11);
    EXPECT_EQ(eep_int->data()[0], 0x22);

    log.text.clear();
    Start();
    Send(0xA0);
    Send(0x7F);
    Send(0xFF);
    Start();
    Send(0xA1);
    unsigned char status;
    // Reading works the same way: the byte at 0x7FFF comes back, then the pointer at 32768 is
    // logged and wraps, so 0x22 is read from address 0.
    EXPECT_EQ(Receive(true, &status), 0x11);
    EXPECT_EQ(Receive(false, &status), 0x22);
    EXPECT_EQ(status, 0x58);
    EXPECT_EQ(log.text, "SimEEPROM::readData: Address 32768 out of bounds!\n");
    Stop();
}

TEST_F(Bus, DirectAccessIsBoundedByTheSize) {
    unsigned char v = 0;
    EXPECT_EQ(eep_int->setByte(32767, 0xAB), 0);
    EXPECT_EQ(eep_int->getByte(32767, &v), 0);
    EXPECT_EQ(v, 0xAB);
    // 32768 is one past the last byte, so both calls give -1 and v keeps its earlier value.
    EXPECT_EQ(eep_int->setByte(32768, 1), -1);
    EXPECT_EQ(eep_int->getByte(32768, &v), -1);
    EXPECT_EQ(v, 0xAB);
}

class EepromFiles : public Bus {
protected:
    void SetUp() override {
        Bus::SetUp();
        // The folder is named from the process id and the test name, so runs in parallel never
        // share files.
        dir = fs::temp_directory_path() /
              ("k730_i2c_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        Bus::TearDown();
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    void WriteFile(const char* name, const std::vector<unsigned char>& bytes) const {
        std::ofstream f(Path(name), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    fs::path dir;
};

TEST_F(EepromFiles, SaveWritesTheWholeImageAndReplacesTheTarget) {
    // An older, shorter file shows that save replaces the file as a whole rather than writing over
    // its front.
    WriteFile("image.bin", {1, 2, 3}); // an older, shorter image
    for (unsigned i = 0; i < 32768; i++)
        eep_int->setByte(i, (unsigned char)(i * 7));
    ASSERT_EQ(eep_int->saveToFile(Path("image.bin").c_str()), 0);
    EXPECT_EQ(fs::file_size(Path("image.bin")), 32768u);
    // Save writes to image.bin.tmp and renames it onto the target, and no temporary file may
    // remain.
    EXPECT_FALSE(fs::exists(Path("image.bin.tmp")));

    SimEEPROM copy(0xA0, 32768);
    ASSERT_EQ(copy.loadFromFile(Path("image.bin").c_str(), 0, 0), 0);
    EXPECT_EQ(std::memcmp(copy.data(), eep_int->data(), 32768), 0);
}

TEST_F(EepromFiles, SaveFailuresLeaveNothingBehind) {
    EXPECT_EQ(eep_int->saveToFile(Path("missing/image.bin").c_str()), -1);
    // The target is a folder: the temporary image cannot be renamed over it.
    fs::create_directories(dir / "taken");
    // The rename onto a folder fails, so the call returns -1, the folder stays and the temporary
    // file is gone.
    EXPECT_EQ(eep_int->saveToFile(Path("taken").c_str()), -1);
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    EXPECT_FALSE(fs::exists(Path("taken.tmp")));
}

TEST_F(EepromFiles, LoadCodesAndBounds) {
    std::vector<unsigned char> file(100);
    for (size_t i = 0; i < file.size(); i++)
        file[i] = (unsigned char)(0x80 + i);
    WriteFile("short.bin", file);
    struct Case {
        const char* name;
        unsigned offset, length;
        int result;
        unsigned first, count; // memory range that takes the file's first bytes
    };
    // -2 means the offset lies beyond the memory, and this is checked before the file is opened.
    // -1 means the file cannot be opened, and -3 means the file is shorter than the length asked
    // for. Offset 32760 with length 100 copies only the 8 bytes that fit. Offset 200 with length
    // 101 asks for one byte more than the 100-byte file holds.
    const Case cases[] = {
        {"short.bin", 0, 100, 0, 0, 100},       {"short.bin", 4096, 10, 0, 4096, 10},
        {"short.bin", 32760, 100, 0, 32760, 8}, // cut at the end of the memory
        {"short.bin", 32768, 1, -2, 0, 0},      // the offset is checked first
        {"none.bin", 32768, 1, -2, 0, 0},       {"none.bin", 0, 0, -1, 0, 0},
        {"short.bin", 0, 0, -3, 0, 0},     // length 0 asks for the whole memory
        {"short.bin", 200, 101, -3, 0, 0}, // one byte too few
    };
    for (const Case& c : cases) {
        SimEEPROM eep(0xA0, 32768);
        // A snapshot taken so that every failing case can be shown to leave the memory untouched.
        std::vector<unsigned char> before(eep.data(), eep.data() + 32768);
        EXPECT_EQ(eep.loadFromFile(Path(c.name).c_str(), c.offset, c.length), c.result)
            << c.name << " at " << c.offset;
        std::vector<unsigned char> expected = before;
        // count is 0 for the failing cases, so expected stays equal to before.
        std::copy(file.begin(), file.begin() + c.count, expected.begin() + c.first);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), eep.data()))
            << c.name << " at " << c.offset;
    }
}

TEST_F(Bus, LoadFromMemoryCodesAndBounds) {
    const unsigned char src[4] = {1, 2, 3, 4};
    // Offset 32768 is out of range. Offset 32766 with 4 bytes copies only two, without wrapping,
    // so address 0 keeps its 0xFF.
    EXPECT_EQ(eep_int->loadFromMemory(src, 32768, 4), -2);
    EXPECT_EQ(eep_int->loadFromMemory(src, 32766, 4), 0);
    EXPECT_EQ(eep_int->data()[32766], 1);
    EXPECT_EQ(eep_int->data()[32767], 2);
    EXPECT_EQ(eep_int->data()[0], 0xFF); // nothing wrapped around
}

// ---- clock -----------------------------------------------------------------

TEST_F(Bus, ClockRegistersFollowTheSimulationClock) {
    struct Case {
        const char* now;
        std::vector<unsigned char> regs; // 2 to 8, weekday (6) as stored
    };
    // The registers hold BCD. Month carries bit 7 for 1999 (0x92 is 0x80 plus 12) but not for 2000
    // or 2026, and the year has two digits. The weekday reads 0 because nothing has stored one.
    const Case cases[] = {
        {"2026-01-15T10:20:30", {0x30, 0x20, 0x10, 0x15, 0x00, 0x01, 0x26}},
        {"1999-12-31T23:59:59", {0x59, 0x59, 0x23, 0x31, 0x00, 0x92, 0x99}}, // century flag
        {"2000-02-29T00:00:00", {0x00, 0x00, 0x00, 0x29, 0x00, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        sim_use_virtual_clock(LocalMicros(c.now));
        EXPECT_EQ(ReadClock(2, 7), c.regs) << c.now;
    }
    sim_use_virtual_clock(LocalMicros("2026-01-15T10:20:30"));
    // 3661.5 s is 1 h 1 min 1.5 s, so 10:20:30 becomes 11:21:31.5, and the half second does not
    // show.
    AdvanceSeconds(3661.5);
    EXPECT_EQ(ReadClock(2, 3), (std::vector<unsigned char>{0x31, 0x21, 0x11}));
}

TEST_F(Bus, ClockWriteIsReadBackAndKeepsRunning) {
    struct Case {
        std::vector<unsigned char> regs; // 2 to 8
    };
    const Case cases[] = {
        {{0x56, 0x34, 0x12, 0x04, 0x05, 0x07, 0x31}},
        {{0x59, 0x59, 0x23, 0x31, 0x06, 0x92, 0x99}},
        {{0x00, 0x00, 0x00, 0x29, 0x02, 0x02, 0x28}},
        {{0x00, 0x00, 0x12, 0x01, 0x05, 0x01, 0x99}}, // 2099, past a 32-bit time
    };
    for (const Case& c : cases) {
        log.text.clear();
        WriteClock(2, c.regs);
        EXPECT_EQ(ReadClock(2, 7), c.regs);
        // Each valid write logs the time written, the simulation time and the difference between
        // them.
        EXPECT_TRUE(log.contains("t   : ")) << log.text;
        EXPECT_TRUE(log.contains("time: ")) << log.text;
        EXPECT_TRUE(log.contains("diff: ")) << log.text;
        EXPECT_EQ(sim_rtc->invalidFlag(), 0);
    }
    // The clock runs on from the time set, with the simulation clock.
    WriteClock(2, {0x50, 0x59, 0x23, 0x31, 0x03, 0x12, 0x30});
    AdvanceSeconds(15);
    EXPECT_EQ(ReadClock(2, 7),
              (std::vector<unsigned char>{0x05, 0x00, 0x00, 0x01, 0x03, 0x01, 0x31}));
}

TEST_F(Bus, ClockOffsetIsTheDifferenceToTheSimulationClock) {
    // 11:20:30 against the fixture's 10:20:30 gives an offset of 3600 s.
    WriteClock(2, {0x30, 0x20, 0x11, 0x15, 0x04, 0x01, 0x26}); // one hour ahead
    EXPECT_DOUBLE_EQ(sim_rtc->offset(), 3600.0);
    EXPECT_TRUE(log.contains("diff: 3600\n")) << log.text;
}

TEST_F(Bus, PointerOnlyWriteKeepsTheOffsetButItsFraction) {
    WriteClock(2, {0x30, 0x20, 0x11, 0x15, 0x04, 0x01, 0x26});
    double before = sim_rtc->offset();
    AdvanceSeconds(0.5);
    WriteClock(2, {}); // sets the register pointer only
    // The pointer-only write drops the half second from the offset: 3600 becomes 3599.5, so
    // 10:20:30.5 plus 3599.5 reads exactly 11:20:30.
    EXPECT_DOUBLE_EQ(sim_rtc->offset(), before - 0.5);
    EXPECT_EQ(ReadClock(2, 3), (std::vector<unsigned char>{0x30, 0x20, 0x11}));
}

TEST_F(Bus, InvalidTimeIsFlaggedAndKeepsTheOffset) {
    struct Case {
        const char* what;
        std::vector<unsigned char> regs; // 2 to 8
    };
    const Case cases[] = {
        {"second 60", {0x60, 0x00, 0x12, 0x01, 0x00, 0x01, 0x26}},
        {"not BCD", {0x00, 0x5A, 0x12, 0x01, 0x00, 0x01, 0x26}},
        {"hour 24", {0x00, 0x00, 0x24, 0x01, 0x00, 0x01, 0x26}},
        {"day 0", {0x00, 0x00, 0x12, 0x00, 0x00, 0x01, 0x26}},
        {"30 February", {0x00, 0x00, 0x12, 0x30, 0x00, 0x02, 0x28}},
        {"29 February 2027", {0x00, 0x00, 0x12, 0x29, 0x00, 0x02, 0x27}},
        {"month 0", {0x00, 0x00, 0x12, 0x01, 0x00, 0x00, 0x26}},
        {"month 13", {0x00, 0x00, 0x12, 0x01, 0x00, 0x13, 0x26}},
    };
    for (const Case& c : cases) {
        // A valid time is written first, so each case starts with the flag clear and an offset of
        // 3600.
        WriteClock(2, {0x30, 0x20, 0x11, 0x15, 0x04, 0x01, 0x26});
        ASSERT_EQ(sim_rtc->invalidFlag(), 0);
        log.text.clear();
        WriteClock(2, c.regs);
        // An invalid write sets flag 0x80, keeps the earlier offset and logs no difference. The
        // seconds register then reads 0x80 plus 0x30, which is 0xB0.
        EXPECT_EQ(sim_rtc->invalidFlag(), 0x80) << c.what;
        EXPECT_DOUBLE_EQ(sim_rtc->offset(), 3600.0) << c.what;
        EXPECT_FALSE(log.contains("diff:")) << c.what;
        // The seconds register shows the flag on top of the running time.
        EXPECT_EQ(ReadClock(2, 1), std::vector<unsigned char>{0xB0}) << c.what;
    }
}

TEST_F(Bus, ClockRegisterPointerWrapsAtSixteen) {
    // Writing at register 15 and then one more byte wraps the pointer round to register 0.
    WriteClock(0x0F, {0xAA, 0xBB});
    EXPECT_EQ(sim_rtc->reg(15), 0xAA);
    EXPECT_EQ(sim_rtc->reg(0), 0xBB);
    EXPECT_EQ(ReadClock(0x1F, 2), (std::vector<unsigned char>{0xAA, 0xBB})); // high nibble ignored
}

} // namespace
