#include "SimInspectorWindow.h"

#include "SimInspector.h"
#include "SimOtherWindows.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <cstdlib>

namespace {

SimInspectorWindow* the_window = nullptr;

} // namespace

SimInspectorWindow::SimInspectorWindow() : Fl_Double_Window(560, 400, "Inspector") {
    begin();
    buffer_ = new Fl_Text_Buffer();
    display_ = new Fl_Text_Display(5, 5, 550, 355);
    display_->buffer(buffer_);
    display_->textfont(FL_COURIER);
    input_ = new Fl_Input(5, 370, 390, 25);
    // Enter runs the line even when it is unchanged (the same command again).
    input_->when(FL_WHEN_ENTER_KEY_ALWAYS);
    input_->callback(sim_inspector_execute_cmd_cb, this);
    auto* run = new Fl_Return_Button(400, 370, 75, 25, "Run");
    run->callback(sim_inspector_execute_cmd_cb, this);
    auto* clear = new Fl_Button(480, 370, 75, 25, "Clear");
    clear->callback(ClearCb, this);
    end();
    resizable(display_);
    sim_inspector_set_listener([this] { refresh(); });
    refresh();
}

SimInspectorWindow::~SimInspectorWindow() {
    sim_inspector_set_listener(nullptr);
    // The display refers to the buffer until it is gone.
    display_->buffer(nullptr);
    delete buffer_;
}

void SimInspectorWindow::refresh() {
    buffer_->text(sim_inspector_text().c_str());
    // Follow the newest output.
    display_->insert_position(buffer_->length());
    display_->show_insert_position();
}

std::string SimInspectorWindow::inputText() const {
    return input_->value() ? input_->value() : "";
}

std::string SimInspectorWindow::displayText() const {
    char* text = buffer_->text();
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

void SimInspectorWindow::focusInput() {
    input_->take_focus();
}

void SimInspectorWindow::sim_inspector_execute_cmd_cb(Fl_Widget*, void* self) {
    auto* w = static_cast<SimInspectorWindow*>(self);
    std::string line = w->inputText();
    // The line stays, selected: Enter runs it again, typing replaces it.
    w->input_->position(w->input_->size(), 0);
    sim_inspector_execute_cmd(line.c_str());
}

void SimInspectorWindow::ClearCb(Fl_Widget*, void*) {
    sim_inspector_clear();
}

void SimShowInspectorWindow() {
    if (!the_window)
        the_window = new SimInspectorWindow();
    SimShowToolWindow(the_window);
    the_window->focusInput();
}

SimInspectorWindow* SimInspectorWindowIfOpen() {
    return the_window;
}
