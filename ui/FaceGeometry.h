// Where the instrument's keys lie on the face at any window size, and the
// horn's ring animation. Kept free of the toolkit so both can be checked alone.
#pragma once

#include <cstdint>

namespace face {

// The face is designed at 400 x 500; key centres in those units.
constexpr int kKeyX[3] = {90, 202, 310};
constexpr int kKeyY[3] = {236, 236, 236};

// Mouse and keyboard as the face sees them at one moment; the pointer is
// relative to the face's top-left corner.
struct Input {
    bool left_button = false;
    bool right_button = false;
    int mx = 0, my = 0;
    bool keypad_down[3] = {false, false, false}; // keypad 1, 2, 3
    bool letter_down[3] = {false, false, false}; // j, k, l
};

// Whether the pointer lies in the hit box of `key` on a face of w x h pixels.
inline bool InKeyBox(int key, int w, int h, int mx, int my) {
    if (key < 0 || key > 2)
        return false;
    int cx = kKeyX[key] * w / 400;
    int cy = kKeyY[key] * h / 500;
    int half_w = w * 24 / 400;
    int half_h = h * 12 / 500;
    return mx >= cx - half_w && mx <= cx + half_w && my >= cy - half_h && my <= cy + half_h;
}

// Key 0..2 pressed by the mouse or the keyboard; key -1 is the right mouse button.
inline bool KeyPressed(int key, int w, int h, const Input& in) {
    if (key == -1)
        return in.right_button;
    if (key < 0 || key > 2)
        return false;
    return (in.left_button && InKeyBox(key, w, h, in.mx, in.my)) || in.keypad_down[key] ||
           in.letter_down[key];
}

// Rings running outwards while the horn sounds: state 1, 2, 3, 1, ...; once
// silenced the current sweep runs out to 0.
class HornAnimation {
public:
    // `last_step_ms` is the time of the last step of any horn. True when the
    // state changed.
    bool enable(int period_ms, int64_t now_ms, int64_t& last_step_ms) {
        if (state_ == 0) {
            if (period_ms <= 0)
                return false;
            state_ = 1;
            last_step_ms = now_ms;
            return true;
        }
        if (now_ms - last_step_ms < period_ms)
            return false;
        last_step_ms = now_ms;
        if (++state_ > 3)
            state_ = period_ms > 0 ? 1 : 0;
        return true;
    }
    int state() const { return state_; }

private:
    int state_ = 0;
};

} // namespace face
