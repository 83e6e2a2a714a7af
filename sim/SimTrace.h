// Named values of the `get` registry written to a CSV file once per simulated
// second: a header row `time,NAME...`, then one row per whole second of the
// time base (seconds since power-on, as the firmware counts them).
#pragma once

#include "SimLineFile.h"

#include <cstdint>
#include <string>
#include <vector>

class SimTrace {
public:
    // Checks every name against the registry, opens the file and writes the
    // header. On failure `error` says why and a running trace goes on;
    // on success a running trace is ended first.
    bool start(const std::string& path, const std::vector<std::string>& names, std::string& error);
    // Ends the trace and closes the file; false with `error` when the file
    // could not be completed. Nothing running: true.
    bool stop(std::string& error);

    bool active() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }
    const std::vector<std::string>& names() const { return names_; }
    uint64_t rows() const { return rows_; }

    // One row for the whole second `second` of the time base. A write that
    // fails ends the trace with a message on stderr and in the log.
    void sample(uint64_t second);

private:
    SimLineFile file_{"trace file", "Trace"};
    std::vector<std::string> names_;
    uint64_t rows_ = 0;
};

extern SimTrace sim_trace;

// Names as the console and the command line give them: separated by commas
// and/or blanks; empty parts are dropped.
std::vector<std::string> sim_trace_split_names(const std::vector<std::string>& words);

// Called by the time base when it has completed a whole second.
void sim_trace_second(uint64_t second);
