/*
 * Reads lines from a queue of LineSources in the order they were added and runs the built-in
 * commands and those added with addCommand, in step with simulated time. The caller invokes poll
 * with the current simulated time. poll first ends a press whose time is up, then checks a pending
 * waitfor condition, then runs lines until a command sets a wake time ahead, a press is still
 * running, or input runs out. wake_us_, release_pending_ and condition_ are the state shared
 * between commands and poll, and nextDueUs tells the caller when poll has work again. Failed
 * checks go through fail, which reports the line's place and ends the run with code 1.
 */
#include "SimConsole.h"

#include "SimHost.h"
#include "SimPanel.h"
#include "SimValues.h"
#include "StringUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Empty text needs its own check: strtoll would read nothing and leave `end` at the terminator, so
// it would look like a valid 0.
bool ParseInt64(const std::string& text, int64_t* v) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes "0x10" as 16 and "010" as 8. Trailing text, and overflow (errno ERANGE), refuse
    // the whole text.
    long long x = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    *v = x;
    return true;
}

// Keys joined with '+': left, middle, right.
bool ParseKeys(const std::string& text, bool keys[3]) {
    // For example, "left+right" gives {true, false, true}. A repeated name is accepted, and any
    // unknown part refuses the whole text.
    static const char* const names[] = {"left", "middle", "right"};
    // The keys are cleared first, so they are defined even when parsing fails.
    keys[0] = keys[1] = keys[2] = false;
    std::vector<std::string> parts = orn::tokenize(text, "+");
    if (parts.empty())
        return false;
    for (const std::string& p : parts) {
        bool found = false;
        for (int i = 0; i < 3; i++)
            if (p == names[i])
                keys[i] = found = true;
        if (!found)
            return false;
    }
    return true;
}

// Returns false only for an unknown operator, and then `ok` is left untouched.
bool Compare(int64_t have, const std::string& op, int64_t want, bool* ok) {
    if (op == "==")
        *ok = have == want;
    else if (op == "!=")
        *ok = have != want;
    else if (op == "<")
        *ok = have < want;
    else if (op == "<=")
        *ok = have <= want;
    else if (op == ">")
        *ok = have > want;
    else if (op == ">=")
        *ok = have >= want;
    else
        return false;
    return true;
}

// How often a pending `waitfor` looks at its value, in simulated time.
constexpr int64_t kConditionStepUs = 10000;

} // namespace

// The built-in entries have no handler because execute picks them out by name before it looks in
// the table. Their entries exist for help and hasCommand.
SimConsole::SimConsole(std::ostream& out, std::ostream& err) : out_(out), err_(err) {
    on_quit = [](int code) { sim_exit(code); };
    commands_["press"] = {"press KEYS [MS]   hold keys (left, middle, right, joined with +) "
                          "for MS ms (default 300)",
                          nullptr};
    commands_["hold"] = {"hold KEYS         hold keys down while the next lines run (press adds "
                         "to them)",
                         nullptr};
    commands_["release"] = {"release [KEYS]    let held keys go (default: all)", nullptr};
    commands_["wait"] = {"wait SECONDS      let the simulation run", nullptr};
    commands_["get"] = {"get [NAME]        print a named value; without a name list the names",
                        nullptr};
    commands_["expect"] = {"expect NAME OP VALUE   OP one of == != < <= > >=; a failure ends "
                           "the run with exit code 1",
                           nullptr};
    commands_["waitfor"] = {"waitfor NAME OP VALUE SECONDS   let the simulation run until the "
                            "condition holds; not within SECONDS ends the run with exit code 1",
                            nullptr};
    commands_["echo"] = {"echo TEXT         print TEXT (marks a place in the output)", nullptr};
    commands_["quit"] = {"quit [CODE]       end the simulator", nullptr};
    commands_["help"] = {"help [COMMAND]    list the commands, or tell one in full", nullptr};
}

void SimConsole::addSource(std::unique_ptr<LineSource> source) {
    sources_.push_back(std::move(source));
}

// A second call with the same name replaces the entry. For a built-in name only the usage text
// takes effect, because execute handles those names before the table.
void SimConsole::addCommand(const std::string& name, const std::string& usage, Handler handler,
                            std::function<std::string()> details) {
    commands_[name] = {usage, std::move(handler), std::move(details)};
}

bool SimConsole::inputEnded() const {
    // Sources before current_ have already ended, so only the rest are asked.
    for (size_t i = current_; i < sources_.size(); i++)
        if (!sources_[i]->atEnd())
            return false;
    return true;
}

void SimConsole::quit(int code) {
    // Both streams are flushed first, so all output is written before on_quit, which by default
    // calls sim_exit.
    out_.flush();
    err_.flush();
    on_quit(code);
}

