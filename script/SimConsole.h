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
    void addCommand(const std::string& name, const std::string& usage, Handler handler);
    // Where commands print their results.
    std::ostream& out() { return out_; }
    // Whether `name` is one of the console's commands.
    bool hasCommand(const std::string& name) const { return commands_.count(name) != 0; }

    // Runs lines until a command waits or no input is available. With
    // `block_for_input` it waits for typed lines (virtual time stands still).
    void poll(int64_t now_us, bool block_for_input);
    // Runs one line; false with a message in `error` when it fails.
    bool execute(const std::string& line, int64_t now_us, std::string& error);

    bool waiting(int64_t now_us) const { return now_us < wake_us_; }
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
    };
    void releaseKeysIfDue(int64_t now_us);
    bool cmdPress(const std::vector<std::string>& a, int64_t now_us, std::string& error);
    bool cmdWait(const std::vector<std::string>& a, int64_t now_us, std::string& error);
    bool cmdGet(const std::vector<std::string>& a, std::string& error);
    bool cmdExpect(const std::vector<std::string>& a, std::string& error);
    bool cmdWaitFor(const std::vector<std::string>& a, int64_t now_us, std::string& error);
    // The pending `waitfor`: true while the run must go on waiting.
    bool conditionPending(int64_t now_us);
    void quit(int code);

    std::ostream& out_;
    std::ostream& err_;
    struct Condition {
        std::string name, op, value, seconds;
        int64_t want = 0;
        int64_t next_check_us = 0;
    };
    bool condition_active_ = false;
    Condition condition_;
    std::vector<std::unique_ptr<LineSource>> sources_;
    size_t current_ = 0;
    std::map<std::string, Command> commands_;
    int64_t wake_us_ = 0;
    bool release_pending_ = false;
    bool ended_reported_ = false;
};
