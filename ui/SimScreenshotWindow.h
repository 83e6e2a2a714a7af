// Tool window "Screenshot": the screenshot button, the two settings that
// shape the files, and the display language.
#pragma once

#include <FL/Fl_Double_Window.H>

class Fl_Button;
class Fl_Check_Button;
class Fl_Round_Button;

class SimScreenshotWindow : public Fl_Double_Window {
public:
    static constexpr int kLanguageButtons = 8;

    SimScreenshotWindow();
    // Shows the settings and the language as the host has them (the console
    // may change them).
    void refresh();
    // The language of the first ticked radio button, command-line numbering;
    // -1 when none is ticked.
    int tickedLanguage() const;

    Fl_Check_Button* autoshot;
    Fl_Check_Button* choice_bw_shot;
    // "German", "English (UK)", "English (US)", "French", "Spanish", "Polish",
    // "Finnish", "Russian"
    Fl_Round_Button* language[kLanguageButtons];
    Fl_Button* set_language;

private:
    int shown_language_ = -1;
};

// The screenshot button: the display as the next numbered PNG file.
void sim_save_screenshot_as_png_cb(Fl_Widget*, void*);
// "Set" and the radio buttons: the first ticked button decides.
void set_lang_cb(Fl_Widget*, void* window);
