/*
 * Adds the console commands show, hide, ui and inspector-window, which drive the windows as a user
 * would. A window is found by its title and a control by its label. A value is either written into
 * the control and its callback run, so the host reacts as it would to a hand, or read back as
 * text. Every lookup through Window() first refreshes all tool windows, hidden ones included, so
 * reads see the host's current state. Failures return false with a message in error.
 */
#include "SimUiCommands.h"

#include "SimConsole.h"
#include "SimGasDial.h"
#include "SimTrendWindow.h"
#include "SimInspectorWindow.h"
#include "SimOtherWindows.h"
#include "SimWindowShot.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const char* const kUiUsage =
    "Usage: ui menu PATH | set WINDOW CONTROL VALUE | press WINDOW CONTROL | "
    "get WINDOW CONTROL | where WINDOW CONTROL | label WINDOW CONTROL | text WINDOW | "
    "shown WINDOW | close WINDOW | "
    "shot WINDOW FILE";

// Depth first, a group before its children (a spinner is a group).
Fl_Widget* FindControl(Fl_Group* g, const std::string& name) {
    // Besides its label, a gas dial also answers to its slot name. The first match wins, so a
    // label used twice finds the earlier widget.
    for (int i = 0; i < g->children(); i++) {
        Fl_Widget* c = g->child(i);
        if (SimLabelMatches(c->label(), name))
            return c;
        auto* dial = dynamic_cast<SimGasDial*>(c);
        if (dial && SimLabelMatches(dial->slot().c_str(), name))
            return c;
        if (Fl_Group* sub = c->as_group())
            if (Fl_Widget* found = FindControl(sub, name))
                return found;
    }
    return nullptr;
}

// Finds the first widget of type T, depth first; it is used for the menu bar and the text display.
template <typename T> T* FindFirst(Fl_Group* g) {
    for (int i = 0; i < g->children(); i++) {
        if (T* t = dynamic_cast<T*>(g->child(i)))
            return t;
        if (Fl_Group* sub = g->child(i)->as_group())
            if (T* t = FindFirst<T>(sub))
                return t;
    }
    return nullptr;
}

Fl_Window* Window(const std::string& title, std::string& error) {
    // What the windows show is read from the host on demand.
    if (SimOtherWindows* ow = sim_other_windows())
        ow->refresh(true);
    Fl_Window* w = SimFindWindow(title);
    if (!w)
        error = "ui: no window " + title;
    return w;
}

// a[2] is the window and a[3] the control; callers check the argument count first.
Fl_Widget* Control(const Args& a, std::string& error) {
    Fl_Window* w = Window(a[2], error);
    if (!w)
        return nullptr;
    Fl_Widget* c = FindControl(w, a[3]);
    if (!c)
        error = "ui: no control " + a[3] + " in " + a[2];
    return c;
}

// %c catches anything after the number: "3" scans 1 item, while "3x" and "3 " scan 2 and fail.
// isfinite rejects nan and inf.
bool ParseNumber(const std::string& text, double* v) {
    char rest;
    return std::sscanf(text.c_str(), "%lf%c", v, &rest) == 1 && std::isfinite(*v);
}

// The short %g form: 0.5 gives "0.5" and 1000000 gives "1e+06".
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string TextOf(Fl_Text_Display* d) {
    if (!d->buffer())
        return "";
    // text() hands back a malloc'd copy, which is freed here after copying.
    char* t = d->buffer()->text();
    std::string copy = t ? t : "";
    std::free(t);
    return copy;
}

