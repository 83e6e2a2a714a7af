/*
 * Keeps the simulator log in a text buffer behind a fixed-font display; insert appends and trims
 * it, clear empties it, text copies it out, and the destructor detaches the buffer before deleting
 * it.
 */
#include "SimDebugWindow.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <cstdlib>

namespace {

void ClearCb(Fl_Widget*, void* self) {
    static_cast<SimDebugWindow*>(self)->clear();
}

} // namespace

SimDebugWindow::SimDebugWindow() : Fl_Double_Window(560, 330, "Debug") {
    begin();
    buffer_ = new Fl_Text_Buffer();
    display_ = new Fl_Text_Display(5, 5, 550, 285);
    display_->buffer(buffer_);
    display_->textfont(FL_COURIER);
    display_->textsize(12);
    auto* clear_button = new Fl_Button(480, 298, 75, 25, "Clear");
    clear_button->callback(ClearCb, this);
    end();
    resizable(display_);
}

SimDebugWindow::~SimDebugWindow() {
    // The display refers to the buffer until it is gone.
    display_->buffer(nullptr);
    delete buffer_;
}

void SimDebugWindow::insert(const char* text) {
    if (!text || !*text)
        return;
    buffer_->append(text);
    if (buffer_->length() > kMaxChars) {
        // Drop whole lines from the front, half the buffer at once.
        int cut = buffer_->line_end(buffer_->length() - kMaxChars / 2);
        // The + 1 also removes the newline itself; with no newline after that point cut equals the
        // length and the whole log goes.
        buffer_->remove(0, cut < buffer_->length() ? cut + 1 : cut);
    }
    if (shown()) {
        display_->insert_position(buffer_->length());
        display_->show_insert_position();
    }
}

void SimDebugWindow::clear() {
    buffer_->text("");
}

std::string SimDebugWindow::text() const {
    char* t = buffer_->text();
    std::string copy = t ? t : "";
    std::free(t);
    return copy;
}
