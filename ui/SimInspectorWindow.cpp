#include "SimInspectorWindow.h"

#include "LineHistory.h"
#include "SimClock.h"
#include "SimConsole.h"
#include "SimInspector.h"
#include "SimOtherWindows.h"
#include "StringUtil.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

SimInspectorWindow* the_window = nullptr;
SimConsole* the_console = nullptr;
LineHistory history;

// Commands print to the standard streams; while one runs for the window its
// text is collected instead.
class StreamCapture {
public:
    StreamCapture(std::ostream& stream, std::ostream& into)
        : stream_(stream), old_(stream.rdbuf(into.rdbuf())) {}
    ~StreamCapture() {
        stream_.flush();
        stream_.rdbuf(old_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

private:
    std::ostream& stream_;
    std::streambuf* old_;
};

// The command field: up and down walk the lines run before.
class HistoryInput : public Fl_Input {
public:
    using Fl_Input::Fl_Input;
    int handle(int event) override {
        if (event == FL_KEYBOARD && (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down)) {
            std::string line;
            bool moved = Fl::event_key() == FL_Up ? history.up(value() ? value() : "", line)
                                                  : history.down(line);
            if (moved) {
                value(line.c_str());
                position(size());
            }
            return 1;
        }
        return Fl_Input::handle(event);
    }
};

} // namespace

void SimInspectorUseConsole(SimConsole* console) {
    the_console = console;
}

void SimInspectorRunLine(const std::string& line) {
    history.add(line);
    std::vector<std::string> words = orn::tokenize(line, " \t");
    if (words.empty())
        return;
    sim_inspector_out("> " + line + "\n");
    // `clr` clears this window; every other console word runs in the console.
    if (!the_console || words[0] == "clr" || !the_console->hasCommand(words[0])) {
        sim_inspector_execute_cmd(line.c_str());
        return;
    }
    std::ostringstream text;
    std::string error;
    bool ok;
    {
        StreamCapture out(std::cout, text);
        StreamCapture err(std::cerr, text);
        ok = the_console->execute(line, sim_timestamp(), error);
    }
    sim_inspector_out(text.str());
    if (!ok)
        sim_inspector_out("Error: " + error + "\n");
}

SimInspectorWindow::SimInspectorWindow() : Fl_Double_Window(560, 400, "Inspector") {
    begin();
    buffer_ = new Fl_Text_Buffer();
    display_ = new Fl_Text_Display(5, 5, 550, 355);
    display_->buffer(buffer_);
    display_->textfont(FL_COURIER);
    input_ = new HistoryInput(5, 370, 390, 25);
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
    // The line stays, selected, with the keyboard back in the field after a
    // click on the button: Enter runs it again, typing replaces it.
    w->input_->take_focus();
    w->input_->position(w->input_->size(), 0);
    SimInspectorRunLine(line);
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
