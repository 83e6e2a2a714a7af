// The serial object protocol through the real UART routines and registers:
// frames go in byte by byte through UDR1 and UART_Receive, UART_Com deals with
// them, and replies come out of UART_Transmit as the host's pump takes them.
#include "ComFrame.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimSerial.h"
#include "clk.h"
#include "cnv.h"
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

using orn::com::Frame;
using Bytes = std::vector<uint8_t>;

struct Reply {
    Frame frame;
    bool check_ok;
};

// Builds a frame with the given variant, object, type and data and returns its bytes from
// orn::com::encode. The variant defaults to kPc, so only the pump-variant tests pass one. The data
// vector is moved in, so callers' temporaries are not copied.
Bytes Encode(uint8_t obj, uint8_t type, Bytes data = {}, orn::com::Variant v = orn::com::kPc) {
    Frame f;
    f.variant = v;
    f.object = obj;
    f.type = type;
    f.data = std::move(data);
    return orn::com::encode(f);
}
Bytes Read(uint8_t obj, Bytes data = {}) {
    return Encode(obj, orn::com::kRead, std::move(data));
}
Bytes Write(uint8_t obj, Bytes data = {}) {
    return Encode(obj, orn::com::kWrite, std::move(data));
}
// Concatenates the parts in the order given. This lets several frames, or a header and its
// payload, reach the receiver in one feed with no gap between them.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
// Little-endian, low byte first; for example 366 = 0x16E becomes {0x6E, 0x01}.
Bytes U16(unsigned v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
// Little-endian; for example 0xDEADBEEF becomes {0xEF, 0xBE, 0xAD, 0xDE}, which is what object 99
// must hand back unchanged.
Bytes U32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// Reads four bytes little-endian starting at index at, with no bounds check, so the caller must
// first confirm the size. The top byte is widened to uint32_t before the shift by 24, because an
// int shift of a byte of 0x80 or more would overflow.
uint32_t Get32(const Bytes& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}

// The device memory with the built-in image, the clock chip on a virtual clock,
// and the serial state as after power-on.
class Com : public ::testing::Test {
protected:
    // The order matters. Clock and core come first, then the device memory image, and only then
    // Para_Intern_Read, which reads its parameters from that image. The serial, security and
    // access state is cleared last, so every test starts with an idle receiver.
    void SetUp() override {
        sim_use_virtual_clock(1767254400000000LL); // 2026-01-01 08:00 UTC
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        // A missing resource or a failed load stops SetUp here through ASSERT, so no test runs on
        // an empty memory.
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        device = device_t{};
        err_int = 0;
        ASSERT_EQ(Para_Intern_Read(), 0);
        // Receive buffer, transmit control, FIFO counter and error flag are all zeroed, so a frame
        // or error left by an earlier test cannot leak into the next one.
        RxC = com_rx_t{};
        std::memset(RxF, 0, sizeof RxF);
        TxC = com_tx_t{};
        TxC_Fifo_ctr = 0;
        RxD_Error = 0;
        security = 0;
        // Access codes go back to their defaults and are applied. Object2SetsTheAccessLevel reads
        // its codes from sim_access.
        sim_access = SimAccessSettings{};
        sim_access_apply();
        // The receive-mode value that RegistersFollowTheTransmitter expects to see again once a
        // reply is out. PORTE 0 keeps the line-driver bit 0x04 low.
        UCSR1B = COM_UCSR_RECEIVE;
        PORTE = 0;
    }
    // The wall clock is restored and the bus detached, so no virtual time or simulated device
    // carries into other suites.
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // The main loop's serial task and the pump's transmit half, run until quiet.
    std::vector<Reply> Pump(int passes = 12) {
        // Each pass runs the serial task once and then drains at most kSimSerialBytesPerRun bytes.
        // A reply longer than passes times that amount arrives cut short and trips the pending
        // check below.
        std::string out;
        for (int i = 0; i < passes; i++) {
            UART_Com();
            sim_serial_collect(out, kSimSerialBytesPerRun);
        }
        // One Reply is reused as the target of each next() call. push_back stores a copy, so
        // earlier entries are not overwritten.
        orn::com::FrameReader reader;
        reader.feed(out);
        std::vector<Reply> replies;
        Reply r;
        while (reader.next(r.frame, r.check_ok))
            replies.push_back(r);
        // Any bytes left over are part of a frame that never closed, or noise between frames.
        EXPECT_EQ(reader.pending(), 0u) << "bytes outside a frame";
        return replies;
    }
    // All bytes are fed at once, as a burst from the host, and then the loop runs.
    std::vector<Reply> Exchange(const Bytes& in) {
        sim_serial_feed(reinterpret_cast<const char*>(in.data()), unsigned(in.size()));
        return Pump();
    }
    // The one reply to a request; its check value must hold.
    Frame Ask(const Bytes& in) {
        // With no reply an empty Frame is returned, so callers fail on their own field checks
        // instead of indexing an empty vector.
        std::vector<Reply> r = Exchange(in);
        EXPECT_EQ(r.size(), 1u);
        if (r.empty())
            return Frame{};
        EXPECT_TRUE(r[0].check_ok);
        // Every device reply must carry the kFromDevice bit in its type.
        EXPECT_EQ(r[0].frame.type & orn::com::kFromDevice, orn::com::kFromDevice);
        return r[0].frame;
    }
    // Error code of an object 255 reply, or -1 for any other reply.
    int ErrorOf(const Bytes& in) {
        Frame f = Ask(in);
        // -1 means the request was accepted, whether acknowledged or answered with data. Only an
        // object-255 reply with exactly one data byte counts as an error.
        return f.object == 255 && f.data.size() == 1 ? f.data[0] : -1;
    }
};

// ---- frames ----------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    Bytes frame;
    int code;
};

