// The main window: a plain face with the three keys, LEDs, lamp and horn
// until the instrument picture and display are drawn.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>

class Fl_Box;
class SimKeyButton;

class SimMainWindow : public Fl_Double_Window {
public:
    SimMainWindow();
    // Copies the panel outputs into the widgets when they changed.
    void refresh();

private:
    Fl_Box* led_[2];
    Fl_Box* lamp_;
    Fl_Box* horn_;
    Fl_Box* state_;
    SimKeyButton* keys_[3];
    uint32_t shown_changes_ = ~0u;
    char state_text_[64] = {};
};
