// k730com: talks to the instrument (or the simulator) over its serial object
// protocol, the way PC software does: reads and writes objects, prints the
// replies decoded.
#include "ComFrame.h"
#include "LockstepSimulator.h"
#include "VersatileChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using orn::com::Frame;

namespace {

const char* const kUsage =
    "Usage: k730com [options] CONNECTION STEP... [-- SIMULATOR [ARG...]]\n"
    "CONNECTION\n"
    "  /dev/ttyUSB0, /dev/pts/3, COM1   serial line at 38400,n,8,1\n"
    "  HOST:PORT                        TCP, we connect (localhost:9900)\n"
    "  listen:PORT                      TCP, we wait for the instrument to connect\n"
    "                                   (port 0: any free one, printed first)\n"
    "STEPS, run in order\n"
    "  read OBJ [DATA]        read request; prints the reply\n"
    "  write OBJ [DATA]       write; prints the acknowledge or the error\n"
    "  send OBJ TYPE [DATA] [check=bad] [len=N]\n"
    "                         a frame without waiting (TYPE read, ack, data, write\n"
    "                         or a number); sends in a row go out in one piece\n"
    "  raw HEX                bytes as they are\n"
    "  recv [N]               wait for N frames (default 1) and print them\n"
    "  quiet MS               fail if a frame arrives within MS milliseconds\n"
    "  sleep MS               wait\n"
    "  await OBJ [DATA] at=I is=V [within=MS] [every=MS]\n"
    "                         read OBJ every MS (default 500) until byte I of the\n"
    "                         reply is V; fail after within (default --timeout)\n"
    "  console LINE           (lockstep only) a line for the simulator's console,\n"
    "                         e.g. console \"gas 2 100 30\"; its output is printed\n"
    "                         with \"sim: \" in front\n"
    "DOCKING STATION (object 71)\n"
    "  ds N [DATA]            receive telegram N (1-18) with DATA; prints the acknowledge\n"
    "  dsread N [SEL]         transmit telegram N (21-24); prints the answer decoded\n"
    "  station MS             keep the link for MS milliseconds: telegram 21 every\n"
    "                         second, printed when the status or phase changes\n"
    "PUMP (variant 5 frames, CRC-CCITT)\n"
    "  pump KEY=VALUE...      what the pump answers: answer81=HEX firmware=N patch=N\n"
    "                         serial=N type=N status=N flags=N errors=N charge=N\n"
    "                         run=N blind=0|1 silent=0|1 report=MS (run reports\n"
    "                         sent every MS while serving, 0 none)\n"
    "  serve MS               act as the pump for MS milliseconds: answer the\n"
    "                         instrument's requests 80, 81, 140, 141, acknowledge\n"
    "                         its writes 142 and 143, print what it asked for\n"
    "DATA  comma-separated: u8:N u16:N u32:N s8:N s16:N s32:N hex:0A1B str:TEXT\n"
    "      zeros:N now (the local time in seconds since 1980); - for none\n"
    "Options\n"
    "  --pump          variant 5 frames (CRC-CCITT) instead of variant 3\n"
    "  --timeout MS    how long to wait for a reply (default 3000)\n"
    "  --connect MS    how long listen: waits for the instrument (default 30000)\n"
    "Lockstep: with -- SIMULATOR [ARG...] at the end, k730com starts the simulator\n"
    "headless in virtual time and lets its clock run only while it waits itself;\n"
    "every time above is then simulated time. With listen: the simulator is told\n"
    "to connect; when the steps are done it is ended with quit.\n"
    "Exit: 0 done, 1 no reply or no connection, 2 usage, 3 an error reply came back,\n"
    "4 the simulator ended early or with an error.\n";

const long kSecondsTo1980 = 315532800L; // 1970-01-01 to 1980-01-01

struct UsageError {
    std::string what;
};

// ---- data items ------------------------------------------------------------------

// Decimal, or hex with 0x; nothing may follow.
long parseNumber(const std::string& text, long lo, long hi) {
    // strtoll reports overflow only through errno, so errno is cleared first. Base 0 also reads a
    // leading 0 as octal, so "010" is 8, and a leading minus sign is accepted.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // end must reach the terminator, so "12ms" fails. Empty text is rejected explicitly because
    // strtoll would return 0 with end already at the terminator.
    if (text.empty() || *end != 0 || errno != 0) {
        throw UsageError{"not a number: " + text};
    }
    // Both limits are inclusive.
    if (v < lo || v > hi) {
        throw UsageError{"out of range: " + text};
    }
    return static_cast<long>(v);
}

// Appends the low `bytes` bytes of v, least significant first, and drops the higher bytes. For
// example, putLe(out, 0x1234, 1) appends only 0x34.
void putLe(std::vector<uint8_t>& out, unsigned long v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Host seconds since the Unix epoch plus tm_gmtoff (the local offset east of UTC) give local
// wall-clock seconds, which are then moved to the 1980 epoch. This is the value the "now" data
// item sends.
long localSeconds1980() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<long>(now) + local.tm_gmtoff - kSecondsTo1980;
}

// Returns the digit's value, or -1 for anything that is not a hex digit, which parseHex treats as
// an error.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Spaces, colons and underscores are dropped before the digits are paired, so "0a:1B" and "0A 1b"
// both give 0A 1B. An empty string gives no bytes.
std::vector<uint8_t> parseHex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != ':' && c != '_') {
            digits.push_back(c);
        }
    }
    // Checked on the digits left after separators are removed, so "0A 1" fails here and not as a
    // bad digit.
    if (digits.size() % 2) {
        throw UsageError{"odd number of hex digits: " + text};
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = hexDigit(digits[i]);
        int lo = hexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            throw UsageError{"not hex: " + text};
        }
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

