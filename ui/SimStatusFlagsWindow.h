// Tool window "Sensor status flags": a status word that replaces what the
// firmware works out for one sensor, and a way to break a sensor for good.
#pragma once

#include "SimStatusOverride.h"

#include <FL/Fl_Double_Window.H>

#include <cstdint>

class Fl_Check_Button;
class Fl_Spinner;

class SimStatusFlagsWindow : public Fl_Double_Window {
public:
    SimStatusFlagsWindow();
    // Follows the console's changes of the override.
    void refresh();

    Fl_Spinner* spinner_status_flags;
    Fl_Check_Button* override_status_flags;
    Fl_Check_Button* flag_boxes[kSimStatusFlagCount]; // in kSimStatusFlagNames order
    Fl_Check_Button* status_flag_defective;
};

// The override word from the ticked boxes.
void sim_update_status_flags(SimStatusFlagsWindow* w);