bool SetControl(Fl_Widget* c, const std::string& value, std::string& error) {
    double v = 0;
    bool number = ParseNumber(value, &v);
    // Types are tried in this order, and a spinner's value outside its range is refused rather
    // than clamped.
    if (auto* s = dynamic_cast<Fl_Spinner*>(c)) {
        // For example, with a range of 0 to 4, "5" fails with "outside 0 to 4".
        if (!number || v < s->minimum() || v > s->maximum()) {
            error = "ui set: " + value + " outside " + Number(s->minimum()) + " to " +
                    Number(s->maximum());
            return false;
        }
        s->value(v);
    } else if (auto* val = dynamic_cast<Fl_Valuator*>(c)) {
        if (!number) {
            error = "ui set: not a number: " + value;
            return false;
        }
        // As far as a hand could move it.
        val->value(val->clamp(val->round(v)));
    } else if (auto* b = dynamic_cast<Fl_Button*>(c)) {
        if (!number || (v != 0 && v != 1)) {
            error = "ui set: 0 or 1 expected: " + value;
            return false;
        }
        // Ticking a radio button clears its siblings through setonly; 0 only clears this one
        // button.
        if (b->type() == FL_RADIO_BUTTON && v == 1)
            b->setonly();
        else
            b->value((int)v);
    } else if (auto* ch = dynamic_cast<Fl_Choice*>(c)) {
        // The entry is found by its menu text, not by its index.
        int i = ch->find_index(value.c_str());
        if (i < 0 || !ch->value(i)) {
            error = "ui set: no entry " + value;
            return false;
        }
    } else if (auto* in = dynamic_cast<Fl_Input_*>(c)) {
        in->value(value.c_str());
    } else {
        error = "ui set: the control takes no value";
        return false;
    }
    // The callback runs only after a value was taken, so the host sees the change as if it came
    // from the user.
    c->do_callback();
    return true;
}

// A trend plot's summary spans several lines, so its value starts with a newline and prints below
// "WINDOW CONTROL =".
bool GetControl(Fl_Widget* c, std::string& value) {
    if (auto* s = dynamic_cast<Fl_Spinner*>(c))
        value = Number(s->value());
    else if (auto* val = dynamic_cast<Fl_Valuator*>(c))
        value = Number(val->value());
    else if (auto* b = dynamic_cast<Fl_Button*>(c))
        value = std::to_string(b->value());
    else if (auto* p = dynamic_cast<Fl_Progress*>(c))
        value = Number(p->value());
    else if (auto* ch = dynamic_cast<Fl_Choice*>(c))
        value = ch->text() ? ch->text() : "";
    else if (auto* in = dynamic_cast<Fl_Input_*>(c))
        value = in->value() ? in->value() : "";
    else if (auto* t = dynamic_cast<Fl_Text_Display*>(c))
        value = TextOf(t);
    else if (auto* plot = dynamic_cast<SimTrendPlot*>(c))
        value = "\n" + plot->summary();
    else
        return false;
    return true;
}

