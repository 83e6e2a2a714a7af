#include "SimTrace.h"

#include "AtomicFile.h"
#include "SimHost.h"
#include "SimValues.h"
#include "StringUtil.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

SimTrace sim_trace;

namespace {

// Writes the text and pushes it to the file, so a row is on disk once the
// second it describes has passed.
bool WriteLine(FILE* f, const std::string& line) {
    return std::fputs(line.c_str(), f) >= 0 && std::fflush(f) == 0;
}

} // namespace

bool SimTrace::start(const std::string& path, const std::vector<std::string>& names,
                     std::string& error) {
    if (path.empty()) {
        error = "No trace file given";
        return false;
    }
    if (names.empty()) {
        error = "No values to trace (get lists the names)";
        return false;
    }
    std::string unknown;
    int64_t v;
    for (const std::string& n : names)
        if (!sim_value_get(n, &v))
            unknown += (unknown.empty() ? "" : ", ") + n;
    if (!unknown.empty()) {
        error = "Unknown value: " + unknown + " (get lists the names)";
        return false;
    }

    // Rows go to the file itself as they come (a trace is read while it
    // grows), but only a regular file that may be written is taken.
    std::string reason;
    const int fd = orn::openOutputStream(path, reason);
    std::unique_ptr<FILE, Closer> f(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
    if (!f) {
        if (fd >= 0) {
            reason = std::strerror(errno);
            ::close(fd);
        }
        error = "Cannot open trace file " + path + ": " + reason;
        return false;
    }
    std::string header = "time";
    for (const std::string& n : names)
        header += "," + n;
    if (!WriteLine(f.get(), header + "\n")) {
        error = "Cannot write trace file " + path + ": " + std::strerror(errno);
        return false;
    }

    std::string ignored;
    stop(ignored);
    file_ = std::move(f);
    path_ = path;
    names_ = names;
    rows_ = 0;
    return true;
}

bool SimTrace::stop(std::string& error) {
    if (!file_)
        return true;
    FILE* f = file_.release();
    errno = 0;
    bool ok = std::fflush(f) == 0;
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok)
        error = "Cannot complete trace file " + path_ + ": " + std::strerror(err);
    return ok;
}

void SimTrace::sample(uint64_t second) {
    if (!file_)
        return;
    std::string line = std::to_string(second);
    for (const std::string& n : names_) {
        int64_t v = 0;
        sim_value_get(n, &v);
        line += "," + std::to_string(v);
    }
    errno = 0;
    if (!WriteLine(file_.get(), line + "\n")) {
        std::string msg = "Trace to " + path_ + " stopped: cannot write: " + std::strerror(errno);
        file_.reset();
        std::fprintf(stderr, "%s\n", msg.c_str());
        sim_log_write(msg + "\n");
        return;
    }
    rows_++;
}

std::vector<std::string> sim_trace_split_names(const std::vector<std::string>& words) {
    std::vector<std::string> names;
    for (const std::string& w : words)
        for (const std::string& n : orn::tokenize(w, ", \t"))
            names.push_back(n);
    return names;
}

void sim_trace_second(uint64_t second) {
    sim_trace.sample(second);
}
