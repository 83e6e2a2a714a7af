// Test main for binaries whose code under test keeps state in globals: a run
// of more than one test starts every test in a fresh process of its own, as
// ctest does, so a test binary run by hand gives the same verdicts. A run of
// one named test (ctest's way), a listing, or a child runs in this process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kChildVariable = "K730_TEST_CHILD";

// A filter naming one test exactly has none of gtest's pattern characters.
bool NamesOneTest(const std::string& filter) {
    return filter.find_first_of("*?:-") == std::string::npos;
}

// Runs this program with the arguments given and `extra`; its standard output
// goes to `out` when asked for. Returns the exit status, or -1.
int RunSelf(const std::vector<std::string>& args, const std::vector<std::string>& extra,
            std::string* out) {
    int pipe_fds[2] = {-1, -1};
    if (out && ::pipe(pipe_fds) != 0)
        return -1;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (out) {
            ::dup2(pipe_fds[1], STDOUT_FILENO);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
        }
        std::vector<std::string> all(args);
        all.insert(all.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv(kChildVariable, "1", 1);
        ::execv("/proc/self/exe", argv.data());
        std::perror("execv /proc/self/exe");
        ::_exit(127);
    }
    if (out) {
        ::close(pipe_fds[1]);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(n));
        ::close(pipe_fds[0]);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// "Suite." lines followed by "  Name" lines, each maybe with a "  # ..." note.
std::vector<std::string> ParseList(const std::string& listing) {
    std::vector<std::string> names;
    std::string suite;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(at, end - at);
        at = end + 1;
        size_t note = line.find("  #");
        if (note != std::string::npos)
            line.erase(note);
        if (line.empty())
            continue;
        if (line[0] != ' ')
            suite = line;
        else if (line.size() > 2)
            names.push_back(suite + line.substr(2));
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    if (std::getenv(kChildVariable) || GTEST_FLAG_GET(list_tests) ||
        NamesOneTest(GTEST_FLAG_GET(filter)))
        return RUN_ALL_TESTS();

    std::string listing;
    if (RunSelf(args, {"--gtest_list_tests"}, &listing) != 0) {
        std::fprintf(stderr, "cannot list the tests of %s\n", args[0].c_str());
        return 1;
    }
    const std::vector<std::string> names = ParseList(listing);
    std::vector<std::string> failed;
    // A passing test's report is dropped; a failing one's is shown whole.
    for (const std::string& name : names) {
        std::string report;
        int rc = RunSelf(args, {"--gtest_filter=" + name, "--gtest_brief=1"}, &report);
        if (rc != 0) {
            std::fputs(report.c_str(), stdout);
            failed.push_back(name + " (exit " + std::to_string(rc) + ")");
        }
    }
    std::printf("[==========] %zu test(s), each in a process of its own.\n", names.size());
    if (failed.empty()) {
        std::printf("[  PASSED  ] %zu test(s).\n", names.size());
        return 0;
    }
    std::printf("[  FAILED  ] %zu test(s), listed below:\n", failed.size());
    for (const std::string& f : failed)
        std::printf("[  FAILED  ] %s\n", f.c_str());
    return 1;
}
