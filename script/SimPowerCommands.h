// Console commands that switch the instrument off and on within one run.
#pragma once

class SimConsole;

// Adds `power off` (the firmware's own switch-off, without the key) and
// `power-cycle [SECONDS]` (off, SECONDS off, on again); both let the run go
// on until the switch is done.
void SimAddPowerCommands(SimConsole& console);
