// Widgets of the instrument face: the picture with its keys, the alarm LEDs,
// the lamps and the horn.
#pragma once

#include "FaceGeometry.h"

#include <FL/Fl_Widget.H>

#include <memory>

class Fl_Image;
class Fl_RGB_Image;

// The instrument's picture; its three keys are hit boxes on it.
class Face : public Fl_Widget {
public:
    Face(int x, int y, int w, int h);
    ~Face() override;

    void draw() override;
    int handle(int event) override;
    // Key 0..2 held by mouse or keyboard now; -1: the right mouse button.
    bool isButtonPressed(int key) const;
    // Keys 0..2 held now, bit 0 = key 0.
    int pressedKeys() const;

private:
    face::Input currentInput() const;

    std::unique_ptr<Fl_RGB_Image> picture_;
    std::unique_ptr<Fl_Image> scaled_;
};

class SimLED : public Fl_Widget {
public:
    SimLED(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
    void set(bool on);
    bool on() const { return on_; }

private:
    bool on_ = false;
};

class SimLamp : public Fl_Widget {
public:
    SimLamp(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
    void set(bool on);
    bool on() const { return on_; }

private:
    bool on_ = false;
};

class SimHorn : public Fl_Widget {
public:
    SimHorn(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
    void draw() override;
    // Sounding with `period_ms` > 0, silent with 0.
    void enable(int period_ms);
    int state() const { return animation_.state(); }

private:
    face::HornAnimation animation_;
};