bool CmdUi(const Args& a, std::ostream& out, std::string& error) {
    // A missing subcommand reads as empty and ends at the usage text.
    const std::string what = a.size() >= 2 ? a[1] : "";
    if (what == "menu" && a.size() == 3) {
        Fl_Window* main = sim_main_window();
        auto* bar = main ? FindFirst<Fl_Menu_Bar>(main) : nullptr;
        // Every '_' becomes a space before the menu path is looked up.
        std::string path = a[2];
        for (char& ch : path)
            if (ch == '_')
                ch = ' ';
        const Fl_Menu_Item* item = bar ? bar->find_item(path.c_str()) : nullptr;
        if (!item) {
            error = "ui menu: no item " + a[2];
            return false;
        }
        // picked() runs the item's callback, as a pick with the mouse would.
        bar->picked(item);
        return true;
    }
    if ((what == "set" && a.size() == 5) ||
        ((what == "press" || what == "get" || what == "where" || what == "label") &&
         a.size() == 4)) {
        Fl_Widget* c = Control(a, error);
        if (!c)
            return false;
        if (what == "where") {
            // Inside its window, for tests that click it with the mouse.
            out << a[2] << " " << a[3] << " at " << c->x() << " " << c->y() << " " << c->w() << " "
                << c->h() << std::endl;
            return true;
        }
        if (what == "label") {
            // On one line: the lines of a label joined with blanks.
            std::string text = c->label() ? c->label() : "";
            for (char& ch : text)
                if (ch == '\n')
                    ch = ' ';
            out << a[2] << " " << a[3] << " label = " << text << std::endl;
            return true;
        }
        if (what == "set")
            return SetControl(c, a[4], error);
        if (what == "press") {
            c->do_callback();
            return true;
        }
        std::string value;
        if (!GetControl(c, value)) {
            error = "ui get: the control has no value";
            return false;
        }
        out << a[2] << " " << a[3] << " = " << value;
        // A value that already ends in a newline, such as text, gets no extra one.
        if (value.empty() || value.back() != '\n')
            out << "\n";
        out.flush();
        return true;
    }
    if ((what == "text" || what == "shown" || what == "close") && a.size() == 3) {
        Fl_Window* w = Window(a[2], error);
        if (!w)
            return false;
        if (what == "close") {
            // As the window manager's close button: through the window's callback.
            w->do_callback();
            return true;
        }
        if (what == "shown") {
            // Only shown() counts here, so an iconified window reports 1, unlike SimWindowShown.
            out << a[2] << " shown = " << (w->shown() ? 1 : 0) << std::endl;
            return true;
        }
        auto* t = FindFirst<Fl_Text_Display>(w);
        if (!t) {
            error = "ui text: no text in " + a[2];
            return false;
        }
        out << TextOf(t);
        out.flush();
        return true;
    }
    if (what == "shot" && a.size() == 4) {
        Fl_Window* w = Window(a[2], error);
        if (!w)
            return false;
        if (!SimSaveWindowPng(w, a[3], error))
            return false;
        out << "Window " << a[2] << " saved to " << a[3] << std::endl;
        return true;
    }
    // Unknown subcommands and wrong argument counts all end here.
    error = kUiUsage;
    return false;
}

bool CmdShowHide(const Args& a, bool show, std::string& error) {
    if (a.size() != 2) {
        error = show ? "Usage: show WINDOW" : "Usage: hide WINDOW";
        return false;
    }
    // show inspector creates the window when needed. hide inspector goes through SimFindWindow, so
    // it fails while the inspector is not open.
    if (SimLabelMatches("Inspector", a[1]) && show) {
        SimShowInspectorWindow();
        return true;
    }
    Fl_Window* w = SimFindWindow(a[1]);
    // The main window is never shown or hidden from here.
    if (!w || w == sim_main_window()) {
        error = "No tool window " + a[1];
        return false;
    }
    if (show)
        SimShowToolWindow(w);
    else
        w->hide();
    return true;
}

} // namespace

void SimAddUiCommands(SimConsole& console) {
    console.addCommand(
        "show", "show WINDOW       opens a tool window ('_' for a space in the title)",
        [](const Args& a, std::string& error) { return CmdShowHide(a, true, error); });
    console.addCommand(
        "hide", "hide WINDOW       hides a tool window",
        [](const Args& a, std::string& error) { return CmdShowHide(a, false, error); });
    // The lambda keeps a pointer to the console's stream for its output.
    console.addCommand(
        "ui",
        "ui menu|set|press|get|where|label|text|shown|close|shot ...   drive the windows "
        "('_' for a space in titles and labels)",
        [out = &console.out()](const Args& a, std::string& error) {
            return CmdUi(a, *out, error);
        });
    console.addCommand("inspector-window",
                       "inspector-window   prints the inspector window's command line and text",
                       [out = &console.out()](const Args&, std::string& error) {
                           // Reads the inspector but never opens it.
                           SimInspectorWindow* w = SimInspectorWindowIfOpen();
                           if (!w) {
                               error = "The inspector window is not open (show inspector)";
                               return false;
                           }
                           *out << "input: " << w->inputText() << "\n" << w->displayText();
                           out->flush();
                           return true;
                       });
}
