/*
 * Builds the "Debug actions" window and ties its controls to the host: the button calls
 * sim_set_opts_sdcard_check, each check box writes its state into sim_switches when clicked, and
 * refresh writes sim_switches back into the boxes, skipping one the mouse holds.
 */
#include "SimDebugActionsWindow.h"

#include "SimControlSync.h"
#include "SimDebugActions.h"
#include "SimHost.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>

namespace {

void sdcard_check_cb(Fl_Widget*, void*) {
    sim_set_opts_sdcard_check();
}

void config_freeze_cb(Fl_Widget* w, void*) {
    // The start-up hook waits while it is ticked.
    sim_switches.startup_config_freeze = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

void keep_internal_cb(Fl_Widget* w, void*) {
    sim_switches.do_not_modify_internal_data = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

} // namespace

SimDebugActionsWindow::SimDebugActionsWindow() : Fl_Double_Window(250, 105, "Debug actions") {
    begin();
    set_sdcard_check = new Fl_Button(10, 10, 230, 25, "Set OPTS_SDCARD_CHECK");
    set_sdcard_check->callback(sdcard_check_cb);
    startup_config_freeze = new Fl_Check_Button(10, 40, 230, 25, "Startup config freeze");
    startup_config_freeze->callback(config_freeze_cb);
    do_not_modify_internal_data =
        new Fl_Check_Button(10, 70, 230, 25, "Do not modify internal data");
    do_not_modify_internal_data->callback(keep_internal_cb);
    end();
    // Starts the boxes at the switches' current values, which the console may have set before the
    // window existed.
    refresh();
}

void SimDebugActionsWindow::refresh() {
    SimShowHostState(startup_config_freeze, sim_switches.startup_config_freeze);
    SimShowHostState(do_not_modify_internal_data, sim_switches.do_not_modify_internal_data);
}