void SimConsole::applyKeys() {
    // A key is down while it is held or while a running press has it.
    for (int i = 0; i < 3; i++)
        sim_panel.key[i] = held_[i] || pressed_[i];
    // Keep the console's claim until the pump has passed a release on.
    sim_panel.keys_from_console = true;
}

void SimConsole::releaseKeysIfDue(int64_t now_us) {
    // A press and a wait share wake_us_. When it is reached, only the pressed keys go up and held
    // ones stay down.
    if (release_pending_ && now_us >= wake_us_) {
        for (bool& k : pressed_)
            k = false;
        release_pending_ = false;
        applyKeys();
    }
}

bool SimConsole::conditionPending(int64_t now_us) {
    if (!condition_active_)
        return false;
    // Between checks, and before the deadline, the wait simply goes on.
    if (now_us < condition_.next_check_us && now_us < wake_us_)
        return true;
    condition_.next_check_us = now_us + kConditionStepUs;
    // When the condition is met, moving wake_us_ to now ends waiting(), so poll runs the next
    // lines in this same call.
    if (condition_.holds()) {
        condition_active_ = false;
        wake_us_ = now_us;
        return false;
    }
    // For example, waitfor with 2 s at t = 0 checks at 10,000, 20,000 and so on up to 2,000,000. A
    // check at or after the deadline that still fails ends the run.
    if (now_us < wake_us_)
        return true;
    condition_active_ = false;
    // where_ is restored from the waiting line so the failure names that line, not whatever runs
    // now.
    where_ = condition_.where;
    fail(condition_.describe_failure());
    where_.clear();
    return true;
}

void SimConsole::waitUntil(std::function<bool()> holds,
                           std::function<std::string()> describe_failure, double seconds) {
    // The first check comes one step after the command's time. `where_` is captured now because
    // poll clears it once the line returns.
    condition_ = Condition{std::move(holds), std::move(describe_failure), where_,
                           now_us_ + kConditionStepUs};
    condition_active_ = true;
    // For example, 1.5 s gives wake_us_ = now + 1,500,000, which makes waiting() true until then.
    wake_us_ = now_us_ + (int64_t)std::llround(seconds * 1e6);
}

std::string SimConsole::resolvePath(const std::string& name) const {
    // The folder is joined as is, so a non-empty directory_ needs its trailing separator. Outside
    // a running line directory_ is empty, and the name stays relative to the working directory.
    if (name.empty() || name[0] == '/')
        return name;
    return directory_ + name;
}

void SimConsole::fail(const std::string& message, const std::string& details) {
    std::string text = (where_.empty() ? "" : where_ + ": ") + message;
    // A newline is ensured after the message so that `details` start on their own line.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    text += details;
    err_ << text << std::flush;
    sim_log_write(text);
    quit(1);
}

void SimConsole::poll(int64_t now_us, bool block_for_input) {
    // The press is released first so that poll's loop, which stops while a release is pending, can
    // go on at the same moment.
    releaseKeysIfDue(now_us);
    if (conditionPending(now_us))
        return;
    // A `press` sets release_pending_, so the next line only runs once the press has ended.
    while (!waiting(now_us) && !release_pending_) {
        while (current_ < sources_.size() && sources_[current_]->atEnd())
            current_++;
        if (current_ >= sources_.size()) {
            if (!ended_reported_) {
                ended_reported_ = true;
                // on_input_end is called only once, however often poll finds all input ended.
                if (on_input_end)
                    on_input_end();
            }
            return;
        }
        LineSource& src = *sources_[current_];
        std::string line;
        // -1 blocks until a line or end of input; 0 only takes what is there already.
        if (!src.next(line, block_for_input ? -1 : 0)) {
            // An ended source is skipped by the loop's next pass.
            if (src.atEnd())
                continue;
            return; // nothing typed yet
        }
        std::string error;
        // where_ and directory_ hold only while the line runs; fail and resolvePath read them.
        where_ = src.where();
        directory_ = src.directory();
        bool ok = execute(line, now_us, error);
        where_.clear();
        directory_.clear();
        if (!ok) {
            err_ << src.where() << ": " << error << std::endl;
            // Scripts end at their first error; terminal lines only report it.
            if (src.errorsAreFatal())
                quit(1);
        }
    }
}

