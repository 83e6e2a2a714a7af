// Serial throughput: reads the whole data logger over TCP, as PC software
// does, and compares the wall time with what an instrument at 38400 baud
// (3840 bytes/s) needs for the same frames.
//
// The benchmark listens on a loopback port and starts the simulator with
// `-con 127.0.0.1:PORT` (wall clock, the pump's 40 bytes per 10 ms), so the
// simulator is the TCP client, as with a terminal server. It sets a 1 s
// logger interval with six channels, waits for full blocks, then reads the
// logger from the oldest block to the end, several passes in a row.
//
// Usage: bench_serial K730SIM [--blocks N] [--passes N] [--gui] [--keep-log FILE]
#include "ComFrame.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using orn::com::Frame;

constexpr double kBaudBytesPerSecond = 3840; // 38400 baud, 10 bits per byte
constexpr double kTarget = 0.75;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_serial: %s\n", what.c_str());
    std::exit(1);
}

class Peer {
public:
    ~Peer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void take(int fd) {
        fd_ = fd;
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    // Sends one frame; false when the peer is gone.
    bool send(const Frame& f, size_t* bytes) {
        std::vector<uint8_t> wire = orn::com::encode(f);
        *bytes = wire.size();
        return ::send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) == (ssize_t)wire.size();
    }

    // Waits for the next frame from the device. `first` is set when its first
    // byte arrived; `bytes` is its size on the wire.
    bool receive(Frame& f, double timeout_s, Clock::time_point* first, size_t* bytes) {
        Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(timeout_s));
        bool seen = reader_.pending() > 0;
        if (seen)
            *first = Clock::now();
        for (;;) {
            bool ok;
            if (reader_.next(f, ok)) {
                *bytes = orn::com::kHeaderSize + f.data.size() + 2;
                return ok;
            }
            int left =
                (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())
                    .count();
            if (left <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                continue;
            uint8_t buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            if (!seen) {
                *first = Clock::now();
                seen = true;
            }
            reader_.feed(buf, (size_t)n);
        }
    }

private:
    int fd_ = -1;
    orn::com::FrameReader reader_;
};

struct Exchange {
    size_t out = 0, in = 0; // bytes on the wire
    double turnaround = 0;  // request sent -> first reply byte
    double stream = 0;      // first -> last reply byte
    size_t data = 0;        // reply data bytes
};

