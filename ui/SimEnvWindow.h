// Tool window "Additional controls": board temperature, the converter
// channels, the catalytic bridge duties, the external supply, a bridge power
// fault and the catalytic gas in per cent by volume.
#pragma once

#include "adc.h"

#include <FL/Fl_Double_Window.H>

#include <cstdint>

class Fl_Check_Button;
class Fl_Dial;
class Fl_Progress;
class Fl_Scroll;
class Fl_Value_Output;
class Fl_Value_Slider;

class SimEnvWindow : public Fl_Double_Window {
public:
    SimEnvWindow();
    // Follows the environment as the console and ramps change it, and the
    // bridge duties as the pump reads them.
    void refresh();
    // The "Refresh" button: the converter digits of every virtual channel now.
    void refreshAdc();

    Fl_Value_Slider* simtemp;
    Fl_Scroll* scroll_adc;
    Fl_Value_Output* adc_digits[NVCHANNELS];
    Fl_Progress* progress_pl_active;
    Fl_Progress* progress_pl_passive;
    Fl_Value_Slider* slider_uext;
    Fl_Check_Button* check_cause_power_error;
    Fl_Dial* dial_pl_100vol;

private:
    uint32_t env_changes_;
    uint32_t panel_changes_;
};
