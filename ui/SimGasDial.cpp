/*
 * Draws a gas dial whose range and label follow a dial::Scale: setScale copies the scale, sets the
 * range and rebuilds the label, updateLabel changes text and colour only when they differ, and
 * draw adds red arcs from the minimum to lo and from hi to the maximum.
 */
#include "SimGasDial.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

SimGasDial::SimGasDial(int x, int y, int w, int h, const char* slot)
    : Fl_Dial(x, y, w, h), slot_(slot) {
    labelsize(12);
    setScale(scale_);
}

void SimGasDial::setScale(const dial::Scale& scale) {
    scale_ = scale;
    range(scale_.min(), scale_.max());
    redraw();
    updateLabel();
}

void SimGasDial::updateLabel() {
    std::string text = dial::Label(scale_, slot_.c_str(), value());
    Fl_Color colour = scale_.outside(value()) ? FL_RED : FL_WHITE;
    if (text == label_ && colour == labelcolor())
        return;
    label_ = text;
    copy_label(text.c_str());
    labelcolor(colour);
    redraw_label();
}

void SimGasDial::draw() {
    Fl_Dial::draw();
    // The dial's angles run clockwise from straight down; the arc's run
    // counter-clockwise from three o'clock.
    auto angle_of = [this](double v) {
        // Example: with range 0 to 120 and hi 100, f is 100/120, about 0.83 of the way from angle1
        // to angle2.
        double f = (v - minimum()) / (maximum() - minimum());
        return angle1() + f * (angle2() - angle1());
    };
    int inset = 3;
    int ax = x() + inset, ay = y() + inset, aw = w() - 2 * inset, ah = h() - 2 * inset;
    fl_color(FL_RED);
    fl_line_style(FL_SOLID, 3);
    fl_arc(ax, ay, aw, ah, 270 - angle_of(scale_.lo), 270 - angle1());
    fl_arc(ax, ay, aw, ah, 270 - angle2(), 270 - angle_of(scale_.hi));
    fl_line_style(0);
}
