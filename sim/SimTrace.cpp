#include "SimTrace.h"

#include "SimHost.h"
#include "SimValues.h"
#include "StringUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SimTrace sim_trace;

namespace {

// Writes the text and pushes it to the file, so a row is on disk once the
// second it describes has passed.
bool WriteLine(FILE* f, const std::string& line) {
    return std::fputs(line.c_str(), f) >= 0 && std::fflush(f) == 0;
}

} // namespace

bool SimTrace::start(const std::string& path, const std::vector<std::string>& names,
                     std::string& error, unsigned interval_cs) {
    if (interval_cs == 0) {
        error = "No trace interval (at least 0.01 s)";
        return false;
    }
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

    errno = 0;
    std::unique_ptr<FILE, Closer> f(std::fopen(path.c_str(), "w"));
    if (!f) {
        error = "Cannot open trace file " + path + ": " + std::strerror(errno);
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
    interval_cs_ = interval_cs;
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

void SimTrace::sample(uint64_t index) {
    if (!file_)
        return;
    // Whole seconds as before; finer intervals with the decimals they need.
    uint64_t cs = index * interval_cs_;
    std::string line = std::to_string(cs / 100);
    if (interval_cs_ % 100 != 0) {
        char frac[8];
        if (interval_cs_ % 10 != 0)
            std::snprintf(frac, sizeof frac, ".%02u", (unsigned)(cs % 100));
        else
            std::snprintf(frac, sizeof frac, ".%u", (unsigned)(cs % 100 / 10));
        line += frac;
    }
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

namespace {

// The interrupt that ends interval `index`: 1440 a second, so 14.4 per
// hundredth, rounded up.
uint64_t EndTick(uint64_t index, unsigned interval_cs) {
    uint64_t scaled = index * interval_cs * 72; // ticks x 5
    return (scaled + 4) / 5;
}

} // namespace

void SimTrace::ticks(uint64_t before, uint64_t after) {
    if (!file_ || after <= before)
        return;
    uint64_t index = before * 5 / ((uint64_t)interval_cs_ * 72);
    while (EndTick(index, interval_cs_) <= before)
        index++;
    for (; file_ && EndTick(index, interval_cs_) <= after; index++)
        sample(index);
}

bool sim_trace_parse_interval(const std::string& text, unsigned* interval_cs) {
    char* end = nullptr;
    double s = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(s >= 0.01 - 1e-9) || !(s <= 86400))
        return false;
    double cs = s * 100;
    long long whole = std::llround(cs);
    if (std::fabs(cs - (double)whole) > 1e-6)
        return false;
    *interval_cs = (unsigned)whole;
    return true;
}

void sim_trace_ticks(uint64_t before, uint64_t after) {
    sim_trace.ticks(before, after);
}
