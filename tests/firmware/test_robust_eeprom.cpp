// Bytes of the device EEPROM go bad while the firmware runs. One bad copy of
// a protected record is repaired from the other the next time the firmware
// reads it; with both copies bad the read fails, the failure is reported, and
// nothing is written over either copy.
#include "ComFrame.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimSerial.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "ioavr.h"
#include "main.h"
#include "sensor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using orn::com::Frame;

enum Fault { kMain, kMirror, kBoth };
const char* const kFaultNames[] = {"main copy", "mirror", "both copies"};

// The device memory with the built-in image and the first sensor's records
// read, as after power-on; requests go through the firmware's serial task.
class BadBytes : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_virtual_clock(1767254400000000LL);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        image_.assign(r->data, r->data + r->size);
        Restore();
        RxC = com_rx_t{};
        std::memset(RxF, 0, sizeof RxF);
        TxC = com_tx_t{};
        TxC_Fifo_ctr = 0;
        RxD_Error = 0;
        UCSR1B = COM_UCSR_RECEIVE;
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }
    // A clean memory and the firmware's start-up reads.
    void Restore() {
        eep_int->loadFromMemory(image_.data(), 0, (unsigned)image_.size());
        device = device_t{};
        err_int = 0;
        ASSERT_EQ(Para_Intern_Read(), 0);
        ASSERT_EQ(LoadPhysSensorParameters(0), 0);
        ScanPhysSensorProperties(0);
        ASSERT_TRUE(sensors[1].flags & SEN_FLAG_PARA_LOADED); // EC1 (its first range is not fitted)
    }
    Bytes Mem(unsigned at, unsigned n) const {
        return Bytes(eep_int->data() + at, eep_int->data() + at + n);
    }
    // Spoils one byte in the middle of each chosen copy of a record of n
    // bytes (with its check) at `main` whose mirror lies 1024 further on.
    void Spoil(unsigned main, unsigned n, Fault f) {
        if (f != kMirror)
            eep_int->setByte(main + n / 2, (uint8_t)(eep_int->data()[main + n / 2] ^ 0x5A));
        if (f != kMain)
            eep_int->setByte(main + 1024 + n / 2,
                             (uint8_t)(eep_int->data()[main + 1024 + n / 2] ^ 0x5A));
    }
    // The one reply to a request, with a good check value.
    Frame Ask(uint8_t obj, uint8_t type, Bytes data = {}) {
        Frame f;
        f.object = obj;
        f.type = type;
        f.data = std::move(data);
        Bytes in = orn::com::encode(f);
        sim_serial_feed(reinterpret_cast<const char*>(in.data()), (unsigned)in.size());
        std::string out;
        for (int i = 0; i < 12; i++) {
            UART_Com();
            sim_serial_collect(out, kSimSerialBytesPerRun);
        }
        orn::com::FrameReader reader;
        reader.feed(out);
        Frame reply;
        bool ok = false;
        EXPECT_TRUE(reader.next(reply, ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(reader.pending(), 0u);
        return reply;
    }

    Bytes image_;
};

struct Record {
    const char* name;
    unsigned main;  // address of the record in the device memory
    unsigned n;     // its size with the two check bytes
    uint8_t object; // the read request that goes through it
    Bytes request;
    size_t compared; // leading reply bytes that come from the record
};

// Records the serial protocol reads from the memory itself.
std::vector<Record> Records() {
    const unsigned area = 4096; // the first sensor's memory
    std::vector<uint8_t> img(SimFindResource("eep_int_non_smart.bin")->data,
                             SimFindResource("eep_int_non_smart.bin")->data + 32768);
    const unsigned head = area + (unsigned)(img[area + 1] << 8 | img[area + 2]);
    return {
        {"gas table entry 2", EEP_GASTAB_ADDR(2), 20, 5, {2}, 19},
        {"sensor directory entry", area + DIR_MK, 5, 11, {}, 18},
        {"sensor head record", head, 20, 11, {}, 18},
    };
}

TEST_F(BadBytes, OneBadCopyIsRepairedAndBothBadAreReported) {
    for (const Record& rec : Records()) {
        Restore();
        Frame good = Ask(rec.object, orn::com::kRead, rec.request);
        ASSERT_EQ(good.object, rec.object) << rec.name;
        const Bytes clean_main = Mem(rec.main, rec.n), clean_mirror = Mem(rec.main + 1024, rec.n);
        for (Fault f : {kMain, kMirror, kBoth}) {
            SCOPED_TRACE(std::string(rec.name) + ", " + kFaultNames[f]);
            Restore();
            Spoil(rec.main, rec.n, f);
            const Bytes bad_main = Mem(rec.main, rec.n), bad_mirror = Mem(rec.main + 1024, rec.n);
            Frame reply = Ask(rec.object, orn::com::kRead, rec.request);
            if (f == kBoth) {
                EXPECT_EQ(reply.object, orn::com::kErrorObject);
                EXPECT_EQ(reply.data, Bytes{2}); // memory access failed
                // Neither copy was written over.
                EXPECT_EQ(Mem(rec.main, rec.n), bad_main);
                EXPECT_EQ(Mem(rec.main + 1024, rec.n), bad_mirror);
            } else {
                ASSERT_EQ(reply.object, rec.object);
                ASSERT_GE(reply.data.size(), rec.compared);
                EXPECT_EQ(Bytes(reply.data.begin(), reply.data.begin() + rec.compared),
                          Bytes(good.data.begin(), good.data.begin() + rec.compared));
                // The bad copy was rewritten from the good one.
                EXPECT_EQ(Mem(rec.main, rec.n), clean_main);
                EXPECT_EQ(Mem(rec.main + 1024, rec.n), clean_mirror);
            }
        }
    }
}

TEST_F(BadBytes, InternalDataWithBothCopiesBadIsNeverWrittenOver) {
    const unsigned n = INT_SIZE + 2;
    const Bytes clean = Mem(EEP_INT_ADDR, n);
    const Bytes command_read = {1, 'R', 0, 0}; // service command: read the record again
    for (Fault f : {kMain, kMirror, kBoth}) {
        SCOPED_TRACE(kFaultNames[f]);
        Restore();
        Spoil(EEP_INT_ADDR, n, f);
        const Bytes bad_main = Mem(EEP_INT_ADDR, n), bad_mirror = Mem(EEP_INT_ADDR + 1024, n);
        Frame reply = Ask(28, orn::com::kWrite, command_read);
        // Ordinary writes of the record: the logger settings and object 22.
        Frame write = Ask(22, orn::com::kWrite, {1, 2, 3});
        if (f == kBoth) {
            EXPECT_EQ(reply.object, orn::com::kErrorObject);
            EXPECT_EQ(reply.data, Bytes{2});
            EXPECT_EQ(err_int, 1); // the record is marked invalid
            // Refused: defaults or stale RAM never replace what may still be saved.
            EXPECT_EQ(write.object, orn::com::kErrorObject);
            EXPECT_EQ(write.data, Bytes{2});
            EXPECT_EQ(Mem(EEP_INT_ADDR, n), bad_main);
            EXPECT_EQ(Mem(EEP_INT_ADDR + 1024, n), bad_mirror);
        } else {
            EXPECT_EQ(reply.object, 28);
            EXPECT_EQ(reply.type, orn::com::kAck | orn::com::kFromDevice);
            EXPECT_FALSE(device.errors & DEV_ERR_INTERN);
            EXPECT_EQ(Mem(EEP_INT_ADDR, n), Mem(EEP_INT_ADDR + 1024, n));
            EXPECT_EQ(write.object, 22);
            Frame back = Ask(4, orn::com::kRead);
            ASSERT_EQ(back.data.size(), (size_t)INT_SIZE);
            EXPECT_EQ(Bytes(back.data.begin() + 65, back.data.begin() + 68), (Bytes{1, 2, 3}));
            // Everything else is as it was before the fault.
            EXPECT_EQ(Bytes(back.data.begin(), back.data.begin() + 65),
                      Bytes(clean.begin(), clean.begin() + 65));
        }
    }
}

TEST_F(BadBytes, LifetimeCounterIsNotCountedOnAnUnreadableRecord) {
    const unsigned area = 4096;
    const unsigned lt =
        area + (unsigned)(image_[area + DIR_LT + 1] << 8 | image_[area + DIR_LT + 2]);
    const unsigned n = sizeof(SEN_LT_STRUCT) + 2;
    for (Fault f : {kMain, kMirror, kBoth}) {
        SCOPED_TRACE(kFaultNames[f]);
        Restore();
        Spoil(lt, n, f);
        const Bytes bad_main = Mem(lt, n), bad_mirror = Mem(lt + 1024, n);
        // The firmware's start-up read and its hourly bookkeeping.
        u8 rc = LoadPhysSensorParameters(0);
        s8 stat = IncreaseOperatingHour(0, 1);
        if (f == kBoth) {
            EXPECT_NE(rc, 0);
            EXPECT_FALSE(IsLtLoaded(0));
            EXPECT_EQ(stat, -1);
            EXPECT_EQ(Mem(lt, n), bad_main);
            EXPECT_EQ(Mem(lt + 1024, n), bad_mirror);
        } else {
            EXPECT_EQ(rc, 0);
            EXPECT_GE(stat, 1);
            // Counted once, and both copies carry the same good record.
            SEN_LT_STRUCT stored;
            ASSERT_EQ(I2C_Read_2x(ChipOfPhysSensor(0), (u16)(lt - area), &stored, sizeof stored),
                      0);
            EXPECT_EQ(std::memcmp(&stored, &phys_lt[0], sizeof stored), 0);
            EXPECT_EQ(Mem(lt, n), Mem(lt + 1024, n));
        }
    }
}

} // namespace
