// The simulator run as a child of a PC-side tool, in virtual time, its clock
// advanced only by the tool. The tool then measures its waits and time-outs
// in simulated milliseconds, so a session over the serial link gives the same
// result on a fast or a slow host, and runs as fast as the host allows.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class LockstepSimulator {
public:
    LockstepSimulator() = default;
    LockstepSimulator(const LockstepSimulator&) = delete;
    LockstepSimulator& operator=(const LockstepSimulator&) = delete;
    ~LockstepSimulator();

    // Starts PROGRAM ARGS... headless in virtual time, its console on pipes.
    // False with a message on stderr if it cannot be started.
    bool start(const std::vector<std::string>& command);

    // Lets the simulation run `ms` milliseconds and waits until it has.
    void advance(long ms);
    // Runs one console line and waits until it is done (a `wait` or `press`
    // in it moves the clock on).
    void command(const std::string& line);
    // Simulated milliseconds since the start, as of the last exchange.
    long nowMs() const { return now_ms_ - origin_ms_; }

    // Ends the simulator with `quit` and returns its exit code (the output
    // it still had is passed on first).
    int finish();

private:
    // Sends `text`, then asks for the clock and a mark; passes on every line
    // before the answer. A simulator that ended or stopped answering ends this process.
    void exchange(const std::string& text);
    bool readLine(std::string& line);
    // Passes on its last words, reaps it and ends this process with code 4.
    [[noreturn]] void abandon(bool hung);
    int reap();

    pid_t pid_ = -1;
    int to_sim_ = -1;
    int from_sim_ = -1;
    std::string pending_;
    long now_ms_ = 0; // the simulator's clock, calendar milliseconds
    long origin_ms_ = 0;
    unsigned long exchanges_ = 0;
};
