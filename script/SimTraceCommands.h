// Console command `trace`: named values written to a CSV file once per
// simulated second, and the --trace option that starts the same at launch.
#pragma once

#include <ostream>
#include <string>

class SimConsole;

// Adds `trace FILE NAME...` (start; names separated by blanks or commas),
// `trace off` (stop) and `trace` (what is being traced).
void SimAddTraceCommands(SimConsole& console, std::ostream& out);

// Starts the trace the command line asks for (--trace FILE NAME,...); true
// when none is asked for. False with a message in `error` otherwise. Call it
// once the values are registered.
bool SimStartTraceOption(std::string& error);
