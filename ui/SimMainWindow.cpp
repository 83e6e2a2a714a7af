#include "SimMainWindow.h"

#include "SimCore.h"
#include "SimPanel.h"
#include "main.h"

#include <cstdio>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

// A face key: held while the mouse button is down.
class SimKeyButton : public Fl_Button {
public:
    SimKeyButton(int x, int y, int w, int h, const char* label, int index)
        : Fl_Button(x, y, w, h, label), index_(index) {}

    int handle(int event) override {
        switch (event) {
        case FL_PUSH:
            sim_panel.key[index_] = true;
            value(1);
            take_focus();
            return 1;
        case FL_RELEASE:
            sim_panel.key[index_] = false;
            value(0);
            return 1;
        default:
            return Fl_Button::handle(event);
        }
    }

private:
    int index_;
};

namespace {
Fl_Box* Indicator(int x, int y, const char* label) {
    auto* b = new Fl_Box(FL_ROUND_DOWN_BOX, x, y, 24, 24, label);
    b->align(FL_ALIGN_BOTTOM);
    b->color(FL_DARK3);
    return b;
}
} // namespace

SimMainWindow::SimMainWindow() : Fl_Double_Window(360, 260, "K730 Simulator") {
    begin();
    led_[0] = Indicator(40, 30, "LED 1");
    led_[1] = Indicator(120, 30, "LED 2");
    lamp_ = Indicator(200, 30, "Lamp");
    horn_ = Indicator(280, 30, "Horn");
    state_ = new Fl_Box(20, 90, 320, 60);
    state_->box(FL_DOWN_BOX);
    state_->color(FL_DARK_GREEN);
    state_->labelcolor(FL_WHITE);
    static const char* const labels[] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; i++)
        keys_[i] = new SimKeyButton(30 + i * 105, 180, 90, 50, labels[i], i);
    end();
}

void SimMainWindow::refresh() {
    uint32_t stamp = sim_panel.changes + (uint32_t)device.state * 7919u + sim_core.running;
    if (stamp == shown_changes_)
        return;
    shown_changes_ = stamp;
    if (sim_core.running)
        std::snprintf(state_text_, sizeof state_text_, "Device state: %d", (int)device.state);
    else
        std::snprintf(state_text_, sizeof state_text_, "Off: press the right key to switch on");
    state_->label(state_text_);
    led_[0]->color(sim_panel.led[0] ? FL_RED : FL_DARK3);
    led_[1]->color(sim_panel.led[1] ? FL_RED : FL_DARK3);
    lamp_->color(sim_panel.lamp ? FL_WHITE : FL_DARK3);
    horn_->color(sim_panel.horn ? FL_YELLOW : FL_DARK3);
    redraw();
}
