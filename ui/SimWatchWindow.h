// Tool window "DebugWatch": a table of watched `get` values, kept up to date
// while the simulation runs.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <string>

class Fl_Box;
class Fl_Input;
class Fl_Text_Buffer;
class Fl_Text_Display;

class SimWatchWindow : public Fl_Double_Window {
public:
    // How often the table is read again while shown (wall clock).
    static constexpr double kPeriodS = 0.2;

    SimWatchWindow();
    ~SimWatchWindow() override;

    // Reads the values again while shown when the list changed or the period
    // is over; `now` reads them at once, shown or not.
    void refresh(bool now = false);
    // The table as shown now.
    std::string text() const;

    Fl_Input* name;

private:
    static void AddCb(Fl_Widget*, void* self);
    static void RemoveCb(Fl_Widget*, void* self);
    void update();

    Fl_Text_Buffer* buffer_;
    Fl_Text_Display* display_;
    Fl_Box* message_;
    uint32_t list_changes_;
    int64_t next_us_ = 0;
    std::string shown_text_;
};
