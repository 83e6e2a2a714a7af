// Console commands for the option and debug windows: the status flag
// override, the display language, the debug actions, the watch list and the
// converter channel table.
#pragma once

#include <ostream>

class SimConsole;

// Adds `statusflags`, `language`, `debug-actions`, `watch`, `unwatch`,
// `pl100vol` and `adc`.
void SimAddDebugCommands(SimConsole& console, std::ostream& out);