bool SimConsole::execute(const std::string& raw, int64_t now_us, std::string& error) {
    // The length is checked before the control bytes, so an overlong line is refused whole.
    if (raw.size() > kMaxLineLength) {
        error = "Line too long (" + std::to_string(raw.size()) + " characters, at most " +
                std::to_string(kMaxLineLength) + "); not run";
        return false;
    }
    // A stray control byte is a damaged line; it is named, not echoed.
    for (unsigned char c : raw) {
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            error = std::string("Control character ") + hex + " in the line; not run";
            return false;
        }
    }
    // now_us_ is set before any handler runs, so now() and waitUntil see this line's time.
    now_us_ = now_us;
    std::string line = orn::trim(raw);
    if (line.empty() || line[0] == '#')
        return true;
    // Tokens are split on spaces and tabs. The trimmed line is non-empty here, so a[0] exists.
    std::vector<std::string> a = orn::tokenize(line, " \t");
    const std::string& cmd = a[0];
    if (cmd == "press")
        return cmdPress(a, now_us, error);
    if (cmd == "wait")
        return cmdWait(a, now_us, error);
    if (cmd == "hold")
        return cmdHold(a, error);
    if (cmd == "release")
        return cmdRelease(a, error);
    if (cmd == "get")
        return cmdGet(a, error);
    if (cmd == "expect")
        return cmdExpect(a, error);
    if (cmd == "waitfor")
        return cmdWaitFor(a, error);
    if (cmd == "echo") {
        // The rest of the line is trimmed at its ends but keeps its inner spacing: "echo  a   b"
        // prints "a   b".
        out_ << orn::trim(line.substr(cmd.size())) << std::endl;
        return true;
    }
    if (cmd == "quit") {
        int64_t code = 0;
        if (a.size() > 2 || (a.size() == 2 && !ParseInt64(a[1], &code))) {
            error = "Usage: quit [CODE]";
            return false;
        }
        // The system keeps only the low 8 bits: 256 would read as success.
        if (code < 0 || code > 255) {
            // A code other than the default 0 can only come from a given argument, so a[1] exists
            // here.
            error = "quit: exit code " + a[1] + " is outside 0 to 255";
            return false;
        }
        quit((int)code);
        return true;
    }
    if (cmd == "help") {
        if (a.size() > 2) {
            error = "Usage: help [COMMAND]";
            return false;
        }
        if (a.size() == 2) {
            auto it = commands_.find(a[1]);
            if (it == commands_.end()) {
                error = "Unknown command: " + a[1] + " (help lists the commands)";
                return false;
            }
            out_ << "  " << it->second.usage << "\n";
            if (it->second.details)
                out_ << it->second.details();
            out_.flush();
            return true;
        }
        // commands_ is a std::map, so the list comes out sorted by name.
        for (const auto& c : commands_)
            out_ << "  " << c.second.usage << "\n";
        out_.flush();
        return true;
    }
    auto it = commands_.find(cmd);
    // An added command with a null handler is reported as unknown.
    if (it != commands_.end() && it->second.handler)
        return it->second.handler(a, error);
    error = "Unknown command: " + cmd + " (help lists the commands)";
    return false;
}

bool SimConsole::cmdPress(const std::vector<std::string>& a, int64_t now_us, std::string& error) {
    bool keys[3];
    int64_t ms = 300;
    if (a.size() < 2 || a.size() > 3 || !ParseKeys(a[1], keys) ||
        (a.size() == 3 && (!ParseInt64(a[2], &ms) || ms < 0 || ms > kMaxSpanSeconds * 1000))) {
        error = "Usage: press KEYS [MS]   (KEYS: left, middle, right, joined with +; MS at most "
                "1e12)";
        return false;
    }
    // Keys held meanwhile stay down with the pressed ones.
    for (int i = 0; i < 3; i++)
        pressed_[i] = keys[i];
    applyKeys();
    // For example, the default 300 ms sets the release 300,000 microseconds ahead.
    wake_us_ = now_us + ms * 1000;
    release_pending_ = true;
    return true;
}

bool SimConsole::cmdHold(const std::vector<std::string>& a, std::string& error) {
    bool keys[3];
    if (a.size() != 2 || !ParseKeys(a[1], keys)) {
        error = "Usage: hold KEYS   (KEYS: left, middle, right, joined with +)";
        return false;
    }
    for (int i = 0; i < 3; i++)
        held_[i] = held_[i] || keys[i];
    applyKeys();
    return true;
}

bool SimConsole::cmdRelease(const std::vector<std::string>& a, std::string& error) {
    // With no KEYS argument every key is released. Keys of a running press are not touched.
    bool keys[3] = {true, true, true};
    if (a.size() > 2 || (a.size() == 2 && !ParseKeys(a[1], keys))) {
        error = "Usage: release [KEYS]   (KEYS: left, middle, right, joined with +; none: all)";
        return false;
    }
    for (int i = 0; i < 3; i++)
        held_[i] = held_[i] && !keys[i];
    applyKeys();
    return true;
}

