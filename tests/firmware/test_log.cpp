/*
 * Tests the data logger against the simulated core, I2C bus and internal EEPROM. The fixture
 * starts the simulator on a virtual clock at a fixed time, stores position and name text, and
 * configures one-second average logging of channel 0 from sensor 0, which is marked measuring and
 * shown. Time advances through Second(), which counts the interval counter down and then runs one
 * Logger_Task pass, like a one-second tick followed by a main-loop pass. Results are checked in
 * RecIn and DataRecBlk in RAM, in the raw EEPROM slots (whose check bytes Stored verifies), in the
 * stored pointer pair, and in the frame LoggerRead builds in TxD.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimI2C.h"
#include "adc.h"
#include "alm.h"
#include "com.h"
#include "crc.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "log.h"
#include "msr.h"
#include "sensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using Ids = std::vector<u8>;

// Fixed clock value; the full-block test expects it back as the block's start_time.
const u32 kNow = 1400000000UL;
const u8 kCO = 'C';

class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock makes the time seen by the logger the value SetSeconds gives; TearDown
        // switches back to the wall clock.
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        sim_i2c_create_devices();
        sim_core.init();
        SetSeconds(kNow);
        // Two TEXT_SIZE fields, position then name, each padded with spaces to 16 characters; the
        // full-block test reads them back from the stored header.
        std::memcpy(i2c_txt, "Shaft 3         Miller          ", 2 * TEXT_SIZE);
        // Default set-up: interval 1, average mode, a list holding id 0 followed by the end marker
        // 255.
        Configure(1, LOG_MODE_AVERAGE, {0, 255});
        Sensor(0, kCO, 1, 0);
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    static void Configure(u16 interval, u8 mode, const Ids& ids) {
        IntSet16(INT_LOGGER_INTERVAL, interval);
        i2c_int[INT_LOGGER_MODE] = mode;
        // The whole list is filled with end markers first, so ids left by an earlier, longer list
        // do not survive a shorter one.
        std::memset(&i2c_int[INT_LOGGER_CHANNELS], LOG_END_OF_LIST, LOG_LIST_SIZE);
        std::memcpy(&i2c_int[INT_LOGGER_CHANNELS], ids.data(), ids.size());
    }
    // A measuring sensor shown on the monitor.
    static void Sensor(u8 s, u8 ga, u8 ge, s8 pot) {
        // Flags are ORed in, so earlier bits stay; tests that take a sensor out clear the fields
        // directly.
        sensors[s].flags |= SEN_FLAG_MEASURING;
        sensors[s].mon_flags |= SEN_MON_SHOWN;
        sensors[s].sgas.ga = ga;
        sensors[s].sgas.ge = ge;
        sensors[s].sgas.pot = pot;
    }
    // One second of the time base, then a main loop pass.
    static void Second() {
        // The counter stops at zero instead of wrapping.
        if (logger_interval_ctr)
            logger_interval_ctr--;
        Logger_Task();
    }
    static void Seconds(int n) {
        for (int i = 0; i < n; i++)
            Second();
    }
    // Entries of one second each with the reading v0, v0 + 1, ...
    static void Entries(int n, s16 v0) {
        for (int i = 0; i < n; i++) {
            // Entry i records v0 + i, so Entries(LOG_ENTRIES, 1) gives entry e the value e + 1.
            gas.readout[0] = (s16)(v0 + i);
            Second();
        }
    }
    // A stored block whose check bytes match its data, else empty.
    static Bytes Stored(u8 b) {
        // Slot b begins at b * LOG_SLOT_SIZE with two check bytes followed by the block data.
        const u8* p = eep_int2->data() + b * LOG_SLOT_SIZE;
        Bytes data(p + 2, p + LOG_SLOT_SIZE);
        u8 chk[2];
        CheckInit(chk);
        CheckField(data.data(), chk, LOG_BLOCK_SIZE);
        // A slot that was never written or was altered fails here; tests use empty() to detect
        // that.
        if (chk[0] != p[0] || chk[1] != p[1])
            return {};
        return data;
    }
    static log_block_t AsBlock(const u8* p) {
        log_block_t blk;
        // Copied rather than cast, since a byte buffer such as TxD + 2 need not be aligned for the
        // struct.
        std::memcpy(&blk, p, sizeof(blk));
        return blk;
    }
    // The status of sensor 0 as the monitor's alarm check makes it.
    static void MonitorCheck() {
        // These two calls set gas.status[0], which Logger_Task collects into status and valid
        // bits.
        GAS_ALM_Check(0, 0);
        CheckMBTempPower(0);
    }
    static Bytes StoredPointers() {
        // A nonzero result from I2C_Read_2x yields an empty vector instead of the 0xEE preset
        // bytes.
        u8 p[2] = {0xEE, 0xEE};
        if (I2C_Read_2x(I2C_EEP_INT, LOG_POINTER_ADDR, p, 2))
            return {};
        return {p[0], p[1]};
    }

    LogCapture log;
};

TEST_F(Logger, BlockLayoutIsTheStoredOne) {
    // The RAM struct must match the stored block byte for byte, each channel takes 40 bytes, and
    // all LOG_BLOCKS slots must fit in the second internal EEPROM.
    EXPECT_EQ(sizeof(log_block_t), (size_t)LOG_BLOCK_SIZE);
    EXPECT_EQ(sizeof(log_channel_t), 40u);
    EXPECT_LE(LOG_BLOCKS * LOG_SLOT_SIZE, (int)eep_int2->getSize());
}

// ---- channel set-up -------------------------------------------------------------

TEST_F(Logger, ChannelsAreAcceptedOnlyWithAValidTarget) {
    struct Header {
        u8 ga, ge;
        s8 pot;
    };
    struct Case {
        const char* what;
        bool all_shown; // else sensor 2 is not monitored and sensor 4 is down
        u8 mode;
        Ids list;
        Ids accepted;
        std::vector<Header> headers;
    } cases[] = {
        {"five gas channels, 5 refused", true, 0, {0, 1, 2, 3, 4, 5, 255}, {0, 1, 2, 3, 4}, {}},
        {"not monitored, not measuring", false, 0, {0, 2, 4, 255}, {0}, {}},
        {"end of list", true, 0, {1, 255, 2}, {1}, {}},
        {"at most six", true, 0, {68, 69, 74, 0, 1, 3, 4, 84}, {68, 69, 74, 0, 1, 3}, {}},
        {"device values",
         true,
         0,
         {68, 69, 74, 79, 84, 94},
         {68, 69, 74, 79, 84, 94},
         {{250, 10, -1}, {248, 16, 0}, {246, 12, -3}, {248, 12, -3}, {243, 16, 0}, {236, 16, 0}}},
        {"signal fields",
         true,
         0,
         {11, 21, 31, 41, 51},
         {11, 21, 31, 41, 51},
         {{'H', 16, 0}, {'H', 255, 0}, {'H', 254, 0}, {'H', 253, 0}, {'H', 252, 0}}},
        {"temperature of sensor 4 while it measures",
         true,
         0,
         {64, 71},
         {64, 71},
         {{251, 10, -1}, {'H', 16, 0}}},
        {"sensor 4 down", false, 0, {64}, {}, {}},
        {"no sensor above 4, unlisted ids", true, 0, {5, 15, 59, 65, 75, 105, 209, 250}, {}, {}},
        {"TWA of a toxic gas only", true, 0, {200, 104}, {200}, {{'7', 21, 1}}},
        {"peak mode takes gas channels only", true, LOG_MODE_PEAK, {68, 0, 11, 1}, {0, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Gas code '7' with ge 3 and pot 1; the TWA case expects exactly these back, with ge 21,
        // in the header of id 200.
        Sensor(0, '7', 3, 1); // toxic by its gas code
        Sensor(1, 'H', 1, 0);
        for (u8 s = 2; s < NSENSORS; s++)
            Sensor(s, kCO, 1, 0);
        // Sensor 2 loses its monitor flag and sensor 4 its measuring flag, so ids 2 and 4 are
        // refused in those cases.
        if (!c.all_shown) {
            sensors[2].mon_flags = 0;
            sensors[4].flags = 0;
        }
        Configure(60, c.mode, c.list);
        LoggerInit('X');
        // Accepted ids are kept in list order; with eight listed ids only the first six remain.
        ASSERT_EQ(RecIn.channels, c.accepted.size());
        for (size_t i = 0; i < c.accepted.size(); i++)
            EXPECT_EQ(RecIn.id[i], c.accepted[i]) << i;
        for (size_t i = 0; i < c.headers.size(); i++) {
            EXPECT_EQ(RecIn.ga[i], c.headers[i].ga) << i;
            EXPECT_EQ(RecIn.ge[i], c.headers[i].ge) << i;
            EXPECT_EQ(RecIn.pot[i], c.headers[i].pot) << i;
        }
    }
}

// ---- values ---------------------------------------------------------------------

TEST_F(Logger, EachValueModeMakesItsEntry) {
    struct Case {
        const char* what;
        u8 mode;
        u8 ga;
        std::vector<s16> per_second;
        s16 between; // reading seen by a pass between the last two seconds
        s16 expected;
    } cases[] = {
        {"average", LOG_MODE_AVERAGE, kCO, {10, 20, 30, 41}, 500, 25},
        {"last sample", LOG_MODE_LAST, kCO, {10, 20, 30, 41}, 500, 41},
        {"peak is the maximum", LOG_MODE_PEAK, kCO, {10, 20, 30, 41}, 35, 41},
        {"peak between seconds", LOG_MODE_PEAK, kCO, {10, 20, 30, 41}, 500, 500},
        {"oxygen peak is the minimum", LOG_MODE_PEAK, GA_O2, {209, 180, 195, 200}, 190, 180},
        {"oxygen dip between seconds", LOG_MODE_PEAK, GA_O2, {209, 180, 195, 200}, 150, 150},
        {"negative average", LOG_MODE_AVERAGE, kCO, {-10, -20, -30, -40}, 0, -25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sensor(0, c.ga, 1, 0);
        Configure(4, c.mode, {0, 255});
        LoggerInit('C');
        for (size_t i = 0; i < c.per_second.size(); i++) {
            // Before the last second one extra pass runs without a tick; only peak mode takes that
            // reading, so 500 becomes the peak while average and last sample ignore it.
            if (i + 1 == c.per_second.size()) {
                gas.readout[0] = c.between;
                Logger_Task();
            }
            gas.readout[0] = c.per_second[i];
            Second();
        }
        ASSERT_EQ(DataRecBlk.entries, 1);
        // Average: (10 + 20 + 30 + 41) / 4 = 101 / 4 gives 25, and -100 / 4 gives -25; for oxygen
        // the peak is the lowest value, so the dip of 150 wins.
        EXPECT_EQ(DataRecBlk.ch[0].value[0], c.expected);
    }
}

TEST_F(Logger, SamplesOncePerSecondAndKeepsStatusPerEntry) {
    Configure(2, LOG_MODE_AVERAGE, {0, 255});
    LoggerInit('C');
    gas.readout[0] = 100;
    // Without a tick the passes take no sample, so 100 counts only once.
    for (int i = 0; i < 5; i++) // passes within one second add nothing
        Logger_Task();
    gas.status[0] = 0x1000; // warm-up
    Second();
    gas.status[0] = 0x1001; // and an alarm bit during the first entry
    gas.readout[0] = 200;
    Second();
    gas.status[0] = 0x1000;
    Seconds(2);
    gas.status[0] = 0; // warmed up: the third entry counts
    Seconds(2);
    ASSERT_EQ(DataRecBlk.entries, 3);
    // Entry 0 averages 100 and 200 to 150; each bit of status_bits and valid_bits stands for one
    // entry, so 0x0001 marks the alarm bit in entry 0 and 0x0004 marks entry 2, the first seen
    // with status 0.
    EXPECT_EQ(DataRecBlk.ch[0].value[0], 150);
    EXPECT_EQ(DataRecBlk.ch[0].value[1], 200);
    EXPECT_EQ(DataRecBlk.ch[0].status_bits, 0x0001);
    EXPECT_EQ(DataRecBlk.ch[0].valid_bits, 0x0004);
}

// The monitor's alarm check makes the status the logger collects: entries
// while the sensor warms up are marked as not valid, the later ones as valid;
// a device value has no status and is always valid.
TEST_F(Logger, ValidBitsFollowTheAlarmCheck) {
    // Sensor 0's values for the alarm check; readout 5 stays below all three, and 150 lies between
    // a0 and a1.
    i2c_gas[0].a0 = 100;
    i2c_gas[0].a1 = 200;
    i2c_gas[0].a2 = 300;
    Configure(1, LOG_MODE_AVERAGE, {0, 68, 255});
    LoggerInit('C');
    ASSERT_EQ(RecIn.channels, 2);
    // A sound signal and temperature: no fault bits.
    gas.digits[0] = 1000;
    v_channels[14].sum = 4000;
    GetMkStruct(0)->tmin = -20;
    GetMkStruct(0)->tmax = 55;
    tmp.t[0] = 200;
    gas.readout[0] = 5;
    // Two warm-up seconds and then two running ones, so only entries 2 and 3 are valid (0x000C)
    // for the gas while the device value (id 68) is valid in all four (0x000F).
    for (u8 state : {SENSOR_WARMUP, SENSOR_WARMUP, SENSOR_RUN, SENSOR_RUN}) {
        sensors[0].state = state;
        MonitorCheck();
        Second();
    }
    ASSERT_EQ(DataRecBlk.entries, 4);
    EXPECT_EQ(DataRecBlk.ch[0].valid_bits, 0x000C);
    EXPECT_EQ(DataRecBlk.ch[0].status_bits, 0) << "status 0x" << std::hex << gas.status[0];
    EXPECT_EQ(DataRecBlk.ch[1].valid_bits, 0x000F);

    gas.readout[0] = 150; // level 1 reached in the fifth entry
    MonitorCheck();
    Second();
    // Bit 4 is the fifth entry, now both valid and carrying the level bit.
    EXPECT_EQ(DataRecBlk.ch[0].status_bits, 0x0010);
    EXPECT_EQ(DataRecBlk.ch[0].valid_bits, 0x001C);
}

// ---- blocks ---------------------------------------------------------------------

TEST_F(Logger, FullBlockIsStoredWithHeaderAndCheckAndTheNextBegins) {
    // Sensor 1's gas code, ge and pot must reappear unchanged in channel 1's header.
    Sensor(1, GA_O2, 2, -1);
    // A nonzero blip setting makes LOG_MODE_BLIP appear in the block's mode.
    i2c_int[INT_BLIP] = 30;
    Configure(1, LOG_MODE_STOP_FULL, {0, 1, 68, 255});
    // The event is expected as bit 6 (0x40) in channel 1's events and nowhere else.
    SetSrvEvent(1, 6);
    // Gives LOG_EVENT_NEW_START in the first block's mode; block 1's mode lacks it.
    SetModeEvents('N');
    LoggerInit('C');
    gas.readout[1] = 209;
    Entries(LOG_ENTRIES, 1);
    EXPECT_TRUE(log.contains("Logger: Writing block #0 to EEPROM\n"));

    const Bytes data = Stored(0);
    ASSERT_EQ(data.size(), (size_t)LOG_BLOCK_SIZE) << "check bytes do not match";
    const log_block_t blk = AsBlock(data.data());
    EXPECT_EQ(std::string(blk.position, 16), "Shaft 3         ");
    EXPECT_EQ(std::string(blk.name, 16), "Miller          ");
    EXPECT_EQ(blk.mode, LOG_EVENT_NEW_START | LOG_MODE_BLIP | LOG_MODE_STOP_FULL);
    EXPECT_EQ(blk.start_time, kNow);
    EXPECT_EQ(blk.interval, 1);
    EXPECT_EQ(blk.entries, LOG_ENTRIES);
    ASSERT_EQ(blk.channels, 3);
    EXPECT_EQ(blk.ch[1].ga, GA_O2);
    EXPECT_EQ(blk.ch[1].ge, 2);
    EXPECT_EQ(blk.ch[1].pot, -1);
    EXPECT_EQ(blk.ch[1].events, 0x40);
    EXPECT_EQ(blk.ch[0].events, 0);
    EXPECT_EQ(blk.ch[2].ga, 250);
    for (int e = 0; e < LOG_ENTRIES; e++) {
        EXPECT_EQ(blk.ch[0].value[e], e + 1) << e;
        EXPECT_EQ(blk.ch[1].value[e], 209) << e;
    }

    // The next entry opens block 1 while block 0 stays the oldest one (start 0).
    Entries(1, 99);
    EXPECT_EQ(RecIn.current, 1);
    EXPECT_EQ(RecIn.start, 0);
    EXPECT_EQ(DataRecBlk.entries, 1);
    EXPECT_EQ(DataRecBlk.ch[0].value[0], 99);
    EXPECT_EQ(DataRecBlk.ch[1].events, 0); // events go to one header only
    EXPECT_EQ(DataRecBlk.mode, LOG_MODE_BLIP | LOG_MODE_STOP_FULL);
}

TEST_F(Logger, FullRingStopsOrOverwritesTheOldestBlock) {
    for (u8 mode : {(u8)LOG_MODE_STOP_FULL, (u8)0}) {
        SCOPED_TRACE(mode ? "stop when full" : "overwrite");
        Configure(1, mode, {0, 255});
        LoggerInit('C');
        // 'B' counts blocks in use including the RAM block, 'P' gives the fill level in percent.
        EXPECT_EQ(LoggerCharge('B'), 1);
        EXPECT_EQ(LoggerCharge('P'), 0);
        // With the current block moved to the end, the ring counts as full: LOG_BLOCKS blocks and
        // 100 %.
        RecIn.current = LOG_BLOCKS - 1; // the ring up to the last block is in use
        EXPECT_EQ(LoggerCharge('B'), LOG_BLOCKS);
        EXPECT_EQ(LoggerCharge('P'), 100);

        Entries(LOG_ENTRIES, 1);
        EXPECT_FALSE(Stored(LOG_BLOCKS - 1).empty());
        Entries(2 * LOG_ENTRIES, 500);
        // Stop mode keeps the full last block in RAM untouched; overwrite mode fills block 0 and
        // block 1 again, so the oldest block is now block 2.
        if (mode) {
            EXPECT_EQ(RecIn.current, LOG_BLOCKS - 1);
            EXPECT_EQ(RecIn.start, 0);
            EXPECT_EQ(DataRecBlk.entries, LOG_ENTRIES);
            EXPECT_EQ(DataRecBlk.ch[0].value[0], 1);
        } else {
            EXPECT_EQ(RecIn.current, 1);
            EXPECT_EQ(RecIn.start, 2);
            EXPECT_EQ(AsBlock(Stored(0).data()).ch[0].value[0], 500);
            EXPECT_EQ(LoggerCharge('P'), 100);
        }
    }
}

// The whole ring filled second by second: the fill level runs from 0 to
// 100 %, every block is stored with matching check bytes, and then the ring
// either stops or records over its oldest block.
TEST_F(Logger, RingFilledWholeStopsOrOverwrites) {
    for (u8 mode : {(u8)LOG_MODE_STOP_FULL, (u8)0}) {
        SCOPED_TRACE(mode ? "stop when full" : "overwrite");
        Configure(1, mode, {0, 255});
        LoggerInit('C');
        for (int b = 0; b < LOG_BLOCKS; b++) {
            // A block counts from its first entry on.
            Entries(1, (s16)(b * 100));
            EXPECT_EQ(LoggerCharge('B'), b + 1);
            // Integer percent: the first block gives 0 and the last gives 100.
            EXPECT_EQ(LoggerCharge('P'), b * 100 / (LOG_BLOCKS - 1));
            Entries(LOG_ENTRIES - 1, (s16)(b * 100 + 1));
        }
        EXPECT_EQ(LoggerCharge('P'), 100);
        EXPECT_EQ(RecIn.start, 0);
        EXPECT_EQ(RecIn.current, LOG_BLOCKS - 1);
        for (u8 b = 0; b < LOG_BLOCKS; b++) {
            const Bytes stored = Stored(b);
            ASSERT_EQ(stored.size(), (size_t)LOG_BLOCK_SIZE) << "block " << int(b);
            const log_block_t blk = AsBlock(stored.data());
            EXPECT_EQ(blk.entries, LOG_ENTRIES) << int(b);
            EXPECT_EQ(blk.ch[0].value[0], b * 100) << int(b);
            // Entry 14 of block b holds b * 100 + 14, which needs LOG_ENTRIES above 14.
            EXPECT_EQ(blk.ch[0].value[14], b * 100 + 14) << int(b);
        }

        const Bytes before(eep_int2->data(), eep_int2->data() + eep_int2->getSize());
        Entries(LOG_ENTRIES + 1, -7);
        const Bytes after(eep_int2->data(), eep_int2->data() + eep_int2->getSize());
        if (mode) {
            EXPECT_TRUE(log.contains("LoggerWrite: Next block\n"));
            // In stop mode the EEPROM stays byte-identical once the ring is full.
            EXPECT_EQ(before, after) << "a full ring that stops wrote on";
            EXPECT_EQ(RecIn.current, LOG_BLOCKS - 1);
            EXPECT_EQ(RecIn.start, 0);
            EXPECT_EQ(DataRecBlk.entries, LOG_ENTRIES);
        } else {
            // Block 0 holds the newest values; block 1 is now the oldest.
            EXPECT_EQ(RecIn.current, 1);
            EXPECT_EQ(RecIn.start, 2);
            EXPECT_EQ(AsBlock(Stored(0).data()).ch[0].value[0], -7);
            EXPECT_EQ(DataRecBlk.ch[0].value[0], -7 + LOG_ENTRIES);
            EXPECT_EQ(LoggerCharge('B'), LOG_BLOCKS);
            EXPECT_EQ(LoggerCharge('P'), 100);
            // Frame length: two sequence bytes, a 44-byte header and 40 bytes for the one channel;
            // 'S' begins at the oldest block, block 2, whose first value is 200.
            ASSERT_EQ(LoggerRead('S'), 2 + 44 + 40);
            // TxD + 2 skips the sequence number.
            EXPECT_EQ(AsBlock(TxD + 2).ch[0].value[0], 200);
        }
    }
}

// Two new configurations in a row after a block was closed: the closed block
// is kept, recording goes on in the next one.
TEST_F(Logger, NewConfigurationTwiceKeepsTheClosedBlock) {
    LoggerInit('C');
    Entries(LOG_ENTRIES, 1);
    // The second 'N' must not discard or move past the block closed by the first; the next entry
    // still goes into block 1.
    LoggerInit('N');
    LoggerInit('N');
    Entries(1, 99);
    EXPECT_EQ(RecIn.current, 1);
    ASSERT_EQ(LoggerRead('S'), 2 + 44 + 40);
    EXPECT_EQ(AsBlock(TxD + 2).ch[0].value[0], 1);
    EXPECT_EQ(AsBlock(TxD + 2).entries, LOG_ENTRIES);
    ASSERT_EQ(LoggerRead('+'), 2 + 44 + 40);
    EXPECT_EQ(AsBlock(TxD + 2).ch[0].value[0], 99);
}

// A full ring that stops, switched off and on: every block, the last one
// too, is read back.
TEST_F(Logger, StoppedFullRingReadsEveryBlockAfterARestart) {
    Configure(1, LOG_MODE_STOP_FULL, {0, 255});
    LoggerInit('C');
    Entries(LOG_BLOCKS * LOG_ENTRIES + 3, 0);
    // Writing the pointers and then wiping RAM state stands for a power cycle; 'R' has to rebuild
    // everything from EEPROM.
    LoggerSaveToEEPROM();
    std::memset(&DataRecBlk, 0, sizeof(DataRecBlk));
    RecIn = log_rec_in_t{};
    LoggerInit('R');
    Entries(2, 0);
    int blocks = 0;
    for (u16 len = LoggerRead('S'); len; len = LoggerRead('+')) {
        EXPECT_EQ(AsBlock(TxD + 2).entries, LOG_ENTRIES) << blocks;
        blocks++;
        // Guards against a read loop that never returns 0.
        ASSERT_LE(blocks, LOG_BLOCKS);
    }
    EXPECT_EQ(blocks, LOG_BLOCKS);
}

// ---- initialisation ---------------------------------------------------------------

TEST_F(Logger, StartUpOnAnErasedMemoryClearsTheLogger) {
    // On an erased memory reading fails, so the logger writes pointers 0, 0 and a block 0 with
    // valid check bytes, and takes its single channel from the fixture's configuration.
    LoggerInit('R');
    EXPECT_TRUE(log.contains("  reading failed ... clearing logger\n"));
    EXPECT_EQ(StoredPointers(), (Bytes{0, 0}));
    EXPECT_FALSE(Stored(0).empty());
    EXPECT_EQ(RecIn.state, 'H');
    EXPECT_EQ(RecIn.channels, 1);
}

TEST_F(Logger, SavedBlockIsReadBackAtStartUpAndClosed) {
    LoggerInit('C');
    // Block 0 is stored full; block 1 holds LOG_ENTRIES + 1 to LOG_ENTRIES + 3, hence value[2]
    // below.
    Entries(LOG_ENTRIES + 3, 1); // block 1 holds three entries
    LoggerSaveToEEPROM();
    EXPECT_EQ(StoredPointers(), (Bytes{0, 1}));

    std::memset(&DataRecBlk, 0, sizeof(DataRecBlk));
    RecIn = log_rec_in_t{};
    EXPECT_EQ(LoggerLoadFromEEPROM(), LOG_LOAD_OK);
    EXPECT_EQ(RecIn.current, 1);
    EXPECT_EQ(DataRecBlk.entries, 3);
    EXPECT_EQ(DataRecBlk.ch[0].value[2], LOG_ENTRIES + 3);

    // Start-up closes the loaded used block as stored, and the next entry opens block 2.
    LoggerInit('R');
    EXPECT_TRUE(log.contains("  saving used block 1, select next one\n"));
    EXPECT_EQ(RecIn.state, 'N');
    EXPECT_EQ(DataRecBlk.entries, 3); // the reader's copy of block 1
    Entries(1, 7);
    EXPECT_EQ(RecIn.current, 2);
    EXPECT_EQ(DataRecBlk.entries, 1);
}

TEST_F(Logger, KindsOfInitialisation) {
    struct Case {
        char kind;
        bool used; // the RAM block holds entries
        const char* line;
        char state;
    } cases[] = {
        {'N', false, "  block empty, new header only\n", 'H'},
        {'S', false, "LoggerInit: Service\n", 'H'},
        {'N', true, "  saving used block 0, select next one\n", 'N'},
        {'S', true, "  saving used block 0, select next one\n", 'N'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.kind) + (c.used ? " used" : " empty"));
        LoggerInit('C');
        if (c.used)
            Entries(2, 1);
        // Cleared so contains() sees only the lines of the second initialisation.
        log.text.clear();
        LoggerInit(c.kind);
        EXPECT_TRUE(log.contains(c.line)) << log.text;
        EXPECT_EQ(RecIn.state, c.state);
        // A used block stays in RAM as the stored block's copy.
        EXPECT_EQ(DataRecBlk.entries, c.used ? 2 : 0);
        if (c.used) {
            const Bytes stored = Stored(0);
            ASSERT_FALSE(stored.empty());
            EXPECT_EQ(AsBlock(stored.data()).entries, 2);
        }
    }
}

TEST_F(Logger, UnreadableCurrentBlockStartsEmpty) {
    LoggerInit('C');
    Entries(3, 1);
    LoggerSaveToEEPROM();
    // Byte 10 lies in slot 0, the current block saved just before; flipping one bit makes its
    // check bytes mismatch.
    eep_int2->setByte(10, (u8)(eep_int2->data()[10] ^ 0x01));
    EXPECT_EQ(LoggerLoadFromEEPROM(), LOG_LOAD_BLOCK_BAD);
    EXPECT_EQ(DataRecBlk.entries, 0);
}

TEST_F(Logger, SaveIsIgnoredBeforeInitialisation) {
    // Without LoggerInit nothing is written, so the pointer read yields an empty vector.
    LoggerSaveToEEPROM();
    EXPECT_TRUE(StoredPointers().empty());
}

// ---- reading ----------------------------------------------------------------------

TEST_F(Logger, ReadingWalksFromTheOldestBlockToTheRamBlock) {
    Configure(1, 0, {0, 68, 255});
    LoggerInit('C');
    Entries(2 * LOG_ENTRIES + 2, 1);             // blocks 0 and 1 stored, block 2 in RAM
    // Changing a data byte in slot 1 breaks its check, so reading skips that block.
    eep_int2->setByte(LOG_SLOT_SIZE + 50, 0x55); // block 1 corrupt: skipped

    // Two channels: 2 + 44 + 2 * 40 bytes.
    const u16 full = 2 + 44 + 40 * 2;
    struct Step {
        u8 cmd;
        u16 len;
        u16 seq;
        s16 first; // value of entry 0, channel 0
    } steps[] = {
        {'S', full, 1, 1},
        {'A', full, 1, 1},
        {'R', full, 1, 1},
        {'+', full, 3, 2 * LOG_ENTRIES + 1}, // block 1 skipped
        {'R', full, 3, 2 * LOG_ENTRIES + 1}, // RAM block again
        {'+', 0, 0, 0},
    };
    // 'S', 'A' and 'R' all give the oldest block with sequence 1; '+' skips bad block 1 yet
    // numbers the RAM block 3, 'R' repeats it, and '+' past the RAM block returns length 0.
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(1, (char)s.cmd));
        ASSERT_EQ(LoggerRead(s.cmd), s.len);
        if (!s.len)
            continue;
        // The sequence number is sent low byte first.
        EXPECT_EQ(TxD[0] | (TxD[1] << 8), s.seq);
        EXPECT_EQ(AsBlock(TxD + 2).ch[0].value[0], s.first);
    }
}

TEST_F(Logger, ReadingOneBlockSendsTheRamBlockAtOnce) {
    LoggerInit('C');
    // A RAM block without entries is not sent.
    EXPECT_EQ(LoggerRead('S'), 0); // no entry yet
    Entries(1, 42);
    EXPECT_EQ(LoggerRead('S'), 2 + 44 + 40);
    EXPECT_EQ(AsBlock(TxD + 2).ch[0].value[0], 42);
    // 'R' sends the same block again, still as sequence 1, and '+' then finds nothing more.
    EXPECT_EQ(LoggerRead('R'), 2 + 44 + 40); // restarts at sequence 1
    EXPECT_EQ(TxD[0], 1);
    EXPECT_EQ(LoggerRead('+'), 0);
}

} // namespace
