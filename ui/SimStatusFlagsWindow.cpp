/*
 * Builds the Sensor status flags window, whose controls write the host's status override directly.
 * The spinner picks the sensor and the check box turns the override on. Any flag box rebuilds the
 * whole word from every box through sim_update_status_flags. refresh copies sim_switches and
 * sim_status_flags back, so changes made on the console show here.
 */
#include "SimStatusFlagsWindow.h"

#include "SimControlSync.h"
#include "SimHost.h"
#include "SimStatusOverride.h"

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Spinner.H>

namespace {

void sensor_cb(Fl_Widget* w, void*) {
    sim_switches.status_override_sensor = (int)static_cast<Fl_Spinner*>(w)->value();
}

void override_cb(Fl_Widget* w, void*) {
    sim_switches.status_override = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

void flag_cb(Fl_Widget*, void* self) {
    sim_update_status_flags(static_cast<SimStatusFlagsWindow*>(self));
}

// Unticking does nothing, so a defect stays. The sensor broken is the one in the spinner.
void defective_cb(Fl_Widget* w, void* self) {
    auto* box = static_cast<Fl_Check_Button*>(w);
    if (!box->value())
        return;
    int sensor = (int)static_cast<SimStatusFlagsWindow*>(self)->spinner_status_flags->value();
    // Nothing to break while the instrument is off: the box says so by
    // staying clear.
    if (!sim_make_sensor_defective(sensor))
        box->value(0);
}

} // namespace

// ORs together the bits of the ticked boxes; for example, ticking the first and third gives
// exactly those two bits.
void sim_update_status_flags(SimStatusFlagsWindow* w) {
    uint16_t word = 0;
    for (int i = 0; i < kSimStatusFlagCount; i++)
        if (w->flag_boxes[i]->value())
            word |= kSimStatusFlagNames[i].bit;
    sim_status_flags = word;
}

SimStatusFlagsWindow::SimStatusFlagsWindow() : Fl_Double_Window(280, 290, "Sensor status flags") {
    begin();
    spinner_status_flags = new Fl_Spinner(70, 10, 60, 25, "Sensor:");
    spinner_status_flags->type(FL_INT_INPUT);
    spinner_status_flags->range(0, 4);
    spinner_status_flags->step(1);
    spinner_status_flags->callback(sensor_cb);
    override_status_flags = new Fl_Check_Button(10, 40, 260, 25, "override device calculations");
    override_status_flags->callback(override_cb);
    // Two columns of six.
    for (int i = 0; i < kSimStatusFlagCount; i++) {
        // Box i goes to column i / 6 and row i % 6, so box 7 sits at x 150, y 103.
        int x = 20 + (i / 6) * 130;
        int y = 75 + (i % 6) * 28;
        flag_boxes[i] = new Fl_Check_Button(x, y, 120, 25, kSimStatusFlagNames[i].name);
        flag_boxes[i]->callback(flag_cb, this);
    }
    status_flag_defective = new Fl_Check_Button(10, 250, 260, 25, "DEFECTIVE (not resettable)");
    status_flag_defective->labelcolor(FL_RED);
    status_flag_defective->callback(defective_cb, this);
    end();
    refresh();
}

// The defective box is not touched: it keeps whatever defective_cb left in it.
void SimStatusFlagsWindow::refresh() {
    // The spinner's arrow buttons are its children: the mouse may hold one.
    if (!spinner_status_flags->contains(Fl::pushed()) &&
        (int)spinner_status_flags->value() != sim_switches.status_override_sensor)
        spinner_status_flags->value(sim_switches.status_override_sensor);
    SimShowHostState(override_status_flags, sim_switches.status_override);
    for (int i = 0; i < kSimStatusFlagCount; i++)
        SimShowHostState(flag_boxes[i], (sim_status_flags & kSimStatusFlagNames[i].bit) != 0);
}
