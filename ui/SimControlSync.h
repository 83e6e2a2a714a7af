// Tool windows show the host's state in their controls. A control the mouse
// holds is left alone: a check box shows its new state from the press on but
// takes it only at the release, and writing the old state back in between
// makes the release see no change, so the click is lost.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Valuator.H>

inline bool SimHeldByMouse(const Fl_Widget* w) {
    return Fl::pushed() == w;
}

inline void SimShowHostState(Fl_Button* b, bool on) {
    if (!SimHeldByMouse(b) && b->value() != (int)on)
        b->value(on);
}

inline void SimShowHostState(Fl_Valuator* v, double value) {
    if (!SimHeldByMouse(v) && v->value() != value)
        v->value(value);
}
