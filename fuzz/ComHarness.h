// The firmware's serial side fed arbitrary input: the receive interrupt, the
// main loop's UART_Com and the transmit interrupts, driven as the host's pump
// drives them. Whatever comes in, everything sent must be whole, well-formed
// frames with good check values, the receiver must return to idle after a
// pause, and a plain read request must then still be answered.
//
// Input: a list of operations, each one byte followed by its operands.
//   op & 7 = 0..2  raw bytes: (op >> 3) + 1 bytes follow, fed in one pump run
//   op & 7 = 3     a frame with a good check value: variant (op bit 3),
//                  object, type byte, length low byte (op bit 4 adds 256),
//                  then that many data bytes (missing ones are zero)
//   op & 7 = 4     (op >> 3) + 1 main loop passes
//   op & 7 = 5     (op >> 3) + 1 pauses of 20 ms on the time base
//   op & 7 = 6     the same frame as 3 with a spoiled check value
//   op & 7 = 7     what the instrument sent so far, echoed back
#pragma once

#include "ComFrame.h"
#include "FuzzCheck.h"
#include "SimAccess.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimSerial.h"
#include "com.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "sensor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace k730fuzz {

// Time base ticks in 20 ms, one step of the receiver's time-out counter.
constexpr int kTicksPer20Ms = 29;

inline void ComReset() {
    static bool devices = false;
    if (!devices) {
        sim_use_virtual_clock(1767254400000000LL); // 2026-01-01 08:00 UTC
        sim_core.init();
        sim_i2c_create_devices();
        devices = true;
    }
    sim_core.running = 1;
    const SimResource* r = SimFindResource("eep_int_non_smart.bin");
    K730_FUZZ_CHECK(r != nullptr, "no built-in image");
    eep_int->loadFromMemory(r->data, 0, r->size);
    static const std::vector<unsigned char> erased(32768, 0xFF);
    eep_int2->loadFromMemory(erased.data(), 0, (unsigned)erased.size());
    device = device_t{};
    err_int = 0;
    Para_Intern_Read();
    // The sensors' records, as the start-up reads them.
    for (u8 p = 0; p < NPHYS; p++) {
        LoadPhysSensorParameters(p);
        ScanPhysSensorProperties(p);
    }
    RxC = com_rx_t{};
    std::memset(RxF, 0, sizeof RxF);
    TxC = com_tx_t{};
    TxC_Fifo_ctr = 0;
    RxD_Error = 0;
    com_rx_timeout = 0;
    security = 0;
    cookie = 0;
    sim_access = SimAccessSettings{};
    sim_access_apply();
    UCSR1B = COM_UCSR_RECEIVE;
    PORTE = 0;
}

// The service command that resets the instrument never returns (the real one
// waits for its watchdog); such a frame is taken away before UART_Com sees it.
inline void DropResetCommand() {
    for (int s = 0; s < COM_RX_SLOTS; s++) {
        const com_frame_t& f = RxF[s];
        if (f.state == COM_SLOT_COMPLETE && f.obj == 28 && f.type == COM_TYPE_WRITE &&
            f.variant == COM_VARIANT_PC && f.len == 4 && RxD[s][0] == 4)
            RxF[s].state = COM_SLOT_FREE;
    }
}

class ComDriver {
public:
    std::string sent;

    void mainLoop() {
        DropResetCommand();
        UART_Com();
        sim_serial_collect(sent, kSimSerialBytesPerRun);
    }
    // One pump run per 40 bytes, the main loop in between.
    void feed(const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size(); at += kSimSerialBytesPerRun) {
            size_t n = std::min<size_t>(kSimSerialBytesPerRun, bytes.size() - at);
            sim_serial_feed(reinterpret_cast<const char*>(bytes.data() + at), (unsigned)n);
            mainLoop();
        }
    }
    void pause(int steps) {
        for (int i = 0; i < steps * kTicksPer20Ms; i++)
            Timebase_Interrupt();
        mainLoop();
    }
    bool quiet() const {
        if (RxC.state != 0 || TxC.state != 0 || TxC_Fifo_ctr != 0)
            return false;
        for (int s = 0; s < COM_RX_SLOTS; s++)
            if (RxF[s].state != COM_SLOT_FREE)
                return false;
        return true;
    }
};

