// Console commands for the display: screenshots and a text dump.
#pragma once

#include <ostream>

class SimConsole;

// Adds `shot`, `dump`, `autoshot` and `printable`, and the display's `get` names.
void SimAddDisplayCommands(SimConsole& console, std::ostream& out);
