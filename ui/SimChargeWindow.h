// Tool window "Charge": the charger on the instrument's contacts and the
// external supply voltage it brings.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>

class Fl_Check_Button;
class Fl_Value_Slider;

class SimChargeWindow : public Fl_Double_Window {
public:
    SimChargeWindow();
    // Follows the console's changes of the charger and the supply.
    void refresh();

    Fl_Check_Button* charge;
    Fl_Value_Slider* uext;

private:
    uint32_t env_changes_;
};
