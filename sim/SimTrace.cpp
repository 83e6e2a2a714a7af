#include "SimTrace.h"

#include "AtomicFile.h"
#include "SimHost.h"
#include "SimValues.h"
#include "StringUtil.h"

#include <utility>

SimTrace sim_trace;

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
    return true;
}

bool SimTrace::stop(std::string& error) {
    return file_.close(error);
}

void SimTrace::sample(uint64_t second) {
    if (!file_.isOpen())
        return;
    std::string line = std::to_string(second);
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

void sim_trace_second(uint64_t second) {
    sim_trace.sample(second);
}