TEST_F(Com, RefusedFramesAreAnsweredWithTheirErrorCode) {
    // encode's extra arguments produce the frame this table names as a wrong check value; the test
    // expects code 8 for it.
    Frame spoilt;
    spoilt.object = 1;
    // The cases run one after another on the same fixture. So each refused frame must leave the
    // receiver free, or the next case gets no reply.
    const ErrorCase cases[] = {
        {"wrong check value", orn::com::encode(spoilt, -1, true), 8},
        {"data on a read of object 1", Read(1, {0}), 1},
        {"unknown object", Read(200), 4},
        {"write of an unknown object", Write(200, {1}), 4},
        {"overflow: 250 data bytes", Write(99, Bytes(250, 0x11)), 1},
        {"wrong length of a write", Write(99, {1, 2, 3}), 1},
        {"interval of 366 days", Write(8, Join({U16(366), U16(30)})), 32},
        {"sensor objects are read-only", Write(12, {0}), 16},
        {"pump variant cannot write", Encode(1, orn::com::kWrite, {}, orn::com::kPump), 4},
        {"object 72 asks for 1", Read(72, {2}), 16},
    };
    for (const ErrorCase& c : cases) {
        // Tags a failure with the case name, since every case calls the same check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.frame), c.code);
    }
}

TEST_F(Com, TwoRequestsBackToBackAreAnsweredAndAThirdIsDropped) {
    // Three frames arrive in one burst and only the first two are answered. The later call shows
    // the receiver recovers, so the third was dropped, not queued.
    std::vector<Reply> r = Exchange(Join({Read(1), Read(3), Read(8)}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].frame.object, 1);
    EXPECT_EQ(r[1].frame.object, 3);
    // The receiver is free again afterwards.
    EXPECT_EQ(Ask(Read(8)).object, 8);
}

TEST_F(Com, FramesOfTheInstrumentsOwnDirectionAreIgnored) {
    // Both frames carry kFromDevice. The write would set the cookie if it were applied, so a
    // cookie still at 0 shows it was ignored, not just left unanswered.
    Bytes echo = Encode(1, orn::com::kRead | orn::com::kFromDevice);
    Bytes echoed_write = Encode(99, orn::com::kWrite | orn::com::kFromDevice, U32(7));
    EXPECT_TRUE(Exchange(Join({echo, echoed_write})).empty());
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(Ask(Read(1)).object, 1);
}

