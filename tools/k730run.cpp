// k730-run: runs scenario scripts, each headless in virtual time in a process
// of its own, several at once, and reports them for people and for CI.
#include "AtomicFile.h"
#include "JUnitReport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp so every simulator run inherits this process's environment, including the
// PATH used to find a bare "k730sim".
extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "Usage: k730-run [OPTION...] SCRIPT... [-- SIMULATOR-OPTION...]\n"
    "Runs each scenario script headless in virtual time, in a process of its own,\n"
    "and prints one line per script and a summary.\n"
    "\n"
    "  -j, --jobs N       scripts run at once (default: the number of processors)\n"
    "  --junit FILE       write a JUnit XML report\n"
    "  --keep DIR         keep the log, output and pictures of failed runs in DIR/NAME/\n"
    "  --sim PROGRAM      the simulator (default: k730sim beside k730-run, else on PATH)\n"
    "  --timeout SECONDS  wall time one script may take (default 600)\n"
    "  --help             this text\n"
    "Options after -- go to every simulator run (for example -uk or --update-shots).\n"
    "Exit: 0 all passed, 1 a script failed, 2 usage.\n";

// The end of what a run wrote: enough to see why it failed.
constexpr std::size_t kKeepTail = 32 * 1024;

// A jobs value of 0 and an empty sim mean "not given"; ParseOptions replaces both before
// returning, so later code never sees either.
struct Options {
    unsigned jobs = 0;
    std::string junit;
    std::string keep;
    std::string sim;
    double timeout_s = 600;
    std::vector<std::string> scripts;
    std::vector<std::string> sim_args;
};

// One per script, in the order given; main keeps the vector's size fixed, so the indexes and
// references into it stay valid. A run goes through Start, then Finish, then the report lambda.
// pid is -1 when the run never started. simulated_s stays -1 when the log has no end marker, and
// Seconds prints that as "?". exit_code is 128 plus the signal number for a killed run.
struct Run {
    std::string name; // as given
    std::string path; // absolute
    fs::path work;    // scratch folder: working directory, output, log
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
    double wall_s = 0;
    double simulated_s = -1;
    int exit_code = -1;
    bool timed_out = false;
    bool failed = false;
    std::string message;
    std::string out, err;
};

struct UsageError {
    std::string text;
};

// The whole text must parse: "4x" fails because end stops at 'x'. The negated comparisons also
// reject NaN, since any comparison with NaN is false. The bounds in the message are cut to whole
// numbers.
double ParseNumber(const std::string& text, double lo, double hi, const std::string& what) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= lo) || !(v <= hi))
        throw UsageError{what + ": " + text + " is not a number from " +
                         std::to_string((long long)lo) + " to " + std::to_string((long long)hi)};
    return v;
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Consumes the following argument by advancing i, so "--jobs 4" uses up both words. An
        // option given last with no value throws.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        // Everything after "--" is copied verbatim to sim_args, even words that look like scripts
        // or options of k730-run.
        if (a == "--") {
            o.sim_args.assign(argv + i + 1, argv + argc);
            break;
        } else if (a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "-j" || a == "--jobs") {
            // The cast truncates, so "-j 2.7" runs two at once.
            o.jobs = (unsigned)ParseNumber(value(), 1, 256, a);
        } else if (a == "--junit") {
            o.junit = value();
        } else if (a == "--keep") {
            o.keep = value();
        } else if (a == "--sim") {
            o.sim = value();
        } else if (a == "--timeout") {
            o.timeout_s = ParseNumber(value(), 1, 86400, a);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option: " + a};
        } else {
            o.scripts.push_back(a);
        }
    }
    if (o.scripts.empty())
        throw UsageError{"no script given"};
    // hardware_concurrency may report 0, hence the floor of 1.
    if (o.jobs == 0)
        o.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (o.sim.empty()) {
        std::error_code ec;
        // If the link cannot be read, ec is set and the bare name is used, which posix_spawnp then
        // looks up on PATH.
        fs::path beside = fs::read_symlink("/proc/self/exe", ec).parent_path() / "k730sim";
        o.sim = !ec && access(beside.c_str(), X_OK) == 0 ? beside.string() : "k730sim";
    }
    return o;
}

// Reads the whole file, then keeps only its last limit bytes behind a "...\n" marker, so the
// result can be limit + 4 bytes long. A file that cannot be opened gives no text.
std::string ReadTail(const fs::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (text.size() > limit)
        text = "...\n" + text.substr(text.size() - limit);
    return text;
}