// Splits what was sent into frames; every byte must belong to one and every
// check value must hold.
inline std::vector<orn::com::Frame> StrictFrames(const std::string& sent) {
    std::vector<orn::com::Frame> frames;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(sent.data());
    size_t n = sent.size(), at = 0;
    while (at < n) {
        K730_FUZZ_CHECK(n - at >= orn::com::kHeaderSize + 2, "truncated frame at %zu", at);
        K730_FUZZ_CHECK(std::memcmp(p + at, "ORN", 3) == 0, "no start at %zu", at);
        K730_FUZZ_CHECK(p[at + 3] == '3' || p[at + 3] == '5', "variant %02x", p[at + 3]);
        orn::com::Frame f;
        f.variant = p[at + 3] == '5' ? orn::com::kPump : orn::com::kPc;
        f.object = p[at + 4];
        f.type = p[at + 5] & 0xE0;
        size_t len = (size_t)(p[at + 5] & 0x1F) << 8 | p[at + 6];
        K730_FUZZ_CHECK(f.type & orn::com::kFromDevice, "direction bit missing");
        K730_FUZZ_CHECK(len <= COM_TXD_SIZE, "length %zu beyond the transmit buffer", len);
        K730_FUZZ_CHECK(n - at >= orn::com::kHeaderSize + len + 2, "truncated data at %zu", at);
        uint8_t chk[2];
        orn::com::checkBytes(f.variant, p + at, orn::com::kHeaderSize + len, chk);
        const uint8_t* c = p + at + orn::com::kHeaderSize + len;
        K730_FUZZ_CHECK(c[0] == chk[0] && c[1] == chk[1], "bad check value, object %d", f.object);
        f.data.assign(p + at + orn::com::kHeaderSize, c);
        frames.push_back(f);
        at += orn::com::kHeaderSize + len + 2;
    }
    return frames;
}

inline std::vector<uint8_t> TakeFrame(uint8_t op, const uint8_t* data, size_t size, size_t& pos,
                                      bool spoil) {
    orn::com::Frame f;
    f.variant = (op & 8) ? orn::com::kPump : orn::com::kPc;
    auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    f.object = next();
    f.type = next() & 0xE0;
    size_t len = next() + ((op & 16) ? 256 : 0);
    for (size_t i = 0; i < len; i++)
        f.data.push_back(next());
    return orn::com::encode(f, -1, spoil);
}

inline int ComFuzzOne(const uint8_t* data, size_t size) {
    ComReset();
    ComDriver d;
    size_t pos = 0;
    while (pos < size) {
        uint8_t op = data[pos++];
        int count = (op >> 3) + 1;
        switch (op & 7) {
        case 0:
        case 1:
        case 2: {
            size_t n = std::min<size_t>((size_t)count, size - pos);
            d.feed(std::vector<uint8_t>(data + pos, data + pos + n));
            pos += n;
            break;
        }
        case 3:
        case 6:
            d.feed(TakeFrame(op, data, size, pos, (op & 7) == 6));
            break;
        case 4:
            for (int i = 0; i < count; i++)
                d.mainLoop();
            break;
        case 5:
            d.pause(count);
            break;
        case 7:
            d.feed(std::vector<uint8_t>(d.sent.begin(), d.sent.end()));
            break;
        }
    }
    // A pause ends any frame cut short; every reply then goes out.
    for (int i = 0; i < 60 && !d.quiet(); i++)
        d.pause(1);
    K730_FUZZ_CHECK(d.quiet(), "serial side still busy: rx %d tx %d queue %d", RxC.state, TxC.state,
                    TxC_Fifo_ctr);
    StrictFrames(d.sent);

    // Still serving: a read request gets its answer.
    orn::com::Frame probe;
    probe.object = 99;
    const size_t before = d.sent.size();
    d.feed(orn::com::encode(probe));
    for (int i = 0; i < 20; i++)
        d.mainLoop();
    std::vector<orn::com::Frame> answer = StrictFrames(d.sent.substr(before));
    K730_FUZZ_CHECK(answer.size() == 1, "%zu answers to a read request", answer.size());
    K730_FUZZ_CHECK(answer[0].object == 99 && answer[0].data.size() == 4,
                    "answer object %d, %zu bytes", answer[0].object, answer[0].data.size());
    return 0;
}

} // namespace k730fuzz
