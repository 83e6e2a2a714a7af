// Runs screens on the emulated display in virtual time: every waiting point is
// one time-base tick, and keys reach the firmware from inside modal loops.
#pragma once

#include "DisplayProbe.h"
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "dsp.h"
#include "hardware.h"
#include "ioavr.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Keys for the firmware, fed at its waiting points, so that they reach modal
// screens too. Script words, run in order:
//   L M R    the key released (injected once the previous one was taken);
//   L:900    the key held for 900 ms (pins), then all keys up for 200 ms;
//   -:100    a pause: a key held since before a screen opened is ignored by it.
// `each_pass` runs at every waiting point, for looking at the display mid-way.
class KeyFeeder : public LogCapture {
public:
    std::function<void()> each_pass;

    void type(const std::string& words) {
        std::istringstream in(words);
        std::string w;
        while (in >> w) {
            Step s;
            s.pins = w.substr(0, w.find(':'));
            s.code = (u8)((s.pins.find('L') != std::string::npos ? KEY_LEFT : 0) |
                          (s.pins.find('M') != std::string::npos ? KEY_MIDDLE : 0) |
                          (s.pins.find('R') != std::string::npos ? KEY_RIGHT : 0));
            s.ms = w.find(':') == std::string::npos ? 0 : std::stoi(w.substr(w.find(':') + 1));
            steps_.push_back(s);
        }
    }
    // Ends the script and lets go of the keys; returns how many words were not
    // started (a hold under way counts as used).
    int stop() {
        int n = (int)steps_.size() - (holding_ ? 1 : 0);
        steps_.clear();
        holding_ = false;
        SetPins("-");
        return n;
    }

    void eventPass(int64_t) override {
        step();
        if (each_pass)
            each_pass();
    }

    static void SetPins(const std::string& held) {
        PINE.hostSetBits(0x01, held.find('L') == std::string::npos);
        PINE.hostSetBits(0x02, held.find('M') == std::string::npos);
        PIND.hostSetBits(0x20, held.find('R') == std::string::npos);
    }

private:
    struct Step {
        u8 code;
        std::string pins;
        int ms;
    };

    void step() {
        if (steps_.empty())
            return;
        const Step& s = steps_.front();
        if (s.ms == 0) {
            if (kbd_inject.key == 0) {
                KeyInject(s.code, 0);
                steps_.pop_front();
            }
            return;
        }
        if (!holding_) {
            holding_ = true;
            start_ = timer_ticks;
        }
        int ms = (int)((uint64_t)(timer_ticks - start_) * 1000 / 1440);
        if (ms < s.ms) {
            SetPins(s.pins);
            return;
        }
        SetPins("-");
        if (ms >= s.ms + 200) {
            holding_ = false;
            steps_.pop_front();
        }
    }

    std::deque<Step> steps_;
    bool holding_ = false;
    u32 start_ = 0;
};

class ScreenTest : public testing::Test {
protected:
    KeyFeeder keys;

    void SetUp() override {
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        KeyFeeder::SetPins("-");
        debug[0] = 0;
        // No clock chip on the bus here: the minutely clock read would only wait.
        device.run_flags |= RUN_NO_RTC_SYNC;
        LCDInit(0, 8);
        SetDisplayDirection(1);
        SetInverse(0);
        ClrScr();
    }
    void TearDown() override {
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // Runs screen passes (or the passes given) for a span of simulated time.
    static void RunFor(double seconds, void (*pass)() = HandleScreen) {
        u32 end = timer_ticks + (u32)(seconds * 1440);
        while ((s32)(end - timer_ticks) > 0)
            pass();
    }

    // One screen pass (or the pass given) with a released key (2, 4 or 8).
    static void Press(u8 code, void (*pass)() = HandleScreen) {
        KeyInject(code, 0);
        pass();
    }
};

// What the firmware wrote at column x of a page in its own coordinates, in
// either orientation of the display.
inline int WrittenByte(unsigned x, unsigned page) {
    int b = 0;
    for (unsigned k = 0; k < 8; k++)
        if (dmc.GetPixel(x, page * 8 + k, true))
            b |= 1 << k;
    return b;
}

inline std::vector<int> WrittenBytes(unsigned x0, unsigned x1, unsigned page) {
    std::vector<int> v;
    for (unsigned x = x0; x < x1; x++)
        v.push_back(WrittenByte(x, page));
    return v;
}

// The whole picture in firmware coordinates, pages 0..8.
using Picture = std::vector<std::vector<int>>;
inline Picture TakePicture() {
    Picture p;
    for (unsigned page = 0; page < DSP_PAGES; page++)
        p.push_back(WrittenBytes(0, DSP_COLUMNS, page));
    return p;
}

// Columns x0..x1-1 of pages p0..p1-1 of a picture.
inline std::vector<int> Region(const Picture& p, unsigned x0, unsigned x1, unsigned p0,
                               unsigned p1) {
    std::vector<int> v;
    for (unsigned page = p0; page < p1; page++)
        v.insert(v.end(), p[page].begin() + x0, p[page].begin() + x1);
    return v;
}

// Draws `draw` on a blank display (same orientation) and returns the picture;
// the display is left blank.
inline Picture Reference(const std::function<void()>& draw) {
    u8 font = dsp.font;
    ClrScr();
    draw();
    Picture p = TakePicture();
    ClrScr();
    SetInverse(0);
    SetFont(font);
    return p;
}
