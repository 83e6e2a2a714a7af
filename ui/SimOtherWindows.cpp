/*
 * Keeps the tool windows besides the main window, and finds, shows, hides and closes windows by
 * title. The constructor registers the set in the_windows, and sim_set_main_window records the
 * main window. Both stay null until set, and the code skips whatever is null. SimFindWindow
 * searches the main window, then the tool windows in all() order, then the inspector if it is
 * open; SimToggleWindow, SimWindowShown and the console commands build on it. SimShowToolWindow
 * places a window beside the main window once and records it in placed_windows, so later showings
 * keep the position the user left.
 */
#include "SimOtherWindows.h"

#include "SimChargeWindow.h"
#include "SimConnectionWindow.h"
#include "SimDebugActionsWindow.h"
#include "SimDebugWindow.h"
#include "SimEnvWindow.h"
#include "SimHost.h"
#include "SimInspectorWindow.h"
#include "SimScreenshotWindow.h"
#include "SimStatusFlagsWindow.h"
#include "SimTrendWindow.h"
#include "SimWatchWindow.h"
#include "WindowPlacement.h"
#include "main.h"
#include "SimCore.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <cctype>

namespace {

SimOtherWindows* the_windows = nullptr;
// Null until sim_set_main_window is called; meanwhile SimClose_cb hides every window it gets, and
// SimShowToolWindow shows windows without placing them.
Fl_Window* main_window = nullptr;
// Tool windows placed once; later they open where the user left them.
std::vector<const Fl_Window*> placed_windows;

placement::Rect RectOf(const Fl_Window* w) {
    return {w->x(), w->y(), w->w(), w->h()};
}

// Every window a newly placed one should avoid covering: the tool windows, plus the inspector once
// it exists.
std::vector<Fl_Window*> ToolWindows() {
    std::vector<Fl_Window*> v;
    if (the_windows)
        v = the_windows->all();
    if (SimInspectorWindow* inspector = SimInspectorWindowIfOpen())
        v.push_back(inspector);
    return v;
}

// Closing the main window asks first only when both hold: the core runs and the device is not off.
bool InstrumentOn() {
    return sim_core.running && device.state != DEVICE_OFF;
}

} // namespace

SimOtherWindows::SimOtherWindows() {
    // Fl_Group::current() would adopt them as children of the main window.
    Fl_Group::current(nullptr);
    env = std::make_unique<SimEnvWindow>();
    charge = std::make_unique<SimChargeWindow>();
    status_flags = std::make_unique<SimStatusFlagsWindow>();
    screenshot = std::make_unique<SimScreenshotWindow>();
    debug_actions = std::make_unique<SimDebugActionsWindow>();
    connection = std::make_unique<SimConnectionWindow>();
    dbgwindow = std::make_unique<SimDebugWindow>();
    dbgwatch = std::make_unique<SimWatchWindow>();
    trend = std::make_unique<SimTrendWindow>();
    // Set after every window exists. A second instance would take over this pointer, and the first
    // one's destructor then leaves it alone.
    the_windows = this;
}

SimOtherWindows::~SimOtherWindows() {
    if (the_windows == this)
        the_windows = nullptr;
}

// SimFindWindow returns the first match in this order, so the order settles equal titles.
std::vector<Fl_Window*> SimOtherWindows::all() const {
    return {env.get(),        charge.get(),        status_flags.get(),
            screenshot.get(), debug_actions.get(), connection.get(),
            dbgwindow.get(),  dbgwatch.get(),      trend.get()};
}

// connection and dbgwindow are not refreshed here. dbgwatch and trend refresh on every call,
// whatever `all` is and whether or not they are visible.
void SimOtherWindows::refresh(bool all) {
    // Hidden windows catch up when shown: every refresh compares with the host.
    if (all || env->shown())
        env->refresh();
    if (all || charge->shown())
        charge->refresh();
    if (all || status_flags->shown())
        status_flags->refresh();
    if (all || screenshot->shown())
        screenshot->refresh();
    if (all || debug_actions->shown())
        debug_actions->refresh();
    // The table refreshes on its own clock, so scripts see what a reader sees.
    dbgwatch->refresh();
    // The trend samples while hidden, so it has the last minutes when opened.
    trend->refresh();
}

