// The simulator's own console commands (press, wait, get, expect, quit, help),
// read from script files and stdin and run against the simulation clock.
#pragma once

#include "LineSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class SimConsole {
public:
    // Longer lines are refused whole rather than run cut short.
    static constexpr std::size_t kMaxLineLength = 1000;

    using Handler = std::function<bool(const std::vector<std::string>& args, std::string& error)>;

    SimConsole(std::ostream& out, std::ostream& err);

    void addSource(std::unique_ptr<LineSource> source);
    // Further commands; later steps add theirs.
    // `details`, when given, adds lines to `help NAME`.
    void addCommand(const std::string& name, const std::string& usage, Handler handler,
                    std::function<std::string()> details = nullptr);
    // Where commands print their results.
    std::ostream& out() { return out_; }
    // Whether `name` is one of the console's commands.
    bool hasCommand(const std::string& name) const { return commands_.count(name) != 0; }

    // Runs lines until a command waits or no input is available. With
    // `block_for_input` it waits for typed lines (virtual time stands still).
    void poll(int64_t now_us, bool block_for_input);
    // Runs one line; false with a message in `error` when it fails.
    bool execute(const std::string& line, int64_t now_us, std::string& error);

    // Ends the run with exit code 1: a failed check. The message names the
    // source and line of the running command; `details` follow it.
    void fail(const std::string& message, const std::string& details = "");
    // Lets the simulation run until `holds` is true (checked every 10 ms of
    // simulated time); not within `seconds`, the run fails with what
    // `describe_failure` says then. For commands added with addCommand.
    void waitUntil(std::function<bool()> holds, std::function<std::string()> describe_failure,
                   double seconds);
    // A file name of the running line: relative ones are taken from the
    // folder of the script it stands in.
    std::string resolvePath(const std::string& name) const;
    // Simulation time of the command being run.
    int64_t now() const { return now_us_; }
    // The longest span one command may ask for, in seconds: about 31 years of
    // simulated time, far beyond any test and far from overflowing the clock.
    static constexpr double kMaxSpanSeconds = 1e9;

    bool waiting(int64_t now_us) const { return now_us < wake_us_; }
    // The next moment the console has something to do (`now_us` when it has
    // lines to run).
    int64_t nextDueUs(int64_t now_us) const;
    // Lets the run go on until a named value meets a condition, as `waitfor`
    // does; for commands that start something that takes simulated time.
    bool waitFor(const std::string& name, const std::string& op, int64_t want, double seconds,
                 int64_t now_us, std::string& error);
    int64_t wakeTime() const { return wake_us_; }
    // Every source has ended.
    bool inputEnded() const;
    // Called when the input ends (headless: quit).
    std::function<void()> on_input_end;
    // Ends the run; defaults to sim_exit.
    std::function<void(int)> on_quit;

private:
    struct Command {
        std::string usage;
        Handler handler;
        std::function<std::string()> details = nullptr;
    };
    void releaseKeysIfDue(int64_t now_us);
    // The panel's keys: held ones and those of a running press.
    void applyKeys();
    bool cmdPress(const std::vector<std::string>& a, int64_t now_us, std::string& error);
    bool cmdHold(const std::vector<std::string>& a, std::string& error);
    bool cmdRelease(const std::vector<std::string>& a, std::string& error);
    bool cmdWait(const std::vector<std::string>& a, int64_t now_us, std::string& error);
    bool cmdGet(const std::vector<std::string>& a, std::string& error);
    bool cmdExpect(const std::vector<std::string>& a, std::string& error);
    bool cmdWaitFor(const std::vector<std::string>& a, std::string& error);
    // The pending `waitfor`: true while the run must go on waiting.
    bool conditionPending(int64_t now_us);
    void quit(int code);

    std::ostream& out_;
    std::ostream& err_;
    struct Condition {
        std::function<bool()> holds;
        std::function<std::string()> describe_failure;
        std::string where; // source and line of the command that waits
        int64_t next_check_us = 0;
    };
    bool condition_active_ = false;
    Condition condition_;
    std::vector<std::unique_ptr<LineSource>> sources_;
    size_t current_ = 0;
    std::map<std::string, Command> commands_;
    int64_t wake_us_ = 0;
    int64_t now_us_ = 0;
    std::string where_;     // source and line of the line being run
    std::string directory_; // folder of its source
    bool release_pending_ = false;
    bool pressed_[3] = {false, false, false}; // by a running press
    bool held_[3] = {false, false, false};    // by hold, until release
    bool ended_reported_ = false;
};
