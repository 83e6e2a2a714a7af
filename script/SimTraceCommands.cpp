/*
 * Registers the console command `trace`, which starts, stops or reports the trace of named values
 * into a CSV file. It also provides SimStartTraceOption, which starts the same trace from the
 * command line at the default interval. All trace state is held by `sim_trace`. PrintStatus
 * reports that state after each change.
 */
#include "SimTraceCommands.h"

#include "SimConsole.h"
#include "SimOptions.h"
#include "SimTrace.h"

#include <string>
#include <vector>

namespace {

void PrintStatus(std::ostream& out) {
    if (!sim_trace.active()) {
        out << "Trace: off" << std::endl;
        return;
    }
    out << "Trace: " << sim_trace.path() << ", " << sim_trace.names().size() << " values, "
        << sim_trace.rows() << " rows";
    // The interval is in hundredths of a second: 250 prints "every 2.50 s" and 5 prints "every
    // 0.05 s". The default of 100 prints nothing.
    unsigned cs = sim_trace.intervalCs();
    if (cs != 100)
        out << ", every " << cs / 100 << "." << (cs % 100 < 10 ? "0" : "") << cs % 100 << " s";
    out << std::endl;
}

} // namespace

void SimAddTraceCommands(SimConsole& console, std::ostream& out) {
    console.addCommand(
        "trace",
        "trace FILE NAME... [every SECONDS]  write the named values (see get) to FILE as CSV "
        "once per simulated second, or every SECONDS (down to 0.01); trace off stops, trace "
        "alone tells what runs",
        [&out](const std::vector<std::string>& a, std::string& error) {
            // `trace` with no words only reports the status.
            if (a.size() == 1) {
                PrintStatus(out);
                return true;
            }
            if (a.size() == 2 && a[1] == "off") {
                // Stopping a trace that is not running reports "off" and is not an error.
                if (!sim_trace.active()) {
                    out << "Trace: off" << std::endl;
                    return true;
                }
                // The path and row count are captured before `stop`, for the closing message.
                std::string path = sim_trace.path();
                unsigned long long rows = sim_trace.rows();
                if (!sim_trace.stop(error))
                    return false;
                out << "Trace stopped: " << path << ", " << rows << " rows" << std::endl;
                return true;
            }
            // The words after FILE are candidate names.
            std::vector<std::string> words(a.begin() + 2, a.end());
            unsigned interval_cs = 100;
            // "every SECONDS" is recognized only as the last two words. For `trace t.csv a b every
            // 0.5` the interval becomes 50 and the names are a and b.
            if (words.size() >= 2 && words[words.size() - 2] == "every") {
                if (!sim_trace_parse_interval(words.back(), &interval_cs)) {
                    error = "trace: every " + words.back() +
                            ": seconds from 0.01 to 86400, in steps of 0.01";
                    return false;
                }
                words.resize(words.size() - 2);
            }
            std::vector<std::string> names = sim_trace_split_names(words);
            if (names.empty()) {
                error = "Usage: trace FILE NAME... [every SECONDS]  |  trace off";
                return false;
            }
            // A start that fails leaves the message from `sim_trace` in `error`.
            if (!sim_trace.start(a[1], names, error, interval_cs))
                return false;
            PrintStatus(out);
            return true;
        });
}

bool SimStartTraceOption(std::string& error) {
    if (sim_options.trace_file.empty())
        return true;
    // The option's names arrive as one word and are split by the same rules as the command's
    // names.
    std::vector<std::string> names = sim_trace_split_names({sim_options.trace_names});
    if (!sim_trace.start(sim_options.trace_file, names, error)) {
        error = "--trace: " + error;
        return false;
    }
    return true;
}