bool Request(Peer& peer, uint8_t object, uint8_t type, const std::vector<uint8_t>& data,
             Frame& reply, Exchange* ex = nullptr, double timeout_s = 3) {
    Frame f;
    f.object = object;
    f.type = type;
    f.data = data;
    Exchange e;
    Clock::time_point t0 = Clock::now();
    if (!peer.send(f, &e.out))
        return false;
    Clock::time_point first = t0;
    // Late answers to earlier requests (while the firmware was starting) are passed over.
    do {
        if (!peer.receive(reply, timeout_s, &first, &e.in))
            return false;
    } while (reply.object != object && reply.object != orn::com::kErrorObject);
    Clock::time_point t1 = Clock::now();
    e.turnaround = Seconds(t0, first);
    e.stream = Seconds(first, t1);
    e.data = reply.data.size();
    if (ex)
        *ex = e;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: bench_serial K730SIM [--blocks N] [--passes N] [--gui] "
                             "[--keep-log FILE]\n");
        return 2;
    }
    std::string sim = argv[1];
    int blocks = 2, passes = 10;
    bool gui = false;
    std::string log_file = "/dev/null";
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--blocks" && i + 1 < argc)
            blocks = std::max(1, std::atoi(argv[++i]));
        else if (a == "--passes" && i + 1 < argc)
            passes = std::max(1, std::atoi(argv[++i]));
        else if (a == "--gui")
            gui = true;
        else if (a == "--keep-log" && i + 1 < argc)
            log_file = argv[++i];
        else
            Fail("unknown argument " + a);
    }

    int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    if (lfd < 0 || ::bind(lfd, (sockaddr*)&local, sizeof local) != 0 || ::listen(lfd, 1) != 0 ||
        ::getsockname(lfd, (sockaddr*)&local, &size) != 0)
        Fail("cannot listen on the loopback interface");
    std::string con = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));

    char script[] = "/tmp/bench_serial_XXXXXX";
    int sfd = ::mkstemp(script);
    if (sfd < 0)
        Fail("cannot create the script file");
    // The start-up needs no key; the logger runs once the device measures.
    std::string text = "press right\nwaitfor device.state == 6 120\nwait 900\nquit\n";
    if (::write(sfd, text.data(), text.size()) != (ssize_t)text.size())
        Fail("cannot write the script file");
    ::close(sfd);

    std::vector<std::string> args = {sim};
    if (!gui)
        args.push_back("--headless");
    for (const std::string& a : {std::string("--script"), std::string(script), std::string("--log"),
                                 log_file, std::string("-con"), con})
        args.push_back(a);
    std::vector<char*> cargv;
    for (std::string& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawn(&pid, sim.c_str(), &actions, nullptr, cargv.data(), environ) != 0)
        Fail("cannot start " + sim);
    posix_spawn_file_actions_destroy(&actions);
    auto stop = [&] {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::unlink(script);
    };

    Peer peer;
    pollfd p{lfd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) {
        stop();
        Fail("the simulator did not connect");
    }
    peer.take(::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC));
    ::close(lfd);

    // The device answers once its firmware runs.
    Frame reply;
    bool up = false;
    for (int i = 0; i < 60 && !up; i++)
        up = Request(peer, 1, orn::com::kRead, {}, reply, nullptr, 0.5) && reply.object == 1;
    if (!up) {
        stop();
        Fail("no answer to object 1");
    }

    // Mode 1 (last value), 1 s interval, six channels: gas 0..3, battery mV, battery status.
    std::vector<uint8_t> cfg = {1, 1, 0, 0, 1, 2, 3, 79, 69, 255, 255, 255, 255, 255, 255, 0, 0, 0};
    bool answered = Request(peer, 20, orn::com::kWrite, cfg, reply);
    if (!answered || reply.object != 20) {
        stop();
        Fail(answered ? "logger configuration (object 20) refused: " +
                            orn::com::errorText(reply.data.empty() ? 0 : reply.data[0])
                      : "no answer to the logger configuration (object 20)");
    }
    std::printf("serial: waiting for the start-up and %d full logger blocks (15 s each)...\n",
                blocks);
    std::fflush(stdout);
    // The start-up (up to a minute) comes first: the logger fills only while measuring.
    Clock::time_point wait_end = Clock::now() + std::chrono::seconds(100 + 16 * blocks);
    int have = 0;
    while (Clock::now() < wait_end) {
        if (Request(peer, 20, orn::com::kRead, {}, reply) && reply.data.size() >= 17) {
            have = reply.data[15] | reply.data[16] << 8;
            if (have > blocks)
                break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (have <= blocks) {
        stop();
        Fail("the logger did not fill " + std::to_string(blocks) + " blocks");
    }

    // The read-back: "S" from the oldest block, "N" until an empty reply.
    std::vector<Exchange> log;
    size_t block_replies = 0;
    Clock::time_point t0 = Clock::now();
    double best_ratio = 0;
    for (int pass = 0; pass < passes; pass++) {
        Clock::time_point p0 = Clock::now();
        size_t first_exchange = log.size();
        uint8_t cmd = 'S';
        for (int k = 0; k < 200; k++) {
            Exchange e;
            if (!Request(peer, 21, orn::com::kRead, {cmd}, reply, &e) || reply.object != 21) {
                stop();
                Fail("logger read (object 21) failed");
            }
            log.push_back(e);
            if (reply.data.empty())
                break;
            block_replies++;
            cmd = 'N';
        }
        size_t pass_bytes = 0;
        for (size_t i = first_exchange; i < log.size(); i++)
            pass_bytes += log[i].out + log[i].in;
        best_ratio =
            std::max(best_ratio, pass_bytes / kBaudBytesPerSecond / Seconds(p0, Clock::now()));
    }
    double wall = Seconds(t0, Clock::now());
    stop();

    size_t bytes = 0, reply_bytes = 0;
    double turnaround = 0, stream = 0;
    for (const Exchange& e : log) {
        bytes += e.out + e.in;
        reply_bytes += e.in;
        turnaround += e.turnaround;
        stream += e.stream;
    }
    double ideal = bytes / kBaudBytesPerSecond;
    double ratio = ideal / wall;
    std::printf("serial: %zu requests (%zu logger blocks, %d passes), %zu bytes both ways in "
                "%.3f s = %.0f bytes/s\n",
                log.size(), block_replies, passes, bytes, wall, bytes / wall);
    std::printf("serial: a 38400-baud instrument needs %.3f s for the same frames: "
                "%.1f %% of its speed (target >= %.0f %%: ratio %.2f)\n",
                ideal, 100 * ratio, 100 * kTarget, ratio / kTarget);
    std::printf("serial: best single pass %.1f %% (ratio %.2f)\n", 100 * best_ratio,
                best_ratio / kTarget);
    double n = (double)log.size();
    // What the pump allows: a request sent right after a run waits one period
    // for the next run to read it; the main loop decodes it after that run, so
    // the answer starts one period later still; then 40 bytes leave per run.
    double model = 0;
    for (const Exchange& e : log)
        model += 0.010 * (2 + (e.in + 39) / 40 - 1);
    std::printf("serial: bound: %.1f ms from request to first reply byte (two pump periods "
                "expected), %.1f ms for the rest of an average %.0f-byte reply; the pump's "
                "40 bytes per 10 ms run allow %.1f %% here\n",
                1000 * turnaround / n, 1000 * stream / n, reply_bytes / n, 100 * ideal / model);
    return 0;
}
