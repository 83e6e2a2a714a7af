// The tool windows besides the instrument face: made once at start-up,
// shown and hidden from the main window's menu, kept to the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Fl_Window;
class SimChargeWindow;
class SimConnectionWindow;
class SimDebugActionsWindow;
class SimDebugWindow;
class SimEnvWindow;
class SimScreenshotWindow;
class SimStatusFlagsWindow;
class SimTrendWindow;
class SimWatchWindow;

struct SimOtherWindows {
    SimOtherWindows();
    ~SimOtherWindows();

    // In menu order.
    std::vector<Fl_Window*> all() const;
    // Brings the shown windows (with `all` the hidden ones too) up to the
    // host's state.
    void refresh(bool all = false);

    std::unique_ptr<SimEnvWindow> env;
    std::unique_ptr<SimChargeWindow> charge;
    std::unique_ptr<SimStatusFlagsWindow> status_flags;
    std::unique_ptr<SimScreenshotWindow> screenshot;
    std::unique_ptr<SimDebugActionsWindow> debug_actions;
    std::unique_ptr<SimConnectionWindow> connection;
    std::unique_ptr<SimDebugWindow> dbgwindow;
    std::unique_ptr<SimWatchWindow> dbgwatch;
    std::unique_ptr<SimTrendWindow> trend;
};

// Builds every tool window; the language buttons take the command line's
// language. The windows are reachable through sim_other_windows() while the
// result lives.
std::unique_ptr<SimOtherWindows> MakeOtherWindows();
SimOtherWindows* sim_other_windows();

// The main window, whose closing ends the simulator.
void sim_set_main_window(Fl_Window* w);
Fl_Window* sim_main_window();

// Closing the main window ends the process, after asking while the
// instrument is on. Any other window only hides.
void SimClose_cb(Fl_Window* w, void*);

// Shows a tool window: the first time beside the main window where it covers
// no other open window, afterwards where it was last.
void SimShowToolWindow(Fl_Window* w);

// A window by its title: the main window, a tool window or the inspector
// (when open). In the title '_' may stand for a space; case is ignored.
Fl_Window* SimFindWindow(const std::string& title);
// Shows a hidden window, hides a shown one. The inspector is made on first use.
void SimToggleWindow(const std::string& title);
bool SimWindowShown(const std::string& title);
// Whether a label matches a name typed on the console ('_' for a space, case
// ignored).
bool SimLabelMatches(const char* label, const std::string& name);
