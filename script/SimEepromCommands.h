// Console commands for the device memory.
#pragma once

#include <ostream>

class SimConsole;

// Adds `save-eeprom FILE [log]`: the device memory (0xA0), or the logger
// memory (0xA4), written whole to FILE; `sensor-patch`: bytes of a sensor
// memory record changed, with new check bytes.
void SimAddEepromCommands(SimConsole& console, std::ostream& out);