// Turns the DATA grammar into bytes, item by item in order, with numbers little-endian. For
// example, "u16:258,s8:-1,hex:0A" gives 02 01 FF 0A.
std::vector<uint8_t> parseData(const std::string& text) {
    std::vector<uint8_t> out;
    // Both "" and "-" mean no data; "" is also what optional() returns when no argument was given.
    if (text.empty() || text == "-") {
        return out;
    }
    std::size_t pos = 0;
    // Each pass takes the text up to the next comma as one item. An empty item, such as the one
    // after a trailing comma in "u8:1,", has no known kind and throws.
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        // str: takes the rest, commas included.
        std::string item =
            text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (item.compare(0, 4, "str:") == 0) {
            // Taken from the item's start to the end of the whole text, so "str:a,b" appends a , b
            // and ends parsing. A str: item can therefore only be the last one.
            std::string s = text.substr(pos + 4);
            out.insert(out.end(), s.begin(), s.end());
            break;
        }
        std::size_t colon = item.find(':');
        std::string kind = item.substr(0, colon);
        // An item without a colon has an empty value, so "u8" alone fails in parseNumber as not a
        // number.
        std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
        if (kind == "u8") {
            putLe(out, parseNumber(value, 0, 0xFF), 1);
        } else if (kind == "u16") {
            putLe(out, parseNumber(value, 0, 0xFFFF), 2);
        } else if (kind == "u32") {
            putLe(out, parseNumber(value, 0, 0xFFFFFFFFL), 4);
        } else if (kind == "s8") {
            // A negative value wraps when cast to unsigned long, so putLe keeps its
            // two's-complement low bytes: s16:-2 gives FE FF.
            putLe(out, static_cast<unsigned long>(parseNumber(value, -128, 127)), 1);
        } else if (kind == "s16") {
            putLe(out, static_cast<unsigned long>(parseNumber(value, -32768, 32767)), 2);
        } else if (kind == "s32") {
            putLe(out, static_cast<unsigned long>(parseNumber(value, -2147483648L, 2147483647L)),
                  4);
        } else if (kind == "hex") {
            std::vector<uint8_t> h = parseHex(value);
            out.insert(out.end(), h.begin(), h.end());
        } else if (kind == "zeros") {
            // zeros:3 appends three zero bytes. The cap of 8191 is the same one parseSteps uses
            // for len= and at=.
            out.insert(out.end(), static_cast<std::size_t>(parseNumber(value, 0, 8191)), 0);
        } else if (kind == "now" && value.empty()) {
            putLe(out, static_cast<unsigned long>(localSeconds1980()), 4);
        } else {
            throw UsageError{"unknown data item: " + item};
        }
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    return out;
}

// ---- printing --------------------------------------------------------------------

unsigned get16(const std::vector<uint8_t>& d, std::size_t at) {
    // Reads two bytes little-endian starting at `at`, so bytes 34 12 give 0x1234. There is no
    // bounds check here, so callers check the data size first.
    return d[at] | (d[at + 1] << 8);
}
long gets16(const std::vector<uint8_t>& d, std::size_t at) {
    // Reinterprets the 16 bits as signed, so FF FF reads as -1 and 00 80 as -32768.
    return static_cast<int16_t>(get16(d, at));
}
unsigned long get32(const std::vector<uint8_t>& d, std::size_t at) {
    // Combines two little-endian halves, low half first: 78 56 34 12 gives 0x12345678.
    return get16(d, at) | (static_cast<unsigned long>(get16(d, at + 2)) << 16);
}

