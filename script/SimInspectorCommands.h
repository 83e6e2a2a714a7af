// The inspector's commands and the script interpreter's, reachable from the
// simulator's console.
#pragma once

#include <ostream>

class SimConsole;

// Adds clr, gt, lt, eep, css, eep_gt, span, h and the script commands log
// and gastab2, and arranges for the script commands to be registered at
// start-up. `gas` stays the environment command (same syntax and messages).
// Error messages become console errors; other output goes to `out`.
void SimAddInspectorCommands(SimConsole& console, std::ostream& out);
