// k730sim: the K730 simulator, with a window or headless.
#include "SimClock.h"
#include "SimClockCommands.h"
#include "SimConsole.h"
#include "SimDebugCommands.h"
#include "SimDisplayCommands.h"
#include "SimEnvCommands.h"
#include "SimEepromCommands.h"
#include "SimGui.h"
#include "SimHeadless.h"
#include "SimHost.h"
#include "SimInspectorCommands.h"
#include "SimOptions.h"
#include "SimScreenCommands.h"
#include "SimPowerCommands.h"
#include "SimSerialCommands.h"
#include "SimSignals.h"
#include "SimTraceCommands.h"
#include "SimValues.h"
#include "Timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

// Sets up and runs the simulator. It parses the options, picks a virtual or wall clock, opens the
// log file, installs signal handlers and registers the core values. It then fills a console with
// every command group and adds an optional script as a line source. Trace and serial log options
// start only after that. Any failing step returns SIM_EXIT_USAGE before the run loop. A headless
// run also reads stdin and exits with 0 when input ends; otherwise the GUI gets the console. In
// both cases the result of sim_run becomes the exit code.
int main(int argc, char** argv) {
    SimResetOptions();
    if (!SimParseCmdline(argc, argv))
        return SIM_EXIT_USAGE;
    if (sim_options.help_shown)
        return 0;

    // Without a DISPLAY variable no window can open, so the run switches to headless mode instead
    // of failing later.
    if (!sim_options.headless && !std::getenv("DISPLAY")) {
        std::printf("No display available: running headless (console on stdin).\n");
        std::fflush(stdout);
        sim_options.headless = 1;
    }

    if (sim_options.virtual_time) {
        int64_t start = sim_options.start_time_us;
        // A start time of 0 means none was given.
        if (start == 0) {
            // A fixed default keeps virtual runs reproducible.
            orn::Timestamp t;
            orn::Timestamp::parseIso("2025-12-10T08:00:00", t);
            start = t.micros();
        }
        sim_use_virtual_clock(start);
        // Virtual time ignores the speed factor, so a non-default --speed only prints a notice and
        // the run goes on.
        if (sim_options.speed != 1.0) {
            std::printf("--speed applies to the wall clock; virtual time runs as fast as the "
                        "host allows\n");
            std::fflush(stdout);
        }
    } else {
        sim_use_wall_clock(sim_options.start_time_us, sim_options.speed);
    }

    std::string log_error;
    // An empty log file name skips opening entirely.
    if (!sim_options.log_file.empty() && !sim_log_open_file(sim_options.log_file, log_error)) {
        std::fprintf(stderr, "Cannot write log file %s: %s\n", sim_options.log_file.c_str(),
                     log_error.c_str());
        return SIM_EXIT_USAGE;
    }
    sim_signals_install();

    sim_values_register_core();

    SimConsole console(std::cout, std::cerr);
    SimAddDisplayCommands(console, std::cout);
    SimAddScreenCommands(console, std::cout);
    SimAddEepromCommands(console, std::cout);
    SimAddEnvironmentCommands(console, std::cout);
    SimAddSerialCommands(console, std::cout);
    SimAddInspectorCommands(console, std::cout);
    SimAddTraceCommands(console, std::cout);
    SimAddClockCommands(console, std::cout);
    SimAddDebugCommands(console, std::cout);
    SimAddPowerCommands(console);
    if (!sim_options.script.empty()) {
        auto file = std::make_unique<FileLineSource>();
        std::string error;
        // A script that cannot be loaded ends the run before any trace or serial log is started.
        if (!file->load(sim_options.script, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return SIM_EXIT_USAGE;
        }
        console.addSource(std::move(file));
    }

    std::string trace_error;
    // The serial log option is started only when the trace option succeeded; both report through
    // the same error string.
    if (!SimStartTraceOption(trace_error) || !SimStartSerialLogOption(trace_error)) {
        std::fprintf(stderr, "%s\n", trace_error.c_str());
        return SIM_EXIT_USAGE;
    }

    if (sim_options.headless) {
        console.addSource(std::make_unique<FdLineSource>(STDIN_FILENO, "stdin"));
        // End of stdin ends the simulation with status 0, whether or not a script source is still
        // pending.
        console.on_input_end = [] { sim_exit(0); };
        SimHeadless headless(console);
        return sim_run(headless);
    }
    // The inspector window runs console lines even without a script.
    SimGui gui(&console);
    return sim_run(gui);
}
