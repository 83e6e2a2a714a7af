/*
 * Window for the simulator's serial link. A presenter drives the port list and buttons, and this
 * window adds simulator-only entries, replaces the Connect callback so failures are reported, and
 * polls the link status on a half-second timer. Every presenter update ends in showStatus(), which
 * reselects the open port and refreshes the status text.
 */
#include "SimConnectionWindow.h"

#include "SimSerial.h"
#include "StringUtil.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

namespace {

// A listener's client comes and goes without telling anyone.
constexpr double kStatusPeriod = 0.5;

} // namespace

SimConnectionWindow::SimConnectionWindow() : Fl_Double_Window(360, 150, "Connection") {
    begin();
    ports_ = new Fl_Choice(60, 10, 200, 25, "Port:");
    auto* rescan_button = new Fl_Button(270, 10, 80, 25, "Rescan");
    rescan_button->callback(RescanCb, this);
    connect_ = new Fl_Button(60, 45, 95, 25, "Connect");
    disconnect_ = new Fl_Button(165, 45, 95, 25, "Disconnect");
    // An error names the port and the system's reason: room for three lines.
    status_ = new Fl_Box(10, 80, 340, 65);
    status_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    end();

    // Set before wiring, because wire() ends in update(), which already calls on_update.
    presenter_.on_update = [this] { showStatus(); };
    presenter_.wire(ports_, connect_, disconnect_);
    // Our own connect callback, so that a failure can say why.
    connect_->callback(ConnectCb, this);
    rescan();
    presenter_.wire(&sim_serial_channel());
    Fl::add_timeout(kStatusPeriod, Tick, this);
}

SimConnectionWindow::~SimConnectionWindow() {
    // The timer holds this pointer, so it is removed before the window goes.
    Fl::remove_timeout(Tick, this);
}

void SimConnectionWindow::rescan() {
    const char* selected = presenter_.selectionText();
    std::string keep = selected ? selected : "";
    presenter_.scanPorts(false);
    presenter_.addPort(kSimSerialSocketName);
    presenter_.addPort("pty");
    presenter_.addPort("listen:9900");
    presenter_.select(keep.c_str());
    showOpenName();
}

// A connection made elsewhere (command line, console) shows in the list too.
void SimConnectionWindow::showOpenName() {
    std::string name = sim_serial_name();
    if (name.empty())
        return;
    const char* selected = presenter_.selectionText();
    if (selected && orn::iequals(selected, name))
        return;
    // select() falls back to entry 0 when nothing matches, so the selection is checked again and
    // the name is added when it is missing.
    presenter_.select(name.c_str());
    selected = presenter_.selectionText();
    if (!selected || !orn::iequals(selected, name)) {
        presenter_.addPort(name.c_str());
        presenter_.select(name.c_str());
    }
}

void SimConnectionWindow::showStatus(const std::string& error) {
    showOpenName();
    last_status_ = sim_serial_status();
    std::string text = error.empty() ? last_status_ : error;
    if (!status_->label() || text != status_->label())
        status_->copy_label(text.c_str());
}

void SimConnectionWindow::ConnectCb(Fl_Widget*, void* self) {
    auto* w = static_cast<SimConnectionWindow*>(self);
    w->presenter_.connect();
    // A negative result or a link still not connected shows that result's error text instead of
    // the plain status.
    if (w->presenter_.lastResult() < 0 || !sim_serial_connected())
        w->showStatus("cannot open: " + sim_serial_error_text(w->presenter_.lastResult()));
}

void SimConnectionWindow::RescanCb(Fl_Widget*, void* self) {
    static_cast<SimConnectionWindow*>(self)->rescan();
}

void SimConnectionWindow::Tick(void* self) {
    auto* w = static_cast<SimConnectionWindow*>(self);
    // update() reaches showStatus() through on_update, so status changes show even without a
    // button press.
    if (w->shown() && sim_serial_status() != w->last_status_)
        w->presenter_.update();
    Fl::repeat_timeout(kStatusPeriod, Tick, self);
}
