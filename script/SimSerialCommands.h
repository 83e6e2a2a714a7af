// Console commands for the instrument's serial connection: the twin of the
// Connection window.
#pragma once

#include <ostream>

class SimConsole;

// Adds `connect NAME` (a serial port, host:port, pty or listen:PORT),
// `disconnect` and `ports` (the names a connection list offers, and what is open).
void SimAddSerialCommands(SimConsole& console, std::ostream& out);
