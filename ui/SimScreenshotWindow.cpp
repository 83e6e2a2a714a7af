#include "SimScreenshotWindow.h"

#include "SimDisplay.h"
#include "SimHost.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>

namespace {

void ShotCb(Fl_Widget*, void*) {
    // Failures are logged by the host.
    sim_save_screenshot_as_png();
}

void AutoShotCb(Fl_Widget* w, void*) {
    sim_shot_settings.auto_shot = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

void PrintableCb(Fl_Widget* w, void*) {
    sim_shot_settings.printable = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

} // namespace

SimScreenshotWindow::SimScreenshotWindow() : Fl_Double_Window(220, 110, "Screenshot") {
    begin();
    auto* shot = new Fl_Button(10, 10, 200, 30, "Screenshot");
    shot->callback(ShotCb);
    auto_shot_ = new Fl_Check_Button(10, 45, 200, 25, "Auto shot");
    auto_shot_->callback(AutoShotCb);
    printable_ = new Fl_Check_Button(10, 75, 200, 25, "printable");
    printable_->callback(PrintableCb);
    end();
    refresh();
}

void SimScreenshotWindow::refresh() {
    if (auto_shot_->value() != (int)sim_shot_settings.auto_shot)
        auto_shot_->value(sim_shot_settings.auto_shot);
    if (printable_->value() != (int)sim_shot_settings.printable)
        printable_->value(sim_shot_settings.printable);
}
