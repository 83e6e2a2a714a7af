// The serial sniffer: every frame that goes over the instrument's serial
// line, in both directions, one line each, with the simulated time.
//
//   2025-12-10 08:00:05.118 PC>K730 v3 obj 1 type 00 read len 0 check good | 4f 52 ...
//   2025-12-10 08:00:05.150 K730>PC v3 obj 1 type c0 data len 36 check good | 4f 52 ...
//   2025-12-10 08:00:06.000 PC>K730 no frame len 3 | 41 42 43
//
// Bytes that form no frame (noise, a frame cut short) get a line of their own.
#pragma once

#include "ComFrame.h"
#include "SimLineFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A frame not complete after this much simulated time without a byte is shown
// as bytes that formed no frame: the instrument has dropped it by then.
constexpr int64_t kSimSerialLogGapUs = 80000;

class SimSerialLog {
public:
    // Opens (replaces) the file; on failure `error` says why and a running log goes on.
    bool start(const std::string& path, std::string& error);
    // Writes what is still pending and closes; false with `error` when the file
    // could not be completed. Nothing running: true.
    bool stop(std::string& error);

    bool active() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }
    uint64_t lines() const { return lines_; }

    // Bytes that went over the line at `now_us`: to the instrument, or from it.
    void traffic(bool to_device, const char* bytes, unsigned n, int64_t now_us);
    // Shows frames left incomplete for longer than the gap as no frame.
    void tick(int64_t now_us);

private:
    struct Direction {
        orn::com::StreamSplitter splitter;
        std::vector<uint8_t> stray; // bytes of no frame, shown together
        int64_t last_us = 0;
    };

    void expire(bool to_device, int64_t now_us);
    void endDirection(bool to_device);
    void drain(bool to_device, int64_t now_us);
    void flushStray(bool to_device);
    void writePiece(bool to_device, const orn::com::WirePiece& piece, int64_t time_us);

    SimLineFile file_{"serial log", "Serial log"};
    uint64_t lines_ = 0;
    Direction dir_[2]; // 0 to the instrument, 1 from it
};

extern SimSerialLog sim_serial_log;

// Called by the pump with what it read from the peer and what the instrument sent.
void sim_serial_log_pump(const char* in, unsigned n_in, const std::string& out);
