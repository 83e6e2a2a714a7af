// Console command `clock`: the clock chip's time, read and set.
#pragma once

#include <ostream>

class SimConsole;

// `clock` prints the chip's time; `clock set YYYY-MM-DDTHH:MM:SS` sets it (the
// firmware takes it over at its next minutely read of the chip).
void SimAddClockCommands(SimConsole& console, std::ostream& out);
