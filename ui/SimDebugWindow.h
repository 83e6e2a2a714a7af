// Tool window "Debug": the simulator log as it is written.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

class Fl_Text_Buffer;
class Fl_Text_Display;

class SimDebugWindow : public Fl_Double_Window {
public:
    // The oldest text goes once the log holds this many characters.
    static constexpr int kMaxChars = 256 * 1024;

    SimDebugWindow();
    ~SimDebugWindow() override;

    // Appends log text and follows it to the end.
    void insert(const char* text);
    void clear();
    std::string text() const;

private:
    Fl_Text_Buffer* buffer_;
    Fl_Text_Display* display_;
};