TEST_F(Com, OnlyOneErrorWaitsAtATime) {
    // While a long reply goes out, two faulty frames come in.
    Bytes long_read = Read(4);
    // One call to UART_Com takes the request for object 4 and starts its reply. The faulty frames
    // then arrive while that reply is still going out.
    sim_serial_feed(reinterpret_cast<const char*>(long_read.data()), unsigned(long_read.size()));
    UART_Com();
    Frame spoilt;
    spoilt.object = 3;
    // A spoilt check value (code 8) followed by a write of the wrong length (code 1). Only the
    // first error is kept, so the single error reply carries 8.
    Bytes faults = Join({orn::com::encode(spoilt, -1, true), Write(99, {1})});
    sim_serial_feed(reinterpret_cast<const char*>(faults.data()), unsigned(faults.size()));
    std::vector<Reply> r = Pump();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].frame.object, 4);
    EXPECT_EQ(r[1].frame.object, 255);
    EXPECT_EQ(r[1].frame.data, Bytes{8});
    // Once sent, the next error is reported again.
    EXPECT_EQ(ErrorOf(Read(200)), 4);
}

TEST_F(Com, AFrameCutShortIsAbandonedAfterTheGap) {
    Bytes first = Read(1);
    // Only the first 5 bytes arrive, leaving the receiver mid-frame until the time base runs its
    // gap counter out.
    sim_serial_feed(reinterpret_cast<const char*>(first.data()), 5);
    // 100 ms of silence: the time base runs the counter out.
    for (int i = 0; i < 144; i++)
        Timebase_Interrupt();
    EXPECT_TRUE(Pump().empty());
    // A complete frame is then parsed from its own start, so the stale 5 bytes were discarded and
    // did not join it.
    EXPECT_EQ(Ask(Read(3)).object, 3);
}

TEST_F(Com, PumpVariantUsesCrcCcittAndCanBeSwitchedOff) {
    Bytes pump_read = Encode(99, orn::com::kRead, {}, orn::com::kPump);
    Frame f = Ask(pump_read);
    EXPECT_EQ(f.variant, orn::com::kPump);
    EXPECT_EQ(f.object, 99);

    // The write to object 35 is accepted (-1) and sets pump_protocol_off. After that the same
    // pump-variant read gets no reply at all, not even an error.
    ASSERT_EQ(ErrorOf(Write(35, {1})), -1);
    EXPECT_EQ(device.pump_protocol_off, 1);
    EXPECT_TRUE(Exchange(pump_read).empty());
}

TEST_F(Com, RegistersFollowTheTransmitter) {
    // The vector from Read(3) is a temporary that lives until the end of the statement, so its
    // data pointer stays valid for the feed.
    sim_serial_feed(reinterpret_cast<const char*>(Read(3).data()), 9);
    UART_Com();
    EXPECT_EQ(UCSR1B.value, COM_UCSR_SENDING);
    std::string out;
    // Only 3 bytes are drained here, so the transmitter is caught mid-reply with the driver bit
    // still set.
    sim_serial_collect(out, 3);
    EXPECT_EQ(out, "ORN");
    EXPECT_TRUE(PORTE.value & 0x04) << "line driver on while sending";
    sim_serial_collect(out, kSimSerialBytesPerRun);
    // The rest of the reply arrives in the next run, 13 bytes in all. Only after the last byte do
    // the register and driver bit return to receive.
    EXPECT_EQ(out.size(), 13u);
    EXPECT_EQ(UCSR1B.value, COM_UCSR_RECEIVE);
    EXPECT_FALSE(PORTE.value & 0x04);
    // Idle: the transmit interrupt sends nothing.
    sim_serial_collect(out, kSimSerialBytesPerRun);
    EXPECT_EQ(out.size(), 13u);
}

// ---- objects ---------------------------------------------------------------------