// Splits at '\n'. A last line without a newline is kept, and any '\r' stays part of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The time the simulator logs at its end.
double SimulatedSeconds(const fs::path& log) {
    // Only the last 4096 bytes are scanned, and the last matching line wins. atof reads the
    // leading number, so "Run ended after 12.5 s" gives 12.5. With no match, the result stays -1.
    const std::string marker = "Run ended after ";
    double s = -1;
    for (const std::string& l : Lines(ReadTail(log, 4096)))
        if (l.compare(0, marker.size(), marker) == 0)
            s = std::atof(l.c_str() + marker.size());
    return s;
}

// The search resumes after the inserted text, so a replacement that contains from cannot loop. An
// empty from returns the text unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;
         at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Makes one scratch folder per run and starts the simulator in it, with stdin from /dev/null and
// stdout and stderr in files there. r.work is set before the spawn, so the folder is recorded even
// when the spawn fails and report removes it. On failure, error holds the reason and false is
// returned.
bool Start(Run& r, const Options& o, std::string& error) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/k730-run.XXXXXX";
    // mkdtemp rewrites the XXXXXX in the buffer itself, so pattern then holds the real folder
    // name.
    if (!mkdtemp(&pattern[0])) {
        error = "cannot make a scratch folder " + pattern + ": " + std::strerror(errno);
        return false;
    }
    r.work = pattern;
    std::vector<std::string> args{o.sim,
                                  "--headless",
                                  "--virtual-time",
                                  "--script",
                                  r.path,
                                  "--log",
                                  (r.work / "run.log").string()};
    args.insert(args.end(), o.sim_args.begin(), o.sim_args.end());
    // These pointers point into the strings of args, which must outlive the posix_spawnp call
    // below.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (r.work / "stdout.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (r.work / "stderr.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Files the script writes by relative name stay in its scratch folder.
    posix_spawn_file_actions_addchdir_np(&actions, r.work.c_str());
    // Taken just before the spawn, so the timeout counts from launch.
    r.started = std::chrono::steady_clock::now();
    int rc = posix_spawnp(&r.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        r.pid = -1;
        error = "cannot start " + o.sim + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

// Where the simulator put the pictures of a failed expect-shot.
std::vector<std::string> NamedPictures(const std::string& err) {
    std::vector<std::string> files;
    const std::string see = "; see ";
    for (const std::string& l : Lines(err)) {
        size_t at = l.find(see);
        size_t and_at = at == std::string::npos ? at : l.find(" and ", at);
        if (and_at == std::string::npos)
            continue;
        files.push_back(l.substr(at + see.size(), and_at - at - see.size()));
        files.push_back(l.substr(and_at + 5));
    }
    return files;
}

// status comes from waitpid. A run killed by a signal gets 128 plus the signal number, for example
// 137 after the SIGKILL of a timeout. In err, the absolute script path is replaced by the name as
// given, so the messages match the report's names.
void Finish(Run& r, int status, const Options& o) {
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.simulated_s = SimulatedSeconds(r.work / "run.log");
    r.out = ReadTail(r.work / "stdout.txt", kKeepTail);
    r.err = Replace(ReadTail(r.work / "stderr.txt", kKeepTail), r.path + ":", r.name + ":");
    r.failed = r.timed_out || r.exit_code != 0;
    if (r.timed_out) {
        r.message = "timed out after " + std::to_string((long long)o.timeout_s) + " s of wall time";
    } else if (r.failed) {
        // The line that names the script's own line, else the last word it said.
        for (const std::string& l : Lines(r.err))
            if (r.message.empty() && l.compare(0, r.name.size() + 1, r.name + ":") == 0)
                r.message = l;
        // This loop only fills the message when no "NAME:" line was found, and because it stops
        // changing it once set, it takes the first non-empty line of stderr.
        for (const std::string& l : Lines(r.err))
            if (r.message.empty() && !l.empty())
                r.message = l;
        if (r.message.empty())
            r.message = "exit code " + std::to_string(r.exit_code);
    }
}

// A failed run's folder goes to DIR/NAME (NAME-2, ... when taken), with the
// pictures expect-shot wrote beside its reference.
std::string Keep(const Run& r, const std::string& keep_dir) {
    std::error_code ec;
    fs::create_directories(keep_dir, ec);
    std::string stem = fs::path(r.name).stem().string();
    fs::path target = fs::path(keep_dir) / stem;
    for (int n = 2; fs::exists(target); n++)
        target = fs::path(keep_dir) / (stem + "-" + std::to_string(n));
    fs::rename(r.work, target, ec);
    if (ec) {
        ec.clear();
        fs::copy(r.work, target, fs::copy_options::recursive, ec);
        if (ec)
            return "";
    }
    for (const std::string& pic : NamedPictures(r.err)) {
        fs::path p = fs::path(pic).is_absolute() ? fs::path(pic) : r.work / pic;
        std::error_code ignored;
        fs::copy_file(p, target / p.filename(), fs::copy_options::overwrite_existing, ignored);
    }
    return target.string();
}

// A negative value prints "?"; the "?" format simply ignores s.
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, s < 0 ? "?" : "%.1f", s);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        o = ParseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "k730-run: %s (--help for usage)\n", e.text.c_str());
        return 2;
    }
    // With SIGPIPE ignored, writing to a closed pipe (say, output piped into head) becomes a
    // failed write instead of terminating the runner.
    std::signal(SIGPIPE, SIG_IGN);
    const auto began = std::chrono::steady_clock::now();
    std::time_t now = std::time(nullptr);
    char timestamp[32];
    // Local wall-clock time at start, used only as the JUnit report's timestamp.
    std::strftime(timestamp, sizeof timestamp, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));

    std::vector<Run> runs(o.scripts.size());
    for (size_t i = 0; i < runs.size(); i++) {
        runs[i].name = o.scripts[i];
        std::error_code ec;
        // If the path cannot be made absolute, it stays empty; is_regular_file then fails and the
        // run is reported as unreadable.
        runs[i].path = fs::absolute(o.scripts[i], ec).string();
    }
    // next is the first script not yet started, and done counts reported runs. running maps a
    // child's pid to its index in runs.
    size_t next = 0, done = 0;
    std::map<pid_t, size_t> running;
    auto report = [&](Run& r) {
        done++;
        std::printf("%s  %s  (simulated %s s, wall %s s)\n", r.failed ? "FAIL" : "pass",
                    r.name.c_str(), Seconds(r.simulated_s).c_str(), Seconds(r.wall_s).c_str());
        if (r.failed) {
            std::printf("      %s\n", r.message.c_str());
            if (!o.keep.empty() && !r.work.empty()) {
                std::string kept = Keep(r, o.keep);
                std::printf("      %s\n", kept.empty() ? "(could not keep its files)"
                                                       : ("kept in " + kept).c_str());
            }
        }
        std::error_code ec;
        fs::remove_all(r.work, ec);
        std::fflush(stdout);
    };
    while (done < runs.size()) {
        // Fills free slots up to jobs. A script that cannot be read or started is reported at
        // once, counts as done and takes no slot.
        while (running.size() < o.jobs && next < runs.size()) {
            Run& r = runs[next++];
            std::string error;
            if (!fs::is_regular_file(r.path)) {
                r.failed = true;
                r.message = "cannot read the script " + r.name;
                report(r);
            } else if (!Start(r, o, error)) {
                r.failed = true;
                r.message = error;
                report(r);
            } else {
                running[r.pid] = (size_t)(&r - runs.data());
            }
        }
        int status = 0;
        // Non-blocking poll. A pid not in running is ignored.
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0 && running.count(pid)) {
            Run& r = runs[running[pid]];
            running.erase(pid);
            Finish(r, status, o);
            report(r);
            // Loops straight back, so several finished runs are collected without a 5 ms pause
            // each.
            continue;
        }
        const auto t = std::chrono::steady_clock::now();
        // SIGKILL is sent once; the timed_out flag prevents repeats. The run stays in running
        // until waitpid reaps it, and Finish then gives it the timeout message.
        for (auto& [p, index] : running) {
            Run& r = runs[index];
            if (!r.timed_out &&
                std::chrono::duration<double>(t - r.started).count() > o.timeout_s) {
                r.timed_out = true;
                kill(p, SIGKILL);
            }
        }
        // When nothing is running, the loop goes straight back to start more scripts.
        if (!running.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    size_t failed = 0;
    for (const Run& r : runs)
        failed += r.failed ? 1 : 0;
    std::printf("%zu scripts: %zu passed, %zu failed (wall %s s)\n", runs.size(),
                runs.size() - failed, failed, Seconds(wall).c_str());

    // Any failed script gives 1. A failed JUnit write turns the result into 2 only when every
    // script passed.
    int rc = failed ? 1 : 0;
    if (!o.junit.empty()) {
        std::vector<JUnitCase> cases;
        for (const Run& r : runs)
            cases.push_back({r.name, r.path, r.wall_s, r.failed, r.message, r.err, r.out});
        std::string xml = junit_xml("k730-run", cases, wall, timestamp);
        std::string error;
        if (!orn::writeFileAtomically(o.junit, xml.data(), xml.size(), error)) {
            std::fprintf(stderr, "k730-run: cannot write %s: %s\n", o.junit.c_str(), error.c_str());
            rc = rc ? rc : 2;
        }
    }
    return rc;
}
