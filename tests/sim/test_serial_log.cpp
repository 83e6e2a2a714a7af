// The serial sniffer: one line per frame in each direction, stray bytes and
// frames cut short on lines of their own, in the order they went over the line.
#include "ComFrame.h"
#include "SimSerialLog.h"
#include "Timestamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using orn::com::Frame;

const int64_t kT0 = 1765353600000000; // 2025-12-10 08:00 UTC

std::string Wire(const Frame& f, bool spoil = false) {
    std::vector<uint8_t> b = orn::com::encode(f, -1, spoil);
    return std::string(b.begin(), b.end());
}

std::string Hex(const std::string& bytes) {
    std::string s;
    char h[4];
    for (unsigned char b : bytes) {
        std::snprintf(h, sizeof h, " %02x", b);
        s += h;
    }
    return s;
}

class SerialLog : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = testing::TempDir() + "k730_serial_log_" + std::to_string(::getpid()) + ".txt";
        std::string error;
        ASSERT_TRUE(log_.start(path_, error)) << error;
    }
    void TearDown() override { ::unlink(path_.c_str()); }

    void Send(bool to_device, const std::string& bytes, int64_t at_ms) {
        log_.traffic(to_device, bytes.data(), (unsigned)bytes.size(), kT0 + at_ms * 1000);
    }
    // The lines written, each without its time stamp (24 characters).
    std::vector<std::string> Lines() {
        std::string error;
        EXPECT_TRUE(log_.stop(error)) << error;
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            EXPECT_GT(line.size(), 24u) << line;
            times_.push_back(line.substr(0, 23));
            lines.push_back(line.substr(24));
        }
        return lines;
    }

    SimSerialLog log_;
    std::string path_;
    std::vector<std::string> times_;
};

TEST_F(SerialLog, RequestAndReplyWithTheirCheckValues) {
    Frame request;
    request.object = 1;
    Frame reply;
    reply.object = 1;
    reply.type = orn::com::kData | orn::com::kFromDevice;
    reply.data.assign(36, 0x41);
    std::string r = Wire(request);
    // The request arrives in two pump runs; the reply leaves in one.
    Send(true, r.substr(0, 4), 1000);
    Send(true, r.substr(4), 1010);
    Send(false, Wire(reply), 1030);
    Frame pump;
    pump.variant = orn::com::kPump;
    pump.object = 80;
    Send(true, Wire(pump, true), 1500);

    std::vector<std::string> lines = Lines();
    std::vector<std::string> want = {
        "PC>K730 v3 obj 1 type 00 read len 0 check good |" + Hex(r),
        "K730>PC v3 obj 1 type c0 data len 36 check good |" + Hex(Wire(reply)),
        "PC>K730 v5 obj 80 type 00 read len 0 check bad |" + Hex(Wire(pump, true)),
    };
    EXPECT_EQ(lines, want);
    ASSERT_EQ(times_.size(), 3u);
    // Simulated time to the millisecond, at the frame's last byte.
    std::string date = orn::Timestamp(kT0 + 1000000).toIso();
    date[10] = ' ';
    EXPECT_EQ(times_[0], date + ".010");
    EXPECT_EQ(times_[1], date + ".030");
}

TEST_F(SerialLog, BytesOfNoFrameAreShownAsSuch) {
    Frame f;
    f.object = 3;
    std::string whole = Wire(f);
    Send(true, "xy", 0);
    Send(true, "ORN7", 5); // a false start: not a variant
    Send(true, whole, 10); // ends the stray run
    Send(true, whole.substr(0, 5), 100);
    log_.tick(kT0 + 150 * 1000);      // within the gap: may still complete
    log_.tick(kT0 + 181 * 1000);      // past it: the instrument has dropped it
    Send(true, whole.substr(5), 200); // the rest is stray too
    Send(false, "OR", 300);           // cut short when the log stops

    std::vector<std::string> lines = Lines();
    std::vector<std::string> want = {
        "PC>K730 no frame len 6 | 78 79 4f 52 4e 37",
        "PC>K730 v3 obj 3 type 00 read len 0 check good |" + Hex(whole),
        "PC>K730 no frame len 5 |" + Hex(whole.substr(0, 5)),
        "PC>K730 no frame len 4 |" + Hex(whole.substr(5)),
        "K730>PC no frame len 2 | 4f 52",
    };
    EXPECT_EQ(lines, want);
    ASSERT_EQ(times_.size(), 5u);
    EXPECT_EQ(times_[2].substr(19), ".100") << "stamped with its last byte";
}

TEST(SerialLogFile, AFileThatCannotBeOpenedIsRefusedWithItsReason) {
    SimSerialLog log;
    std::string error;
    EXPECT_FALSE(log.start("/nonexistent-dir/x.txt", error));
    EXPECT_EQ(error, "Cannot open serial log /nonexistent-dir/x.txt: No such file or directory");
    EXPECT_FALSE(log.active());
    EXPECT_FALSE(log.start("", error));
    EXPECT_TRUE(log.stop(error)) << "nothing running";
}

} // namespace