TEST_F(Com, Object1IdentifiesTheInstrument) {
    // Layout as checked: bytes 0-4 are text, 5-6 a 16-bit value, 7-10 the 32-bit serial, 15 the
    // locale byte and 33 the name text index.
    Frame f = Ask(Read(1));
    ASSERT_EQ(f.data.size(), 36u);
    EXPECT_EQ(std::string(f.data.begin(), f.data.begin() + 5), std::string("K730\0", 5));
    EXPECT_EQ(f.data[5] | f.data[6] << 8, 344);
    EXPECT_EQ(Get32(f.data, 7), IntGet32(INT_SERIAL));
    EXPECT_EQ(f.data[15], i2c_int[INT_LOCALE]);
    EXPECT_EQ(f.data[33], i2c_int[INT_NAME_TEXT]);
}

TEST_F(Com, Object1WriteWithAnInvalidNameIndexChangesNothing) {
    Frame f = Ask(Read(1));
    ASSERT_EQ(f.data.size(), 36u);
    // The serial byte and an out-of-range name index change together. Error 2 and an unchanged
    // read-back show that no field is stored when one of them is refused.
    Bytes d = f.data;
    d[7] = 0x55; // serial number
    d[33] = 150; // not a name text
    EXPECT_EQ(ErrorOf(Write(1, d)), 2);
    EXPECT_EQ(Ask(Read(1)).data, f.data);

    // Index 201 is accepted. The serial byte is then stored, and the second text slot of i2c_txt
    // holds text 201.
    d[33] = 201;
    EXPECT_EQ(ErrorOf(Write(1, d)), -1);
    char name[TEXT_SIZE];
    ASSERT_EQ(Para_Text_Read(201, name), 0);
    EXPECT_EQ(std::memcmp(i2c_txt + TEXT_SIZE, name, TEXT_SIZE), 0);
    EXPECT_EQ(i2c_int[INT_SERIAL], 0x55);
}

TEST_F(Com, Object3MovesTheClock) {
    const uint32_t t = 1450000000; // 2025-12-12 09:46:40 in seconds since 1980
    // A write is answered with kAck and kFromDevice on object 3. GetSeconds must match exactly,
    // while the clock chip may be up to 2 s off.
    Frame ack = Ask(Write(3, U32(t)));
    EXPECT_EQ(ack.object, 3);
    EXPECT_EQ(ack.type, orn::com::kAck | orn::com::kFromDevice);
    EXPECT_EQ(GetSeconds(), t);
    u32 chip = 0;
    ASSERT_EQ(ClockRead(&chip), 0);
    EXPECT_NEAR(double(chip), double(t), 2);

    Frame now = Ask(Read(3));
    ASSERT_EQ(now.data.size(), 4u);
    EXPECT_EQ(Get32(now.data, 0), GetSeconds());
}

TEST_F(Com, Object4WriteSetsLanguageAndRegion) {
    Frame rec = Ask(Read(4));
    ASSERT_EQ(rec.data.size(), size_t(INT_SIZE));
    // The whole INT_SIZE record is read, changed in one byte and written back. The unsupported
    // language 3 in 0x13 comes out as 0x11.
    Bytes d = rec.data;
    d[INT_LOCALE] = 0x13; // language 3 does not exist: English
    EXPECT_EQ(ErrorOf(Write(4, d)), -1);
    EXPECT_EQ(sprache, 1);
    EXPECT_EQ(device.lel_standard, 1);
    EXPECT_EQ(i2c_int[INT_LOCALE], 0x11);
    // Re-reading the parameters from memory shows the corrected byte was written through, not only
    // kept in i2c_int.
    ASSERT_EQ(Para_Intern_Read(), 0);
    EXPECT_EQ(i2c_int[INT_LOCALE], 0x11) << "stored as well";
}