// Formats the count as UTC after moving it to the Unix epoch, so 0 prints 1980-01-01 00:00:00. A
// value written by "now", which already holds local time, therefore shows the local clock.
std::string dateTime(unsigned long seconds1980) {
    std::time_t t = static_cast<std::time_t>(seconds1980 + kSecondsTo1980);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Builds text from at most n bytes starting at `at`, stopping early at the first zero byte or the
// end of d. Bytes outside 32..126 become '.'.
std::string text(const std::vector<uint8_t>& d, std::size_t at, std::size_t n) {
    std::string s;
    for (std::size_t i = at; i < at + n && i < d.size() && d[i]; ++i) {
        s.push_back(d[i] >= 32 && d[i] < 127 ? static_cast<char>(d[i]) : '.');
    }
    return s;
}

// Answers of the docking transmit telegrams 21 to 24.
void describeDocking(const std::vector<uint8_t>& d) {
    if (d.empty()) {
        return;
    }
    // A telegram is decoded only when its length matches its layout; any other answer is left as
    // the hex dump printFrame has already made.
    if (d[0] == 21 && d.size() == 4) {
        std::printf("  station: device status %u phase %u\n", d[2], d[3]);
    } else if (d[0] == 22 && d.size() == 17) {
        std::printf("  bump test status %u\n", d[1]);
        // Telegram 22: bytes 2..16 are five sensors of three alarm-time bytes each. Sensors whose
        // three bytes are all zero are not listed.
        for (int s = 0; s < 5; ++s) {
            const uint8_t* t = &d[2 + 3 * static_cast<std::size_t>(s)];
            if (t[0] || t[1] || t[2]) {
                std::printf("  sensor %d alarm times %u %u %u\n", s, t[0], t[1], t[2]);
            }
        }
    } else if (d[0] == 23 && d.size() == 7) {
        // A nonzero d[1] prints "span", zero prints "zero"; the same rule applies to telegram 24.
        std::printf("  %s results %u %u %u %u %u\n", d[1] ? "span" : "zero", d[2], d[3], d[4], d[5],
                    d[6]);
    } else if (d[0] == 24 && d.size() == 32) {
        // Telegram 24 holds five 6-byte sensor records from byte 2, each a result byte, a kind
        // byte and two signed 16-bit values, giving 2 + 5*6 = 32 bytes.
        for (int s = 0; s < 5; ++s) {
            std::size_t at = 2 + 6 * static_cast<std::size_t>(s);
            std::printf("  %s sensor %d result %u kind %u values %ld %ld\n", d[1] ? "span" : "zero",
                        s, d[at], d[at + 1], gets16(d, at + 2), gets16(d, at + 4));
        }
    }
}

// Prints a decoded reading under the hex dump for the objects it knows. A frame whose size does
// not match the expected layout is left as the dump only.
void describe(const Frame& f) {
    const std::vector<uint8_t>& d = f.data;
    // An error reply is decoded whatever its type bits are, as long as it carries exactly one code
    // byte.
    if (f.object == orn::com::kErrorObject && d.size() == 1) {
        std::printf("  error %u: %s\n", d[0], orn::com::errorText(d[0]).c_str());
        return;
    }
    // The bits under 0x60 hold the frame type, and only data frames are decoded further.
    if ((f.type & 0x60) != orn::com::kData) {
        return;
    }
    switch (f.object) {
    case 1:
        // Object 1 layout: 5 text bytes, a 16-bit version at 5, a 32-bit serial at 7, a 32-bit
        // date at 11, language in the low and region in the high nibble of byte 15, 16 text bytes
        // at 16, then four single bytes.
        if (d.size() == 36) {
            std::printf("  device \"%s\" version %u serial %lu\n", text(d, 0, 5).c_str(),
                        get16(d, 5), get32(d, 7));
            std::printf("  next inspection %s\n", dateTime(get32(d, 11)).c_str());
            std::printf("  language %u region %u\n", d[15] & 0x0F, d[15] >> 4);
            std::printf("  text \"%s\" position %u name %u options 0x%02x sensors 0x%02x\n",
                        text(d, 16, 16).c_str(), d[32], d[33], d[34], d[35]);
        }
        break;
    case 3:
        if (d.size() == 4) {
            std::printf("  time %lu (%s)\n", get32(d, 0), dateTime(get32(d, 0)).c_str());
        }
        break;
    case 4:
        // Only the 126-byte form is decoded, and only the serial at 2 and the language and region
        // nibbles at byte 6.
        if (d.size() == 126) {
            std::printf("  language %u region %u serial %lu\n", d[6] & 0x0F, d[6] >> 4,
                        get32(d, 2));
        }
        break;
    case 5:
        if (d.size() == 19) {
            std::printf("  entry %u gas %u unit %u exponent %d lel %u a1 %ld a2 %ld a3 %ld "
                        "stel %ld twa %ld calgas %ld\n",
                        d[0], d[1], d[2], static_cast<int8_t>(d[3]), d[4], gets16(d, 5),
                        gets16(d, 7), gets16(d, 9), gets16(d, 11), gets16(d, 13), gets16(d, 15));
        }
        break;
    case 6:
        // Object 6 is a run of 17-byte records, each an index byte followed by 16 text bytes. A
        // partial record at the end is ignored.
        for (std::size_t at = 0; at + 17 <= d.size(); at += 17) {
            std::printf("  text %u \"%s\"\n", d[at], text(d, at + 1, 16).c_str());
        }
        break;
    case 8:
        if (d.size() == 4) {
            std::printf("  bump test interval %u days, calibration interval %u days\n", get16(d, 0),
                        get16(d, 2));
        }
        break;
    case 30:
        if (d.size() == 88) {
            std::printf("  time %lu (%s)\n", get32(d, 0), dateTime(get32(d, 0)).c_str());
            // After the 4-byte time come twelve 7-byte channels: gas, unit, a signed exponent, a
            // 16-bit status and a signed 16-bit value, giving 4 + 12*7 = 88 bytes.
            for (int ch = 0; ch < 12; ++ch) {
                std::size_t at = 4 + 7 * static_cast<std::size_t>(ch);
                unsigned status = get16(d, at + 3);
                // A channel with gas 0 and status 0x8000 is not listed.
                if (d[at] == 0 && status == 0x8000) {
                    continue;
                }
                std::printf("  channel %d gas %u unit %u exponent %d status 0x%04x value %ld\n",
                            ch + 1, d[at], d[at + 1], static_cast<int8_t>(d[at + 2]), status,
                            gets16(d, at + 5));
            }
        }
        break;
    case 71:
        describeDocking(d);
        break;
    case 99:
        if (d.size() == 4) {
            std::printf("  cookie %lu\n", get32(d, 0));
        }
        break;
    default:
        break;
    }
}

// A frame whose check failed is marked with a prefix but is still dumped and decoded. Only the
// 0x60 bits of the type are named. The flush makes each frame appear at once even when stdout is a
// pipe.
void printFrame(const Frame& f, bool checkOk) {
    std::printf("%sobj %u %s %zu%s", checkOk ? "" : "bad check: ", f.object,
                orn::com::typeName(static_cast<uint8_t>(f.type & 0x60)).c_str(), f.data.size(),
                f.data.empty() ? "" : ":");
    for (uint8_t b : f.data) {
        std::printf(" %02x", b);
    }
    std::printf("\n");
    describe(f);
    std::fflush(stdout);
}

// ---- the session -----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// The session's clock: the host's, or in lockstep the simulator's, which
// moves only while we wait.
class Pace {
public:
    // start_ is taken at construction, so host-clock times count from when this Pace is made. In
    // lockstep the simulator's clock is read instead and start_ goes unused.
    explicit Pace(LockstepSimulator* sim) : sim_(sim), start_(Clock::now()) {}

    long nowMs() const {
        if (sim_) {
            return sim_->nowMs();
        }
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    }
    // This is the only way the session lets time pass. In lockstep, advance(ms) is what moves the
    // simulator's clock, so every wait loop calls idle instead of sleeping directly.
    void idle(long ms) {
        if (sim_) {
            sim_->advance(ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
    }
    LockstepSimulator* simulator() const { return sim_; }

private:
    LockstepSimulator* sim_; // not owned; null on the host's clock
    Clock::time_point start_;
};

// Outgoing bytes are collected with queue and leave together on flush. Incoming bytes pass through
// one FrameReader, so several frames that arrive in a single read are handed out by later receive
// calls.
class Session {
public:
    Session(orn::VersatileChannel& channel, Pace& pace, int timeoutMs)
        : channel_(channel), pace_(pace), timeoutMs_(timeoutMs) {}

    // Only appends; nothing is written until flush.
    void queue(const std::vector<uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

    // Writes until the whole queue is out, continuing after partial writes. A write error, or
    // --timeout passing since the flush began, makes it return false.
    bool flush() {
        std::size_t done = 0;
        long start = pace_.nowMs();
        while (done < out_.size()) {
            int n = channel_.write(reinterpret_cast<const char*>(out_.data() + done),
                                   static_cast<unsigned>(out_.size() - done));
            if (n < 0 || pace_.nowMs() - start > timeoutMs_) {
                std::fprintf(stderr, "k730com: write failed\n");
                return false;
            }
            done += static_cast<std::size_t>(n);
            // A write that accepts nothing pauses 2 ms so the loop does not spin, and in lockstep
            // this lets simulated time move.
            if (n == 0) {
                pace_.idle(2);
            }
        }
        out_.clear();
        return true;
    }

    // Waits up to ms for the next frame the instrument sends.
    bool receive(Frame& frame, bool& checkOk, long ms) {
        long start = pace_.nowMs();
        for (;;) {
            // Frames already decoded from earlier reads are returned before any new read, so one
            // read carrying two frames serves two receive calls.
            if (reader_.next(frame, checkOk)) {
                return true;
            }
            char buf[512];
            int n = channel_.read(buf, sizeof buf);
            // A negative read means the connection is gone. The message is printed only once
            // however many calls see it, and lost() lets callers tell this case from a plain
            // timeout.
            if (n < 0) {
                if (!lost_) {
                    std::fprintf(stderr, "k730com: connection lost\n");
                }
                lost_ = true;
                return false;
            }
            if (n > 0) {
                reader_.feed(reinterpret_cast<const uint8_t*>(buf), static_cast<std::size_t>(n));
                // After new bytes arrive the reader is tried again at once; the deadline is
                // checked only when a read brings nothing.
                continue;
            }
            // With ms of 0 there is still one read attempt before giving up.
            if (pace_.nowMs() - start >= ms) {
                return false;
            }
            pace_.idle(2);
        }
    }

    int timeout() const { return timeoutMs_; }
    bool lost() const { return lost_; }
    Pace& pace() { return pace_; }

private:
    orn::VersatileChannel& channel_;
    Pace& pace_;
    int timeoutMs_;
    std::vector<uint8_t> out_;
    orn::com::FrameReader reader_;
    bool lost_ = false;
};

uint8_t parseType(const std::string& t) {
    if (t == "read")
        return orn::com::kRead;
    if (t == "ack")
        return orn::com::kAck;
    if (t == "data")
        return orn::com::kData;
    if (t == "write")
        return orn::com::kWrite;
    // A name maps to the library's type constant. A number keeps only its top three bits, so "send
    // 5 data" and "send 5 0x65" differ only if kData is not 0x60.
    return static_cast<uint8_t>(parseNumber(t, 0, 0xFF) & 0xE0);
}

// Defaults apply unless the command line overrides them. main sets lockstep when a "-- SIMULATOR"
// part is present, and parseSteps reads both variant and lockstep.
struct Options {
    orn::com::Variant variant = orn::com::kPc;
    int timeoutMs = 3000;
    int connectMs = 30000;
    bool lockstep = false;
};

// Opens CONNECTION through the channel at 38400,n,8,1 for serial lines. If the channel ends up on
// its listener, it then waits up to --connect for one client before any step runs.
bool openChannel(orn::VersatileChannel& channel, const std::string& name, const Options& o,
                 Pace& pace) {
    channel.provideOwnPorts();
    channel.provideOwnListener();
    channel.setSerialDCS("38400,n,8,1");
    int result = channel.open(name.c_str());
    if (result < 0 || !channel.isOpen()) {
        std::fprintf(stderr, "k730com: cannot open %s (%d)\n", name.c_str(), result);
        return false;
    }
    orn::SocketListener* listener = channel.listener();
    // A client has to be waited for only when the active endpoint is the listener; otherwise the
    // channel is ready now.
    if (channel.active() != listener) {
        return true;
    }
    // The port is printed before waiting, so with listen:0 the caller learns which free port was
    // picked.
    std::printf("listening on 127.0.0.1:%u\n", listener->port());
    std::fflush(stdout);
    // In lockstep the simulator is sent a connect command to this port, so the steps need no
    // separate console line for it.
    if (LockstepSimulator* sim = pace.simulator()) {
        sim->command("connect 127.0.0.1:" + std::to_string(listener->port()));
    }
    long start = pace.nowMs();
    while (!listener->acceptClient()) {
        if (pace.nowMs() - start > o.connectMs) {
            std::fprintf(stderr, "k730com: nobody connected to port %u\n", listener->port());
            return false;
        }
        // In lockstep, idle advances simulated time, which gives the simulator the chance to act
        // on the connect command.
        pace.idle(5);
    }
    return true;
}

// ---- the pump model --------------------------------------------------------------

// What the client answers when it acts as the pump.
struct PumpModel {
    // answer81 is sent byte for byte as the data of object 81. The numeric fields are packed by
    // info, statusBytes and runReport.
    std::vector<uint8_t> answer81{0, 0};
    long firmware = 210;
    long patch = 0;
    long serial = 1;
    long type = 1;
    long status = 0;
    long flags = 1; // bit 0: registered
    long errors = 0;
    long charge = 80;
    long run = 0;
    long blind = 0;
    long silent = 0;
    long reportMs = 0;

    // Parses one KEY=VALUE. Numeric keys go through a table of member pointers with their upper
    // limits, each with a lower limit of 0. parseSteps calls this on a throwaway model to reject
    // bad settings early, and run calls it on the real one.
    void set(const std::string& key, const std::string& value) {
        if (key == "answer81") {
            answer81 = parseHex(value);
            return;
        }
        struct Field {
            const char* name;
            long PumpModel::*field;
            long hi;
        };
        static const Field fields[] = {
            {"firmware", &PumpModel::firmware, 0xFFFF},
            {"patch", &PumpModel::patch, 0xFF},
            {"serial", &PumpModel::serial, 0xFFFFFFFFL},
            {"type", &PumpModel::type, 0xFF},
            {"status", &PumpModel::status, 0xFF},
            {"flags", &PumpModel::flags, 0xFF},
            {"errors", &PumpModel::errors, 0xFFFF},
            {"charge", &PumpModel::charge, 0xFF},
            {"run", &PumpModel::run, 0xFF},
            {"blind", &PumpModel::blind, 1},
            {"silent", &PumpModel::silent, 1},
            {"report", &PumpModel::reportMs, 3600000},
        };
        for (const Field& f : fields) {
            if (key == f.name) {
                // Writes the member the table entry points to; the key "report" sets reportMs.
                this->*f.field = parseNumber(value, 0, f.hi);
                return;
            }
        }
        throw UsageError{"unknown pump setting: " + key};
    }

    // Returns 16 bytes, all zero except firmware little-endian at 2-3, patch at 4, serial
    // little-endian at 6-9 and type at 15. For example, firmware 210 gives d[2] = 0xD2 and d[3] =
    // 0.
    std::vector<uint8_t> info() const {
        std::vector<uint8_t> d(16, 0);
        d[2] = static_cast<uint8_t>(firmware);
        d[3] = static_cast<uint8_t>(firmware >> 8);
        d[4] = static_cast<uint8_t>(patch);
        for (int i = 0; i < 4; ++i) {
            d[6 + i] = static_cast<uint8_t>(static_cast<unsigned long>(serial) >> (8 * i));
        }
        d[15] = static_cast<uint8_t>(type);
        return d;
    }
    // Returns status, flags, then errors little-endian; errors=258 gives the last two bytes 02 01.
    std::vector<uint8_t> statusBytes() const {
        return {static_cast<uint8_t>(status), static_cast<uint8_t>(flags),
                static_cast<uint8_t>(errors), static_cast<uint8_t>(errors >> 8)};
    }
    // Returns a zero byte, then blind, charge and run. The same bytes answer request 80 and form
    // the periodic report in servePump.
    std::vector<uint8_t> runReport() const {
        return {0, static_cast<uint8_t>(blind), static_cast<uint8_t>(charge),
                static_cast<uint8_t>(run)};
    }
};

// kSend covers both send and raw, which only queue bytes. kRead and kWrite also cover dsread and
// ds.
enum class StepKind {
    kRead,
    kWrite,
    kSend,
    kRecv,
    kQuiet,
    kSleep,
    kAwait,
    kStation,
    kPump,
    kServe,
    kConsole
};

// Holds one parsed step. Which fields matter depends on kind; the rest keep their defaults.
struct Step {
    StepKind kind = StepKind::kSend;
    std::vector<uint8_t> bytes; // the frame or raw bytes to send
    uint8_t object = 0;
    long count = 0; // frames for recv; milliseconds for quiet, sleep, station and serve
    // await: the byte to watch, its value, how long and how often to ask
    long at = -1;
    long is = -1;
    long within = -1;
    long every = 500;
    std::vector<std::pair<std::string, std::string>> settings; // pump
    std::string line;                                          // console
};

// These words start a new step. optional() stops at them, so a DATA argument can never be one of
// these words.
bool isStepWord(const std::string& w) {
    static const char* const words[] = {"read",    "write", "send",  "raw",    "recv",
                                        "quiet",   "sleep", "await", "ds",     "dsread",
                                        "station", "pump",  "serve", "console"};
    for (const char* word : words) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

// All steps are read before anything is sent, so a typo sends nothing.
std::vector<Step> parseSteps(const std::vector<std::string>& words, const Options& o) {
    std::vector<Step> steps;
    std::size_t i = 0;
    // next() takes a required argument and throws if the words have run out. words[i - 1] always
    // exists here because next is only called after the step word itself has been taken.
    auto next = [&]() -> std::string {
        if (i >= words.size()) {
            throw UsageError{"missing argument after " + words[i - 1]};
        }
        return words[i++];
    };
    // optional() takes the next word only if it is not a step word, and otherwise returns an empty
    // string, which parseData reads as no data. For example, "read 3 recv" gives a read with no
    // data followed by a recv step.
    auto optional = [&]() -> std::string {
        return i < words.size() && !isStepWord(words[i]) ? words[i++] : std::string();
    };
    while (i < words.size()) {
        std::string word = words[i++];
        Step st;
        st.kind = StepKind::kSend;
        if (word == "read" || word == "write" || word == "send") {
            Frame f;
            f.variant = o.variant;
            f.object = static_cast<uint8_t>(parseNumber(next(), 0, 255));
            // declared stays -1 unless len= is given. declared and spoil are passed to encode
            // together with the frame.
            long declared = -1;
            bool spoil = false;
            if (word == "send") {
                f.type = parseType(next());
                // Extras may come in any order. A word that is neither check=bad nor len= is taken
                // as DATA, and a later one replaces an earlier one.
                for (std::string extra = optional(); !extra.empty(); extra = optional()) {
                    if (extra == "check=bad") {
                        spoil = true;
                    } else if (extra.compare(0, 4, "len=") == 0) {
                        declared = parseNumber(extra.substr(4), 0, 8191);
                    } else {
                        f.data = parseData(extra);
                    }
                }
            } else {
                f.type = word == "read" ? orn::com::kRead : orn::com::kWrite;
                // read and write accept at most one DATA word.
                f.data = parseData(optional());
                st.kind = word == "read" ? StepKind::kRead : StepKind::kWrite;
            }
            st.object = f.object;
            st.bytes = orn::com::encode(f, declared, spoil);
        } else if (word == "ds" || word == "dsread") {
            // Docking telegrams: the number, then its data.
            bool tx = word == "dsread";
            // Docking frames keep Frame's default variant whatever --pump says.
            Frame f;
            f.object = 71;
            f.type = tx ? orn::com::kRead : orn::com::kWrite;
            // The telegram number is range-checked by direction: 1-18 for ds and 21-24 for dsread.
            // For example, "dsread 22 1" gives data 16 01.
            f.data.push_back(static_cast<uint8_t>(parseNumber(next(), tx ? 21 : 1, tx ? 24 : 18)));
            std::string rest = optional();
            if (tx && !rest.empty()) {
                f.data.push_back(static_cast<uint8_t>(parseNumber(rest, 0, 255)));
            } else if (!rest.empty()) {
                std::vector<uint8_t> d = parseData(rest);
                f.data.insert(f.data.end(), d.begin(), d.end());
            }
            st.kind = tx ? StepKind::kRead : StepKind::kWrite;
            st.object = 71;
            st.bytes = orn::com::encode(f);
        } else if (word == "await") {
            Frame f;
            f.variant = o.variant;
            f.type = orn::com::kRead;
            f.object = static_cast<uint8_t>(parseNumber(next(), 0, 255));
            st.kind = StepKind::kAwait;
            st.object = f.object;
            // within starts as --timeout; every stays 500 unless every= is given.
            st.within = o.timeoutMs;
            for (std::string extra = optional(); !extra.empty(); extra = optional()) {
                if (extra.compare(0, 3, "at=") == 0) {
                    st.at = parseNumber(extra.substr(3), 0, 8191);
                } else if (extra.compare(0, 3, "is=") == 0) {
                    st.is = parseNumber(extra.substr(3), 0, 255);
                } else if (extra.compare(0, 7, "within=") == 0) {
                    st.within = parseNumber(extra.substr(7), 1, 3600000);
                } else if (extra.compare(0, 6, "every=") == 0) {
                    st.every = parseNumber(extra.substr(6), 10, 3600000);
                } else {
                    f.data = parseData(extra);
                }
            }
            // at and is start at -1, and parseNumber only yields values of 0 or more here, so -1
            // means the option was not given.
            if (st.at < 0 || st.is < 0) {
                throw UsageError{"await needs at=I and is=V"};
            }
            st.bytes = orn::com::encode(f);
        } else if (word == "station" || word == "serve") {
            st.kind = word == "station" ? StepKind::kStation : StepKind::kServe;
            st.count = parseNumber(next(), 0, 3600000);
        } else if (word == "pump") {
            st.kind = StepKind::kPump;
            PumpModel probe; // a wrong setting fails before anything is sent
            for (std::string kv = optional(); !kv.empty(); kv = optional()) {
                std::size_t eq = kv.find('=');
                if (eq == std::string::npos) {
                    throw UsageError{"pump settings are KEY=VALUE: " + kv};
                }
                st.settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
                probe.set(st.settings.back().first, st.settings.back().second);
            }
        } else if (word == "console") {
            // lockstep is already known here because main sets it before calling parseSteps.
            if (!o.lockstep) {
                throw UsageError{"console needs a simulator after --"};
            }
            st.kind = StepKind::kConsole;
            st.line = next();
        } else if (word == "raw") {
            // raw keeps kind kSend, so its bytes are queued like a send and can leave together
            // with neighbouring sends.
            st.bytes = parseHex(next());
        } else if (word == "recv") {
            std::string n = optional();
            st.kind = StepKind::kRecv;
            // recv with no count waits for one frame.
            st.count = n.empty() ? 1 : parseNumber(n, 1, 1000);
        } else if (word == "quiet" || word == "sleep") {
            st.kind = word == "quiet" ? StepKind::kQuiet : StepKind::kSleep;
            st.count = parseNumber(next(), 0, 3600000);
        } else {
            throw UsageError{"unknown step: " + word};
        }
        steps.push_back(st);
    }
    return steps;
}

// Sends a frame and waits for the next one the instrument sends.
bool ask(Session& s, const std::vector<uint8_t>& frame, Frame& reply, bool& ok) {
    // Any sends still queued leave in the same flush, ahead of frame. The reply is simply the next
    // frame received, whatever its object.
    s.queue(frame);
    return s.flush() && s.receive(reply, ok, s.timeout());
}

// Reads until byte `at` of the answer is `is`; the exit code.
int awaitValue(Session& s, const Step& st) {
    // Each round sends the same read and checks the reply. A reply counts only if its check
    // passed, it is a data frame for the object asked, and it is long enough to have byte at; at=2
    // is=5 matches data 00 00 05. Anything else leads to another round after `every` ms, until
    // `within` has passed since the start.
    long start = s.pace().nowMs();
    Frame last;
    bool seen = false;
    for (;;) {
        Frame reply;
        bool ok = false;
        if (ask(s, st.bytes, reply, ok)) {
            if (ok && reply.object == st.object && (reply.type & 0x60) == orn::com::kData &&
                reply.data.size() > static_cast<std::size_t>(st.at) &&
                reply.data[static_cast<std::size_t>(st.at)] == st.is) {
                printFrame(reply, ok);
                return 0;
            }
            last = reply;
            seen = true;
        } else if (s.lost()) {
            return 1;
        }
        // The deadline is checked only after each exchange, so the last poll may start just before
        // within ends and then wait up to --timeout for its reply.
        if (s.pace().nowMs() - start >= st.within) {
            std::printf("await %u: byte %ld did not become %ld within %ld ms\n", st.object, st.at,
                        st.is, st.within);
            if (seen) {
                // The last non-matching reply, if there was one, is shown to explain the failure.
                std::printf("last ");
                printFrame(last, true);
            }
            return 1;
        }
        s.pace().idle(st.every);
    }
}

// The docking station's side of the link supervision: a status telegram every
// second; the exit code.
int keepStation(Session& s, long ms, int& lastStatus, int& lastPhase) {
    // The telegram 21 request is built once and sent every round. lastStatus and lastPhase belong
    // to run and start at -1, which no byte equals, so the first answer is always printed.
    Frame f;
    f.object = 71;
    f.type = orn::com::kRead;
    f.data = {21};
    std::vector<uint8_t> request = orn::com::encode(f);
    Pace& pace = s.pace();
    long start = pace.nowMs();
    do {
        long round = pace.nowMs();
        Frame reply;
        bool ok = false;
        // A missing reply ends the step with 1, unlike await, which keeps asking.
        if (!ask(s, request, reply, ok)) {
            std::printf("no reply to the station's telegram 21\n");
            return 1;
        }
        // Answers of any other shape are ignored.
        if (ok && reply.object == 71 && reply.data.size() == 4 &&
            (reply.data[2] != lastStatus || reply.data[3] != lastPhase)) {
            lastStatus = reply.data[2];
            lastPhase = reply.data[3];
            std::printf("station: device status %d phase %d\n", lastStatus, lastPhase);
            std::fflush(stdout);
        }
        // Pads each round to one second from its start, so a reply after 120 ms leaves 880 ms
        // idle. The pad is skipped when it would reach the end of the step.
        long left = 1000 - (pace.nowMs() - round);
        if (left > 0 && pace.nowMs() - start + left < ms) {
            pace.idle(left);
        }
    } while (pace.nowMs() - start < ms);
    return 0;
}

// Builds one frame in the pump variant, whatever --pump says, and sends it at once.
void sendPumpFrame(Session& s, uint8_t object, uint8_t type, std::vector<uint8_t> data) {
    Frame f;
    f.variant = orn::com::kPump;
    f.object = object;
    f.type = type;
    f.data = std::move(data);
    s.queue(orn::com::encode(f));
    s.flush();
}

// Acts as the pump for `ms` milliseconds; the exit code.
int servePump(Session& s, const PumpModel& pump, long ms) {
    Pace& pace = s.pace();
    long start = pace.nowMs();
    // Each pass sends a run report if one is due, then waits up to 10 ms for a frame and answers
    // it; the short wait keeps reports close to schedule. Reports are due at 0, reportMs,
    // 2*reportMs and so on, and none are sent when reportMs is 0 or silent is set.
    long nextReport = 0;
    while (pace.nowMs() - start < ms) {
        if (pump.reportMs > 0 && !pump.silent && pace.nowMs() - start >= nextReport) {
            sendPumpFrame(s, 80, orn::com::kData, pump.runReport());
            std::printf("pump: run report run=%ld charge=%ld\n", pump.run, pump.charge);
            std::fflush(stdout);
            nextReport += pump.reportMs;
        }
        Frame f;
        bool ok = false;
        if (!s.receive(f, ok, 10)) {
            if (s.lost()) {
                return 1;
            }
            continue;
        }
        uint8_t type = f.type & 0x60;
        // Only frames with a good check, the pump variant and kFromDevice set are served; anything
        // else is printed and skipped.
        if (!ok || f.variant != orn::com::kPump || !(f.type & orn::com::kFromDevice)) {
            std::printf("pump: not for the pump: ");
            printFrame(f, ok);
            continue;
        }
        if (type == orn::com::kRead) {
            std::printf("pump: request %u\n", f.object);
            std::vector<uint8_t> d;
            bool known = true;
            switch (f.object) {
            case 81:
                d = pump.answer81;
                break;
            case 140:
                d = pump.info();
                break;
            case 141:
                d = pump.statusBytes();
                break;
            case 80:
                d = pump.runReport();
                break;
            default:
                known = false;
                break;
            }
            // An unknown object gets no answer. silent suppresses every answer, but requests are
            // still printed.
            if (known && !pump.silent) {
                sendPumpFrame(s, f.object, orn::com::kData, d);
            }
        } else if (type == orn::com::kWrite) {
            if (f.object == 142) {
                std::printf("pump: register\n");
            } else if (f.object == 143 && f.data.size() == 1) {
                std::printf("pump: lamp %u\n", f.data[0]);
            } else {
                std::printf("pump: write %u\n", f.object);
            }
            // Every write, known or not, is acknowledged with empty data unless silent is set.
            if (!pump.silent) {
                sendPumpFrame(s, f.object, orn::com::kAck, {});
            }
        } else {
            // Any other type is printed with the name of its full type byte.
            std::printf("pump: frame %u %s\n", f.object, orn::com::typeName(f.type).c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}

// Runs the steps; the exit code.
int run(Session& s, const std::vector<Step>& steps) {
    // Steps run in order. send and raw only queue bytes, so sends in a row leave in one flush made
    // by the next other step or at the end. result becomes 3 once an error reply is seen and is
    // returned at the end unless a later step fails first.
    int result = 0;
    // One pump model serves the whole run: pump steps change it cumulatively, and each serve step
    // uses its values at that point.
    PumpModel pump;
    // Kept across station steps, so a later station step prints only changes since the previous
    // one.
    int stationStatus = -1;
    int stationPhase = -1;
    for (const Step& st : steps) {
        if (st.kind == StepKind::kSend) {
            s.queue(st.bytes);
            continue;
        }
        int rc = 0;
        switch (st.kind) {
        case StepKind::kAwait:
            // Steps that do their own sending flush the queue first, so earlier sends go out
            // before them.
            rc = s.flush() ? awaitValue(s, st) : 1;
            break;
        case StepKind::kStation:
            rc = s.flush() ? keepStation(s, st.count, stationStatus, stationPhase) : 1;
            break;
        case StepKind::kPump:
            // These settings were already checked by parseSteps on a probe model.
            for (const auto& kv : st.settings) {
                pump.set(kv.first, kv.second);
            }
            continue;
        case StepKind::kConsole:
            // What was queued goes out first, as it would in the session's order.
            if (!s.flush()) {
                return 1;
            }
            // simulator() is not null here because parseSteps accepts console only in lockstep.
            s.pace().simulator()->command(st.line);
            continue;
        case StepKind::kServe:
            rc = s.flush() ? servePump(s, pump, st.count) : 1;
            break;
        default:
            break;
        }
        if (rc != 0) {
            return rc;
        }
        // await, station and serve have already done their whole exchange; the remaining kinds
        // send their own bytes below.
        if (st.kind == StepKind::kAwait || st.kind == StepKind::kStation ||
            st.kind == StepKind::kServe) {
            continue;
        }
        // For recv, quiet and sleep the bytes are empty, so this only flushes what earlier sends
        // queued.
        s.queue(st.bytes);
        if (!s.flush()) {
            return 1;
        }
        Frame reply;
        bool ok = false;
        switch (st.kind) {
        case StepKind::kRead:
        case StepKind::kWrite:
            if (!s.receive(reply, ok, s.timeout())) {
                std::printf("no reply to %s %u\n", st.kind == StepKind::kRead ? "read" : "write",
                            st.object);
                return 1;
            }
            printFrame(reply, ok);
            // An error-object reply or a failed check sets exit code 3, but the remaining steps
            // still run.
            if (reply.object == orn::com::kErrorObject || !ok) {
                result = 3;
            }
            break;
        case StepKind::kRecv:
            for (long k = 0; k < st.count; ++k) {
                if (!s.receive(reply, ok, s.timeout())) {
                    std::printf("received %ld of %ld frames\n", k, st.count);
                    return 1;
                }
                printFrame(reply, ok);
            }
            break;
        case StepKind::kQuiet:
            // Here a received frame is the failure: any frame within count ms ends the run with 1.
            if (s.receive(reply, ok, static_cast<int>(st.count))) {
                std::printf("unexpected ");
                printFrame(reply, ok);
                return 1;
            }
            break;
        case StepKind::kSleep:
            s.pace().idle(st.count);
            break;
        default:
            break;
        }
    }
    // Sends at the end of the list are flushed here; if that flush fails, the result becomes 1.
    return s.flush() ? result : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    // Options come first and must start with "--". The first other word is CONNECTION, and
    // everything after it is steps, up to an optional "--" that begins the simulator command.
    int a = 1;
    try {
        for (; a < argc && argv[a][0] == '-' && argv[a][1] == '-'; ++a) {
            std::string opt = argv[a];
            if (opt == "--help") {
                std::fputs(kUsage, stdout);
                return 0;
            }
            if (opt == "--pump") {
                o.variant = orn::com::kPump;
            } else if ((opt == "--timeout" || opt == "--connect") && a + 1 < argc) {
                // --timeout and --connect share the range 1..3600000. If the value is missing, the
                // word falls through to the unknown-option error.
                int ms = static_cast<int>(parseNumber(argv[++a], 1, 3600000));
                (opt == "--timeout" ? o.timeoutMs : o.connectMs) = ms;
            } else {
                throw UsageError{"unknown option: " + opt};
            }
        }
        if (a >= argc) {
            throw UsageError{"no connection given"};
        }
        std::string name = argv[a++];
        std::vector<std::string> words(argv + a, argv + argc);
        std::vector<std::string> simCommand;
        // Only the first "--" splits the words; any later ones stay part of the simulator command.
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "--") {
                simCommand.assign(words.begin() + static_cast<long>(i) + 1, words.end());
                words.resize(i);
                o.lockstep = true;
                if (simCommand.empty()) {
                    throw UsageError{"no simulator given after --"};
                }
                break;
            }
        }
        // Steps are parsed before the simulator starts or the line opens, so a usage error starts
        // nothing.
        std::vector<Step> steps = parseSteps(words, o);
        std::unique_ptr<LockstepSimulator> sim;
        if (o.lockstep) {
            sim = std::make_unique<LockstepSimulator>();
            // If the simulator fails to start, the exit code is 4 and no connection is opened.
            if (!sim->start(simCommand)) {
                return 4;
            }
        }
        // Pace must exist before openChannel, because in lockstep both the listener wait and the
        // connect command go through it.
        Pace pace(sim.get());
        orn::VersatileChannel channel;
        int rc = 1;
        if (openChannel(channel, name, o, pace)) {
            Session session(channel, pace, o.timeoutMs);
            rc = run(session, steps);
        }
        if (sim) {
            // finish ends the simulator after the steps. A nonzero exit code from it turns a
            // successful run into 4 but leaves an earlier failure code as it is.
            int simRc = sim->finish();
            if (simRc != 0) {
                std::printf("k730com: the simulator ended with exit code %d\n", simRc);
                if (rc == 0) {
                    rc = 4;
                }
            }
        }
        channel.close();
        return rc;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "k730com: %s\n%s", e.what.c_str(), kUsage);
        return 2;
    }
}
