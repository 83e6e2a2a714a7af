/*
 * Drives a simulator child process in lockstep over two pipes: one feeds its stdin, the other
 * carries both its stdout and its stderr. start spawns it and reads its clock once; advance and
 * command each make a single exchange. An exchange sends the text followed by a clock query and an
 * echo of a numbered mark, passes on every line the child prints with a "sim: " prefix, and keeps
 * the clock answer that arrives just before the mark. finish sends quit, drains the remaining
 * output and reaps the child. Any broken pipe, early end or two-minute silence goes through
 * abandon, which ends this process with code 4.
 */
#include "LockstepSimulator.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;

namespace {

// How long one exchange may take on the host before the simulator counts as hung.
constexpr int kAnswerWallMs = 120000;
const char kClockName[] = "sim.time_ms";

} // namespace

// The pipes are closed before SIGTERM so a child blocked on them is released; finish and abandon
// set pid_ to -1, so a reaped child is not signalled again.
LockstepSimulator::~LockstepSimulator() {
    if (to_sim_ >= 0)
        close(to_sim_);
    if (from_sim_ >= 0)
        close(from_sim_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool LockstepSimulator::start(const std::vector<std::string>& command) {
    if (command.empty()) {
        std::fprintf(stderr, "k730com: no simulator given after --\n");
        return false;
    }
    // A simulator that ends early must not kill us with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    // Close-on-exec keeps the raw pipe ends out of the child; dup2 clears that flag on descriptors
    // 0, 1 and 2, so only those survive in it.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "k730com: cannot start %s: %s\n", command[0].c_str(),
                     std::strerror(errno));
        return false; // the process ends; what was opened goes with it
    }
    std::vector<std::string> args{command[0], "--headless", "--virtual-time", "--lockstep"};
    args.insert(args.end(), command.begin() + 1, command.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Stderr shares the stdout pipe, so the child's error messages arrive in order with its other
    // output and are passed on the same way.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends; while it held the write end of out, reading from_sim_
    // would never see end of file.
    close(in[0]);
    close(out[1]);
    to_sim_ = in[1];
    from_sim_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        std::fprintf(stderr, "k730com: cannot start %s: %s\n", command[0].c_str(),
                     std::strerror(rc));
        return false;
    }
    // An empty exchange runs nothing and only reads the clock, so nowMs counts from 0 at the
    // start.
    exchange(std::string());
    origin_ms_ = now_ms_;
    return true;
}

void LockstepSimulator::advance(long ms) {
    // Zero or less sends nothing, and the clock is not read again.
    if (ms <= 0)
        return;
    char line[48];
    // 1500 ms becomes "wait 1.500".
    std::snprintf(line, sizeof line, "wait %ld.%03ld\n", ms / 1000, ms % 1000);
    exchange(line);
}

void LockstepSimulator::command(const std::string& line) {
    exchange(line + "\n");
}

void LockstepSimulator::exchange(const std::string& text) {
    // The clock, then a mark no other line can be: the line before the mark
    // is our clock, whatever the console line printed itself.
    ++exchanges_;
    // The counter gives each exchange its own mark.
    const std::string mark = "#k730com " + std::to_string(exchanges_);
    std::string all = text + "get " + kClockName + "\necho " + mark + "\n";
    std::size_t done = 0;
    while (done < all.size()) {
        // Partial writes are resumed until all the text is sent.
        ssize_t n = write(to_sim_, all.data() + done, all.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abandon(false);
        done += static_cast<std::size_t>(n);
    }
    const std::string answer = std::string(kClockName) + " = ";
    std::string line;
    std::string held;
    // One line is held back, because the clock answer can be recognised only when the mark follows
    // it; every other line is printed one step late.
    bool holding = false;
    for (;;) {
        if (!readLine(line)) {
            if (holding)
                std::printf("sim: %s\n", held.c_str());
            abandon(false);
        }
        if (line == mark && holding && held.compare(0, answer.size(), answer) == 0) {
            // A held line of "sim.time_ms = 1500" sets now_ms_ to 1500.
            now_ms_ = std::strtol(held.c_str() + answer.size(), nullptr, 10);
            std::fflush(stdout);
            return;
        }
        if (holding)
            std::printf("sim: %s\n", held.c_str());
        held.swap(line);
        holding = true;
    }
}

// Returns whole lines from pending_ first; at end of file a trailing line without a newline is
// still returned once, and after that the result is false.
bool LockstepSimulator::readLine(std::string& line) {
    for (;;) {
        std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        pollfd p{from_sim_, POLLIN, 0};
        int ready = poll(&p, 1, kAnswerWallMs);
        if (ready < 0 && errno == EINTR)
            continue;
        // No data within kAnswerWallMs of host time counts as a hang.
        if (ready == 0)
            abandon(true);
        char buf[4096];
        ssize_t n = read(from_sim_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!pending_.empty()) {
                line.swap(pending_);
                pending_.clear();
                return true;
            }
            return false;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

// A normal exit returns its status; a death by signal returns 128 plus the signal, so SIGKILL (9)
// gives 137.
int LockstepSimulator::reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

void LockstepSimulator::abandon(bool hung) {
    // Closing its stdin first lets a child waiting for input see end of file.
    close(to_sim_);
    to_sim_ = -1;
    if (hung) {
        // A hung child is killed without reading more, since it would not answer anyway.
        kill(pid_, SIGKILL);
    } else {
        // Whatever it said last explains why it ended.
        std::string line;
        while (readLine(line))
            std::printf("sim: %s\n", line.c_str());
    }
    int code = reap();
    std::printf("k730com: the simulator %s (exit code %d) after %ld ms of simulated time\n",
                hung ? "does not answer" : "ended", code, nowMs());
    std::fflush(stdout);
    std::exit(4);
}

int LockstepSimulator::finish() {
    static const char quit[] = "quit\n";
    // A failed write is ignored; reap reports how the child ended.
    if (write(to_sim_, quit, sizeof quit - 1) < 0) {
        // Already gone: its exit code tells.
    }
    close(to_sim_);
    to_sim_ = -1;
    std::string line;
    // Output is read to the end before waiting, so a child blocked writing to a full pipe can
    // still exit.
    while (readLine(line))
        std::printf("sim: %s\n", line.c_str());
    std::fflush(stdout);
    return reap();
}
