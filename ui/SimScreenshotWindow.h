// Tool window "Screenshot": the screenshot button and the two settings that
// shape the files.
#pragma once

#include <FL/Fl_Double_Window.H>

class Fl_Check_Button;

class SimScreenshotWindow : public Fl_Double_Window {
public:
    SimScreenshotWindow();
    // Shows the settings as the host has them (the console may change them).
    void refresh();

private:
    Fl_Check_Button* auto_shot_;
    Fl_Check_Button* printable_;
};
