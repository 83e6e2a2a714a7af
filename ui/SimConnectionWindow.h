// Tool window "Connection": which serial port, socket, pseudo-terminal or
// listener PC software reaches the instrument through.
#pragma once

#include "Fl_VersatileChannelPresenter.h"

#include <FL/Fl_Double_Window.H>

#include <string>

class Fl_Box;
class Fl_Button;
class Fl_Choice;

class SimConnectionWindow : public Fl_Double_Window {
public:
    SimConnectionWindow();
    ~SimConnectionWindow() override;

    // Lists the ports again, keeping the selection.
    void rescan();
    // Shows the connection's state; `error` replaces it when non-empty.
    void showStatus(const std::string& error = std::string());
    Fl_VersatileChannelPresenter& presenter() { return presenter_; }

private:
    void showOpenName();
    static void ConnectCb(Fl_Widget*, void* self);
    static void RescanCb(Fl_Widget*, void* self);
    static void Tick(void* self);

    Fl_Choice* ports_;
    Fl_Button* connect_;
    Fl_Button* disconnect_;
    Fl_Box* status_;
    Fl_VersatileChannelPresenter presenter_;
    std::string last_status_;
};
