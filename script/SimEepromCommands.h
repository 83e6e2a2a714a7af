// Console commands for the device memory.
#pragma once

#include <ostream>

class SimConsole;

// Adds `save-eeprom FILE`: the device memory (0xA0) written whole to FILE.
void SimAddEepromCommands(SimConsole& console, std::ostream& out);