bool SimConsole::cmdWait(const std::vector<std::string>& a, int64_t now_us, std::string& error) {
    char* end = nullptr;
    // strtod takes fractions and exponents, such as 0.25 or 1e3. `end` is read only when there are
    // two words.
    double s = a.size() == 2 ? std::strtod(a[1].c_str(), &end) : -1;
    // The !(s >= 0) form also rejects NaN, which fails every comparison.
    if (a.size() != 2 || *end != '\0' || !(s >= 0) || !(s <= kMaxSpanSeconds)) {
        error = "Usage: wait SECONDS   (at most 1e9)";
        return false;
    }
    // For example, 0.25 s gives a wake time 250,000 microseconds ahead. `wait 0` does not wait at
    // all.
    wake_us_ = now_us + (int64_t)std::llround(s * 1e6);
    return true;
}

int64_t SimConsole::nextDueUs(int64_t now_us) const {
    if (!waiting(now_us))
        return now_us;
    // The earlier of the next condition check and the wake time.
    if (condition_active_ && condition_.next_check_us < wake_us_)
        return condition_.next_check_us;
    return wake_us_;
}

bool SimConsole::waitFor(const std::string& name, const std::string& op, int64_t want,
                         double seconds, int64_t now_us, std::string& error) {
    char span[32];
    // %.17g gives enough digits for strtod to read back the same double.
    std::snprintf(span, sizeof span, "%.17g", seconds);
    now_us_ = now_us;
    // The arguments are rebuilt as words so that the same checks and messages as the typed command
    // apply.
    return cmdWaitFor({"waitfor", name, op, std::to_string(want), span}, error);
}

bool SimConsole::cmdGet(const std::vector<std::string>& a, std::string& error) {
    if (a.size() == 1) {
        // Without a name, the known value names are printed one per line.
        for (const std::string& n : sim_value_names())
            out_ << n << "\n";
        out_.flush();
        return true;
    }
    if (a.size() != 2) {
        error = "Usage: get [NAME]";
        return false;
    }
    int64_t v;
    if (!sim_value_get(a[1], &v)) {
        error = "Unknown value: " + a[1] + " (get lists the names)";
        return false;
    }
    out_ << a[1] << " = " << v << std::endl;
    return true;
}

bool SimConsole::cmdExpect(const std::vector<std::string>& a, std::string& error) {
    int64_t want, have;
    if (a.size() != 4 || !ParseInt64(a[3], &want)) {
        error = "Usage: expect NAME OP VALUE";
        return false;
    }
    if (!sim_value_get(a[1], &have)) {
        error = "Unknown value: " + a[1] + " (get lists the names)";
        return false;
    }
    const std::string& op = a[2];
    bool ok;
    if (!Compare(have, op, want, &ok)) {
        error = "Unknown operator: " + op + " (one of == != < <= > >=)";
        return false;
    }
    // A failed expectation goes through fail rather than `error`, so it ends the run even for
    // typed lines.
    if (!ok)
        fail("Expectation failed: " + a[1] + " " + op + " " + a[3] + " (actual value " +
             std::to_string(have) + ")");
    return true;
}

bool SimConsole::cmdWaitFor(const std::vector<std::string>& a, std::string& error) {
    int64_t want, have;
    char* end = nullptr;
    double s = a.size() == 5 ? std::strtod(a[4].c_str(), &end) : -1;
    if (a.size() != 5 || !ParseInt64(a[3], &want) || *end != '\0' || !(s >= 0) ||
        !(s <= kMaxSpanSeconds)) {
        error = "Usage: waitfor NAME OP VALUE SECONDS   (SECONDS at most 1e9)";
        return false;
    }
    if (!sim_value_get(a[1], &have)) {
        error = "Unknown value: " + a[1] + " (get lists the names)";
        return false;
    }
    bool ok;
    if (!Compare(have, a[2], want, &ok)) {
        error = "Unknown operator: " + a[2] + " (one of == != < <= > >=)";
        return false;
    }
    // A condition that already holds starts no wait.
    if (ok)
        return true;
    // The arguments are copied because the closures outlive `a`.
    const std::string name = a[1], op = a[2], value = a[3], seconds = a[4];
    // The last read value is shared, so the failure message shows the value seen at the final
    // check.
    auto last = std::make_shared<int64_t>(have);
    waitUntil(
        [=] {
            // A value that cannot be read counts as not met.
            bool holds = false;
            if (sim_value_get(name, last.get()))
                Compare(*last, op, want, &holds);
            return holds;
        },
        [=] {
            return "Condition not reached within " + seconds + " s: " + name + " " + op + " " +
                   value + " (actual value " + std::to_string(*last) + ")";
        },
        s);
    return true;
}
