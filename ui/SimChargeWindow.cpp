/*
 * Tool window whose check button and slider write the charger flag and external supply voltage
 * into shared simulator state. refresh() copies that state back into the widgets when the console
 * changes it.
 */
#include "SimChargeWindow.h"

#include "SimControlSync.h"
#include "SimEnvironment.h"
#include "SimPanel.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Value_Slider.H>

namespace {

void charge_cb(Fl_Widget* w, void*) {
    // The pump drives the charger pin from it.
    sim_panel.charger = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

void uext_cb(Fl_Widget* w, void*) {
    sim_env.uext_mv = static_cast<Fl_Value_Slider*>(w)->value();
    sim_env_apply_all();
    // Counting the change makes refresh() compare against a new value.
    sim_env.changes++;
}

} // namespace

SimChargeWindow::SimChargeWindow() : Fl_Double_Window(240, 100, "Charge") {
    begin();
    charge = new Fl_Check_Button(10, 10, 220, 25, "Charge");
    charge->callback(charge_cb);
    uext = new Fl_Value_Slider(10, 60, 220, 25, "Uext");
    uext->type(FL_HOR_NICE_SLIDER);
    uext->range(0, 2500);
    uext->step(1);
    uext->align(FL_ALIGN_TOP_LEFT);
    uext->callback(uext_cb);
    end();
    // One less than the current count makes the first refresh() load the slider.
    env_changes_ = sim_env.changes - 1;
    refresh();
}

void SimChargeWindow::refresh() {
    SimShowHostState(charge, sim_panel.charger);
    if (env_changes_ != sim_env.changes) {
        env_changes_ = sim_env.changes;
        SimShowHostState(uext, sim_env.uext_mv);
    }
}
