// Ctrl-C, SIGTERM and SIGHUP end the run as `quit` does: the log flushed, the
// connections and their links closed, exit code 128 + the signal's number.
// The handler only notes the signal; the run ends at the next waiting point,
// so no file is left half written. A second signal ends the process at once.
#pragma once

// Installs the handlers for SIGINT, SIGTERM and SIGHUP.
void sim_signals_install();
// The signal that asked the run to end, or 0.
int sim_signal_pending();
// Ends the run if a signal asked for it (a line in the log says which).
void sim_signals_check();
