// Console commands for the instrument's serial connection: the twin of the
// Connection window.
#pragma once

#include <ostream>
#include <string>

class SimConsole;

// Adds `connect NAME` (a serial port, host:port, pty or listen:PORT),
// `disconnect`, `ports` (the names a connection list offers, and what is open) and
// `serial-log FILE|off` (the sniffer; alone: what it writes).
void SimAddSerialCommands(SimConsole& console, std::ostream& out);

// Starts the serial sniffer the command line asks for (--serial-log FILE); true
// when none is asked for, false with a message in `error` when it cannot start.
bool SimStartSerialLogOption(std::string& error);
