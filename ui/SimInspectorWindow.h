// Tool window "Inspector": a command line that runs every console command
// (the simulator's own and the inspector's), with the lines run before on
// the up and down keys, and the text written so far.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

class Fl_Input;
class SimConsole;
class Fl_Text_Buffer;
class Fl_Text_Display;

class SimInspectorWindow : public Fl_Double_Window {
public:
    SimInspectorWindow();
    ~SimInspectorWindow() override;

    // Takes the console's text again and scrolls to its end.
    void refresh();
    void focusInput();
    // What the window shows now: the command line and the text.
    std::string inputText() const;
    std::string displayText() const;

private:
    // Enter in the field or the return button: runs the field's line.
    static void sim_inspector_execute_cmd_cb(Fl_Widget*, void* self);
    static void ClearCb(Fl_Widget*, void* self);

    Fl_Input* input_;
    Fl_Text_Buffer* buffer_;
    Fl_Text_Display* display_;
};

// The console whose commands the window runs; null: the inspector's only.
void SimInspectorUseConsole(SimConsole* console);
// Runs one line as the window does and writes the line and what it printed
// into the window's text.
void SimInspectorRunLine(const std::string& line);

// Opens the window (made on first use and kept until the end).
void SimShowInspectorWindow();
// The window, or null before it was first opened.
SimInspectorWindow* SimInspectorWindowIfOpen();
