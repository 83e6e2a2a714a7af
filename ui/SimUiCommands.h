// Console commands that reach the windows themselves, so that scripts can
// drive the GUI as a tester's clicks would: open and close windows, operate
// their controls, read them back, save pictures of them.
#pragma once

class SimConsole;

// Adds `show`, `hide`, `ui` and `inspector-window`.
void SimAddUiCommands(SimConsole& console);
