/*
 * Builds the DebugWatch window, a monospaced table of watched values above a name input with Watch
 * and Remove buttons, and keeps that table current. refresh decides when to read again from the
 * watch-list change counter and a wall-clock deadline, and update fetches the table and replaces
 * the shown text only when it differs. The button callbacks edit the watch list through the
 * sim_watch functions and then update at once.
 */
#include "SimWatchWindow.h"

#include "SimWatch.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <chrono>

namespace {

int64_t WallMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The table keeps the reader's scroll position across updates.
class WatchTable : public Fl_Text_Display {
public:
    using Fl_Text_Display::Fl_Text_Display;
    int topLine() const { return get_absolute_top_line_number(); }
};

} // namespace

SimWatchWindow::SimWatchWindow() : Fl_Double_Window(320, 380, "DebugWatch") {
    begin();
    buffer_ = new Fl_Text_Buffer();
    display_ = new WatchTable(5, 5, 310, 280);
    display_->buffer(buffer_);
    display_->textfont(FL_COURIER);
    display_->textsize(12);
    name = new Fl_Input(50, 292, 265, 25, "Value");
    name->when(FL_WHEN_ENTER_KEY_ALWAYS);
    name->callback(AddCb, this);
    auto* add = new Fl_Button(50, 322, 125, 25, "Watch");
    add->callback(AddCb, this);
    auto* remove = new Fl_Button(190, 322, 125, 25, "Remove");
    remove->callback(RemoveCb, this);
    message_ = new Fl_Box(5, 352, 310, 25);
    message_->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    end();
    resizable(display_);
    list_changes_ = sim_watch_changes() - 1;
    update();
}

SimWatchWindow::~SimWatchWindow() {
    // The display is a child deleted later by the group destructor, so it must stop pointing at
    // the buffer before the buffer is freed here.
    display_->buffer(nullptr);
    delete buffer_;
}

void SimWatchWindow::refresh(bool now_please) {
    if (now_please) {
        update();
        return;
    }
    if (!shown())
        return;
    int64_t now = WallMicros();
    // Skips the read only while the list is unchanged and the deadline is not yet reached; either
    // condition alone forces an update.
    if (list_changes_ == sim_watch_changes() && now < next_us_)
        return;
    update();
}

void SimWatchWindow::update() {
    list_changes_ = sim_watch_changes();
    // With kPeriodS of 0.2, the next read is due 200000 microseconds from now.
    next_us_ = WallMicros() + (int64_t)(kPeriodS * 1e6);
    std::string table = sim_watch_table();
    if (table == shown_text_)
        return;
    shown_text_ = table;
    // The top line is read before the text is replaced and scrolled back to after, so the reader's
    // place survives the update.
    int top = static_cast<WatchTable*>(display_)->topLine();
    buffer_->text(table.c_str());
    display_->scroll(top, 0);
}

std::string SimWatchWindow::text() const {
    return shown_text_;
}

void SimWatchWindow::AddCb(Fl_Widget*, void* self) {
    auto* w = static_cast<SimWatchWindow*>(self);
    std::string n = w->name->value() ? w->name->value() : "";
    if (n.empty())
        return;
    // On failure the typed name stays in the input so it can be corrected.
    if (!sim_watch_add(n)) {
        w->message_->copy_label(("unknown value: " + n).c_str());
        return;
    }
    w->message_->copy_label("");
    w->name->value("");
    w->update();
}

void SimWatchWindow::RemoveCb(Fl_Widget*, void* self) {
    auto* w = static_cast<SimWatchWindow*>(self);
    std::string n = w->name->value() ? w->name->value() : "";
    // Unlike AddCb, an empty name is passed on here, and a false result reports it as not watched.
    if (!sim_watch_remove(n)) {
        w->message_->copy_label(("not watched: " + n).c_str());
        return;
    }
    w->message_->copy_label("");
    w->name->value("");
    w->update();
}
