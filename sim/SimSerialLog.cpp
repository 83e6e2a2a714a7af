/*
 * Writes a sniffer log of serial traffic. sim_serial_log_pump hands both directions to traffic(),
 * which feeds that direction's StreamSplitter, and drain() writes each complete piece as one line
 * through writePiece. Bytes that form no frame collect in stray and go out as one line, either
 * just before the next frame or when the direction ends. expire() ends a direction once it has
 * been idle longer than kSimSerialLogGapUs, flushing what the splitter still holds. stop() ends
 * both directions before closing the file.
 */
#include "SimSerialLog.h"

#include "SimClock.h"
#include "SimHost.h"
#include "Timestamp.h"

#include <cstdio>
#include <utility>

SimSerialLog sim_serial_log;

namespace {

const char* const kDirectionName[2] = {"PC>K730", "K730>PC"};

std::string TimeText(int64_t us) {
    // The millisecond part is kept positive even for negative times: -1500 us gives (-1500 +
    // 1000000) % 1000000 = 998500, so 998 ms, and the whole second passed below is -1000000.
    int64_t ms = (us % 1000000 + 1000000) % 1000000 / 1000;
    std::string iso = orn::Timestamp(us - (us % 1000000 + 1000000) % 1000000).toIso();
    // The ISO 'T' between date and time becomes a blank, as the log lines show it.
    if (iso.size() > 10 && iso[10] == 'T')
        iso[10] = ' ';
    char frac[8];
    std::snprintf(frac, sizeof frac, ".%03d", (int)ms);
    return iso + frac;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    s.reserve(bytes.size() * 3);
    char hex[4];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        s += hex;
    }
    return s;
}

// "read", "ack", "data", "write" for the bits 6-5 of the type.
const char* TypeWord(uint8_t type) {
    static const char* const words[4] = {"read", "ack", "data", "write"};
    return words[(type >> 5) & 3];
}

} // namespace

bool SimSerialLog::start(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "No serial log file given";
        return false;
    }
    SimLineFile f{"serial log", "Serial log"};
    if (!f.open(path, error))
        return false;
    // The new file is opened before the old log stops, so a failed open leaves the running log
    // untouched.
    std::string ignored;
    stop(ignored);
    file_ = std::move(f);
    lines_ = 0;
    for (Direction& d : dir_)
        d = Direction{};
    return true;
}

bool SimSerialLog::stop(std::string& error) {
    endDirection(true);
    endDirection(false);
    return file_.close(error);
}

void SimSerialLog::traffic(bool to_device, const char* bytes, unsigned n, int64_t now_us) {
    if (!file_.isOpen() || n == 0)
        return;
    // Expiring first ends an idle partial frame, so the new bytes do not extend it.
    expire(to_device, now_us);
    Direction& d = dir_[to_device ? 0 : 1];
    d.splitter.feed(reinterpret_cast<const uint8_t*>(bytes), n);
    d.last_us = now_us;
    drain(to_device, now_us);
}

void SimSerialLog::tick(int64_t now_us) {
    expire(true, now_us);
    expire(false, now_us);
}

void SimSerialLog::expire(bool to_device, int64_t now_us) {
    Direction& d = dir_[to_device ? 0 : 1];
    // The gap is measured from the last byte's time; a pause of exactly the gap still counts as
    // continuous.
    if (!file_.isOpen() || now_us - d.last_us <= kSimSerialLogGapUs)
        return;
    endDirection(to_device);
}

void SimSerialLog::endDirection(bool to_device) {
    Direction& d = dir_[to_device ? 0 : 1];
    orn::com::WirePiece rest;
    if (d.splitter.flush(rest))
        d.stray.insert(d.stray.end(), rest.bytes.begin(), rest.bytes.end());
    flushStray(to_device);
}

void SimSerialLog::drain(bool to_device, int64_t now_us) {
    Direction& d = dir_[to_device ? 0 : 1];
    orn::com::WirePiece piece;
    while (d.splitter.next(piece)) {
        if (!piece.isFrame) {
            d.stray.insert(d.stray.end(), piece.bytes.begin(), piece.bytes.end());
            continue;
        }
        // Stray bytes are written before the frame, so the log keeps the order of the wire.
        flushStray(to_device);
        writePiece(to_device, piece, now_us);
    }
}

void SimSerialLog::flushStray(bool to_device) {
    Direction& d = dir_[to_device ? 0 : 1];
    if (d.stray.empty())
        return;
    orn::com::WirePiece piece;
    piece.bytes.swap(d.stray);
    d.stray.clear();
    // A stray line carries the time of the direction's last byte.
    writePiece(to_device, piece, d.last_us);
}

void SimSerialLog::writePiece(bool to_device, const orn::com::WirePiece& piece, int64_t time_us) {
    if (!file_.isOpen())
        return;
    std::string line = TimeText(time_us) + " " + kDirectionName[to_device ? 0 : 1];
    char head[96];
    if (piece.isFrame) {
        const orn::com::Frame& f = piece.frame;
        std::snprintf(head, sizeof head, " v%c obj %u type %02x %s len %zu check %s |",
                      f.variant == orn::com::kPump ? '5' : '3', f.object, f.type, TypeWord(f.type),
                      f.data.size(), piece.checkOk ? "good" : "bad");
    } else {
        std::snprintf(head, sizeof head, " no frame len %zu |", piece.bytes.size());
    }
    line += head + HexBytes(piece.bytes) + "\n";
    if (file_.writeOrStop(line))
        lines_++;
}

void sim_serial_log_pump(const char* in, unsigned n_in, const std::string& out) {
    if (!sim_serial_log.active())
        return;
    int64_t now = sim_timestamp();
    sim_serial_log.traffic(true, in, n_in, now);
    sim_serial_log.traffic(false, out.data(), (unsigned)out.size(), now);
    sim_serial_log.tick(now);
}
