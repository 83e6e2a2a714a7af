// Named values of the `get` registry written to a CSV file at a fixed rate,
// once per simulated second unless asked otherwise (down to 0.01 s): a header
// row `time,NAME...`, then one row per interval of the time base (time in
// seconds since power-on, as the firmware counts them).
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
    // `interval_cs`: hundredths of a second between rows (at least 1).
    bool start(const std::string& path, const std::vector<std::string>& names, std::string& error,
               unsigned interval_cs = 100);
    // Ends the trace and closes the file; false with `error` when the file
    // could not be completed. Nothing running: true.
    bool stop(std::string& error);

    bool active() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }
    const std::vector<std::string>& names() const { return names_; }
    uint64_t rows() const { return rows_; }
    unsigned intervalCs() const { return interval_cs_; }

    // The row of interval `index` since power-on (time index x interval). A
    // write that fails ends the trace with a message on stderr and in the log.
    void sample(uint64_t index);
    // The time base ran from `before` to `after` interrupts since power-on:
    // the rows of the intervals that ended in between.
    void ticks(uint64_t before, uint64_t after);

private:
    SimLineFile file_{"trace file", "Trace"};
    std::vector<std::string> names_;
    uint64_t rows_ = 0;
    unsigned interval_cs_ = 100;
};

extern SimTrace sim_trace;

// Names as the console and the command line give them: separated by commas
// and/or blanks; empty parts are dropped.
std::vector<std::string> sim_trace_split_names(const std::vector<std::string>& words);

// "every SECONDS" as hundredths (0.01 to 86400, in steps of 0.01); false when
// it is not such a number.
bool sim_trace_parse_interval(const std::string& text, unsigned* interval_cs);

// Called by the time base after it ran interrupts.
void sim_trace_ticks(uint64_t before, uint64_t after);
