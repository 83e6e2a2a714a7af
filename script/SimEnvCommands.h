// Console commands for the simulated environment: the same controls the
// instrument face and the environment window offer.
#pragma once

#include <ostream>

class SimConsole;

// Adds `env` (temperature, battery and external voltage, charger, bridge
// power error) and `gas SENSOR VALUE [STEPS]` (a ramp of a sensor input).
void SimAddEnvironmentCommands(SimConsole& console, std::ostream& out);