std::unique_ptr<SimOtherWindows> MakeOtherWindows() {
    auto windows = std::make_unique<SimOtherWindows>();
    // The language buttons start at the command line's language.
    windows->screenshot->refresh();
    return windows;
}

SimOtherWindows* sim_other_windows() {
    return the_windows;
}

void sim_set_main_window(Fl_Window* w) {
    main_window = w;
}

Fl_Window* sim_main_window() {
    return main_window;
}

void SimClose_cb(Fl_Window* w, void*) {
    if (!w)
        return;
    if (w != main_window) {
        w->hide();
        return;
    }
    if (InstrumentOn()) {
        fl_message_title("Quit K730 Simulator");
        // fl_choice returns the index of the button chosen: only 1, "Quit", goes on to sim_exit,
        // and anything else keeps the run going.
        if (fl_choice("The instrument is on. Quit the simulator and end the run?", "Cancel", "Quit",
                      nullptr) != 1)
            return;
    }
    sim_exit(0);
}

void SimShowToolWindow(Fl_Window* w) {
    if (!w)
        return;
    // A window is placed only if the main window is known, the window is not on screen yet and it
    // has never been placed. After that it keeps the position it had when hidden.
    if (main_window && !w->shown() &&
        std::find(placed_windows.begin(), placed_windows.end(), w) == placed_windows.end()) {
        std::vector<placement::Rect> open;
        for (Fl_Window* o : ToolWindows())
            if (o != w && o->shown() && o->visible())
                open.push_back(RectOf(o));
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh, main_window->x(), main_window->y());
        placement::Rect r =
            placement::PlaceBeside(RectOf(main_window), {sx, sy, sw, sh}, open, w->w(), w->h());
        w->position(r.x, r.y);
        placed_windows.push_back(w);
    }
    w->show();
}

// Walks label and name together, lowering both; a '_' in the name matches a space or a '_' in the
// label. Both must end at the same index, so "sensor_status_FLAGS" matches "Sensor status flags"
// but "sensor" does not. A null label never matches.
bool SimLabelMatches(const char* label, const std::string& name) {
    if (!label)
        return false;
    size_t i = 0;
    for (; label[i] && i < name.size(); i++) {
        char a = (char)std::tolower((unsigned char)label[i]);
        if (name[i] == '_' && (a == ' ' || a == '_'))
            continue;
        if (a != (char)std::tolower((unsigned char)name[i]))
            return false;
    }
    return !label[i] && i == name.size();
}

Fl_Window* SimFindWindow(const std::string& title) {
    if (main_window) {
        // The title carries the build date; the model name alone finds it too.
        std::string label = main_window->label() ? main_window->label() : "";
        // The text before " (", or the whole label when there is none, since find then gives npos.
        std::string model = label.substr(0, label.find(" ("));
        if (SimLabelMatches(label.c_str(), title) || SimLabelMatches(model.c_str(), title))
            return main_window;
    }
    if (the_windows)
        for (Fl_Window* w : the_windows->all())
            if (SimLabelMatches(w->label(), title))
                return w;
    SimInspectorWindow* inspector = SimInspectorWindowIfOpen();
    if (inspector && SimLabelMatches(inspector->label(), title))
        return inspector;
    return nullptr;
}

void SimToggleWindow(const std::string& title) {
    Fl_Window* w = SimFindWindow(title);
    // The inspector is not found until it exists, so naming it creates and shows it.
    if (!w && SimLabelMatches("Inspector", title)) {
        SimShowInspectorWindow();
        return;
    }
    if (!w || w == main_window)
        return;
    // An iconified window is shown but not visible, so it is brought back rather than hidden.
    if (w->shown() && w->visible())
        w->hide();
    else if (w == SimInspectorWindowIfOpen())
        SimShowInspectorWindow();
    else
        SimShowToolWindow(w);
}

bool SimWindowShown(const std::string& title) {
    Fl_Window* w = SimFindWindow(title);
    return w && w->shown() && w->visible();
}