TEST_F(Com, Object2SetsTheAccessLevel) {
    struct Case {
        std::string code;
        int level;
    };
    // The cases share one fixture and run in order. A wrong code leaves 22 in place, four spaces
    // drop to 0, and the all-zero code leaves the 42 set by the case before it.
    const Case cases[] = {
        {sim_access.level22, 22},
        {"xxxx", 22}, // no change
        {"    ", 0},
        {sim_access.level12, 12},
        {sim_access.service[1], 42},
        {std::string(4, '\0'), 42}, // an empty code never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ErrorOf(Write(2, Bytes(c.code.begin(), c.code.end()))), -1);
        EXPECT_EQ(security, c.level);
    }
    // After the service code, security_code holds the four-character TimeCode of that code's day
    // offset.
    char expected[5];
    TimeCode(sim_access.day_offset[1], expected);
    EXPECT_STREQ(security_code, expected);
    EXPECT_EQ(std::strlen(security_code), 4u);
}

TEST_F(Com, Object2AcceptedWithoutReplyAsData) {
    // With type kData, object 2 sets the level but sends no reply.
    Bytes level =
        Encode(2, orn::com::kData, Bytes(sim_access.level12.begin(), sim_access.level12.end()));
    EXPECT_TRUE(Exchange(level).empty());
    EXPECT_EQ(security, 12);
}

TEST_F(Com, Object29ReadsAndWritesMemoryRaw) {
    // The request carries {0xA0, count} and a 16-bit address. The reply has 4 leading bytes and
    // then count memory bytes, so 16 bytes give 20 in all.
    Frame f = Ask(Read(29, Join({{0xA0, 16}, U16(4096)})));
    ASSERT_EQ(f.data.size(), 20u);
    EXPECT_EQ(Bytes(f.data.begin() + 4, f.data.end()),
              Bytes(eep_int->data() + 4096, eep_int->data() + 4112));

    // The protected area keeps its mirror 1024 bytes above.
    EXPECT_EQ(ErrorOf(Write(29, Join({{0xA0, 3}, U16(200), {1, 2, 3}}))), -1);
    EXPECT_EQ(Bytes(eep_int->data() + 200, eep_int->data() + 203), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(eep_int->data() + 1224, eep_int->data() + 1227), (Bytes{1, 2, 3}));

    // A count of 129 is refused with code 1.
    EXPECT_EQ(ErrorOf(Read(29, Join({{0xA0, 129}, U16(0)}))), 1);
}

TEST_F(Com, Object30LaysOutTwelveChannels) {
    // 88 = 4 + 12 * 7: the 32-bit time first, then twelve 7-byte channel records. Record 7 is
    // checked byte by byte, and record 11 is zero apart from 0x8000 in bytes 3-4.
    Frame f = Ask(Read(30));
    ASSERT_EQ(f.data.size(), 88u);
    EXPECT_EQ(Get32(f.data, 0), GetSeconds());
    const uint8_t* battery = &f.data[4 + 8 * 7];
    EXPECT_EQ(battery[0], 248);
    EXPECT_EQ(battery[1], 12);
    EXPECT_EQ(int8_t(battery[2]), -3);
    const uint8_t* spare = &f.data[4 + 11 * 7];
    EXPECT_EQ(spare[0], 0);
    EXPECT_EQ(spare[3] | spare[4] << 8, 0x8000);
}

TEST_F(Com, Object44ReportsTheStatusByteOfEachSensorRecord) {
    // The status byte is the record's flags (parameters loaded, measuring, ...),
    // not the sensor state.
    const u8 flags[NSENSORS] = {0x09, 0x0B, 0x00, 0x0D, 0x19};
    // The states differ from the flags, so the reply can only match the flags array if it reports
    // flags.
    const u8 states[NSENSORS] = {SENSOR_RUN, SENSOR_ZERO, SENSOR_DOWN, SENSOR_WARMUP, SENSOR_CAL};
    for (u8 s = 0; s < NSENSORS; s++) {
        sensors[s].flags = flags[s];
        sensors[s].state = states[s];
    }
    EXPECT_EQ(Ask(Read(44)).data, Bytes(flags, flags + NSENSORS));
}

TEST_F(Com, Object99KeepsTheCookie) {
    // The cookie is kept as written, and the same four bytes come back in the same order.
    EXPECT_EQ(ErrorOf(Write(99, U32(0xDEADBEEF))), -1);
    EXPECT_EQ(Ask(Read(99)).data, U32(0xDEADBEEF));
}

} // namespace
