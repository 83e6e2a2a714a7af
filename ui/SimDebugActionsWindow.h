// Tool window "Debug actions": a one-off edit of the internal data and the
// two switches the firmware's start-up hooks read.
#pragma once

#include <FL/Fl_Double_Window.H>

class Fl_Button;
class Fl_Check_Button;

class SimDebugActionsWindow : public Fl_Double_Window {
public:
    SimDebugActionsWindow();
    // Follows the console's changes of the switches.
    void refresh();

    Fl_Button* set_sdcard_check;
    Fl_Check_Button* startup_config_freeze;
    Fl_Check_Button* do_not_modify_internal_data;
};
