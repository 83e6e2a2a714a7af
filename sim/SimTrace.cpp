/*
 * Writes a CSV trace. start checks every name with sim_value_get, then opens the new file and
 * writes the header before stopping the old trace, so a failure leaves a running trace alone. The
 * time base calls sim_trace_ticks; ticks() maps the interrupt range to the intervals whose end
 * tick falls inside it and writes one row for each through sample().
 */
#include "SimTrace.h"

#include "AtomicFile.h"
#include "SimHost.h"
#include "SimValues.h"
#include "StringUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

SimTrace sim_trace;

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

    SimLineFile f{"trace file", "Trace"};
    std::string header = "time";
    for (const std::string& n : names)
        header += "," + n;
    if (!f.open(path, error) || !f.write(header + "\n", error))
        return false;

    std::string ignored;
    stop(ignored);
    file_ = std::move(f);
    names_ = names;
    rows_ = 0;
    interval_cs_ = interval_cs;
    return true;
}

bool SimTrace::stop(std::string& error) {
    return file_.close(error);
}

void SimTrace::sample(uint64_t index) {
    if (!file_.isOpen())
        return;
    // Whole seconds as before; finer intervals with the decimals they need.
    uint64_t cs = index * interval_cs_;
    // Interval 100 gives whole seconds; 50 gives one decimal (index 3 gives 1.5); 25 gives two
    // decimals (index 3 gives 0.75).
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
    if (file_.writeOrStop(line + "\n"))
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
    // Example: interval 100, index 1 gives 7200 / 5 = 1440 exactly; interval 1, index 1 gives (72
    // + 4) / 5 = 15, which rounds 14.4 up.
    return (scaled + 4) / 5;
}

} // namespace

void SimTrace::ticks(uint64_t before, uint64_t after) {
    if (!file_.isOpen() || after <= before)
        return;
    // Starts from an estimate and steps forward to the first interval that ends after before, so a
    // row already written for before is not repeated.
    uint64_t index = before * 5 / ((uint64_t)interval_cs_ * 72);
    while (EndTick(index, interval_cs_) <= before)
        index++;
    // The isOpen test stops the loop once a failed write has ended the trace.
    for (; file_.isOpen() && EndTick(index, interval_cs_) <= after; index++)
        sample(index);
}

bool sim_trace_parse_interval(const std::string& text, unsigned* interval_cs) {
    char* end = nullptr;
    double s = std::strtod(text.c_str(), &end);
    // The negated comparisons also reject NaN, and the 1e-9 slack lets 0.01 pass even though it is
    // not exact in binary.
    if (text.empty() || *end != '\0' || !(s >= 0.01 - 1e-9) || !(s <= 86400))
        return false;
    double cs = s * 100;
    long long whole = std::llround(cs);
    // Steps finer than a hundredth are refused: 0.015 gives 1.5 and fails, while 0.25 gives 25.
    if (std::fabs(cs - (double)whole) > 1e-6)
        return false;
    *interval_cs = (unsigned)whole;
    return true;
}

void sim_trace_ticks(uint64_t before, uint64_t after) {
    sim_trace.ticks(before, after);
}
