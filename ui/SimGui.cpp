/*
 * Runs the FLTK front end: buildWindows makes the main and other tool windows and registers script
 * values for them, armTimers starts the periodic pump and ramp, and eventPass does one pass of
 * periodic work, console polling, window refresh and toolkit waiting. The pump runs on toolkit
 * timeouts only while the clock is real and at speed 1; otherwise eventPass drives
 * sim_periodic_run. The destructor unhooks the inspector console and main window and re-registers
 * face.keys with a zero reader so it no longer points at the window being deleted.
 */
#include "SimGui.h"

#include "SimClock.h"
#include "SimConsole.h"
#include "SimHost.h"
#include "SimInspectorWindow.h"
#include "SimDebugWindow.h"
#include "SimMainWindow.h"
#include "SimOtherWindows.h"
#include "SimPanel.h"
#include "SimUiCommands.h"
#include "SimValues.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

void PumpTimeout(void*) {
    int_callback(nullptr);
    // repeat_timeout schedules from the time this one was due, so the 10 ms steps do not drift
    // with handling time.
    Fl::repeat_timeout(0.01, PumpTimeout);
}

void RampTimeout(void*) {
    sim_auto_sensor_control(nullptr);
    Fl::repeat_timeout(0.1, RampTimeout);
}

} // namespace

SimGui::SimGui(SimConsole* console) : console_(console) {
    // Scripts reach the windows without clicking through the menu.
    if (console_)
        SimAddUiCommands(*console_);
    SimInspectorUseConsole(console_);
}

SimGui::~SimGui() {
    SimInspectorUseConsole(nullptr);
    sim_set_main_window(nullptr);
    sim_value_register("face.keys", [] { return int64_t(0); });
}

void SimGui::buildWindows() {
    window_ = std::make_unique<SimMainWindow>();
    window_->show();
    sim_set_main_window(window_.get());
    others_ = MakeOtherWindows();
    // What the face reports pressed, for scripts that drive the window.
    sim_value_register("face.keys", [w = window_.get()] { return w->faceKeys(); });
    // Whether each tool window is open: window.trend, window.additional_controls, ...
    for (const char* title : SimMainWindow::kToolWindows) {
        std::string name = "window.";
        for (const char* c = title; *c; c++)
            name += *c == ' ' ? '_' : (char)std::tolower((unsigned char)*c);
        sim_value_register(name, [t = std::string(title)] { return SimWindowShown(t) ? 1 : 0; });
    }
    Fl::atclose = SimClose_cb;
}

namespace {

// The toolkit's timeouts keep real time; any other clock schedules the pump itself.
bool PumpOnToolkitTimeouts() {
    return !sim_virtual_clock() && sim_clock_speed() == 1.0;
}

} // namespace

void SimGui::armTimers() {
    if (PumpOnToolkitTimeouts()) {
        Fl::add_timeout(0.02, PumpTimeout);
        Fl::add_timeout(0.02, RampTimeout);
    } else {
        sim_periodic_start(sim_timestamp());
    }
}

void SimGui::eventPass(int64_t idle_us) {
    passes_++;
    int64_t now = sim_timestamp();
    if (!PumpOnToolkitTimeouts())
        sim_periodic_run(now);
    if (console_)
        console_->poll(now, false);
    if (window_)
        window_->refresh();
    if (others_)
        others_->refresh();
    if (!sim_virtual_clock() && idle_us != 0) {
        // Nothing due: sleep in the toolkit until the next tick or an event.
        double wait_s = idle_us < 0 ? sim_real_span_us(10000) / 1e6 : idle_us / 1e6;
        if (console_ && console_->waiting(now))
            wait_s = std::min(wait_s, sim_real_span_us(console_->wakeTime() - now) / 1e6);
        Fl::wait(wait_s);
    } else {
        Fl::check();
    }
}

void SimGui::runForever() {
    Fl::run();
}

void SimGui::logLine(const char* line) {
    if (others_)
        others_->dbgwindow->insert(line);
}

bool SimGui::keysFocused() const {
    Fl_Widget* f = Fl::focus();
    if (!f || !window_)
        return false;
    // Focus counts when it is the main window itself or any widget inside it.
    return f == window_.get() || f->window() == window_.get();
}
