#include "SimWidgets.h"

#include "FacePicture.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <chrono>

namespace {

const Fl_Color kOff = fl_rgb_color(100, 100, 100);

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One step time for every horn, so two horns never run out of step.
int64_t horn_last_step_ms = 0;

} // namespace

Face::Face(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {
    Fl_Pixmap pixmap(face_xpm);
    picture_ = std::make_unique<Fl_RGB_Image>(&pixmap, FL_GRAY);
    // A resized window should show a smooth picture, not blocky pixels.
    Fl_Image::RGB_scaling(FL_RGB_SCALING_BILINEAR);
}

Face::~Face() = default;

void Face::draw() {
    if (!scaled_ || scaled_->w() != w() || scaled_->h() != h())
        scaled_.reset(picture_->copy(w(), h()));
    scaled_->draw(x(), y());
}

int Face::handle(int event) {
    switch (event) {
    case FL_FOCUS:
        return 1;
    case FL_PUSH:
        // A click on a key presses it whatever had the keyboard before: the
        // click takes the focus, as a window manager would give it, so the
        // key pins follow the face from now on.
        if (Fl::focus() != this)
            take_focus();
        if (Fl_Window* win = window(); win && win->shown())
            XSetInputFocus(fl_display, fl_xid(win), RevertToParent, fl_event_time);
        return 1;
    case FL_DRAG:
    case FL_RELEASE:
        return 1;
    default:
        return Fl_Widget::handle(event);
    }
}

face::Input Face::currentInput() const {
    face::Input in;
    int state = Fl::event_state();
    in.left_button = (state & FL_BUTTON1) != 0;
    in.right_button = (state & FL_BUTTON3) != 0;
    // Root coordinates: the last event may have gone to another window.
    const Fl_Window* win = window();
    if (win) {
        in.mx = Fl::event_x_root() - win->x_root() - x();
        in.my = Fl::event_y_root() - win->y_root() - y();
    }
    static const char letters[3] = {'j', 'k', 'l'};
    for (int i = 0; i < 3; i++) {
        in.keypad_down[i] = Fl::event_key(FL_KP + '1' + i) != 0;
        in.letter_down[i] = Fl::event_key(letters[i]) != 0;
    }
    return in;
}

bool Face::isButtonPressed(int key) const {
    return face::KeyPressed(key, w(), h(), currentInput());
}

int Face::pressedKeys() const {
    face::Input in = currentInput();
    int keys = 0;
    for (int i = 0; i < 3; i++)
        if (face::KeyPressed(i, w(), h(), in))
            keys |= 1 << i;
    return keys;
}

void SimLED::set(bool on) {
    if (on == on_)
        return;
    on_ = on;
    redraw();
}

void SimLED::draw() {
    // A dot of 24 pixels centred at (x + 10, y + 10) at the design size of
    // 24 x 24; it grows and shrinks with the window.
    int d = w();
    fl_color(on_ ? FL_RED : kOff);
    fl_pie(x() + 10 * w() / 24 - d / 2, y() + 10 * h() / 24 - d / 2, d, d, 0, 360);
}

void SimLamp::set(bool on) {
    if (on == on_)
        return;
    on_ = on;
    redraw();
}

void SimLamp::draw() {
    // A bar 20 pixels wide from (x + 10, y + 10) down to (x + 10, y + 30) at
    // the design size of 20 x 40.
    fl_color(on_ ? FL_WHITE : kOff);
    fl_rectf(x(), y() + h() / 4, w(), h() / 2);
}

void SimHorn::enable(int period_ms) {
    if (animation_.enable(period_ms, NowMs(), horn_last_step_ms))
        redraw();
}

void SimHorn::draw() {
    // Rings of 30, 20 and 10 pixels at the design size of 30 x 30.
    int s = animation_.state();
    for (int ring = 3; ring >= 1; ring--) {
        int d = w() * ring / 3;
        fl_color(s == ring ? FL_WHITE : kOff);
        fl_pie(x() + (w() - d) / 2, y() + (h() - d) / 2, d, d, 0, 360);
    }
}
