/*
 * Tests the backlight: which colour and on-time a request gives, how Backlight_Task ends the
 * on-time, and the on/off pattern of the two colour lines. A Scene collects every global that
 * shapes a request, and Apply writes all of them before each case. This way no value from an
 * earlier case carries over. Some tests drive the timebase interrupt, at 1440 ticks a second, so
 * that the key handling and the countdown run as in the device.
 */
#include "backlight.h"
#include "eep.h"
#include "hardware.h"
#include "ioavr.h"
#include "keyboard.h"
#include "main.h"
#include "msr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Everything that decides a backlight request.
struct Scene {
    u8 debug6 = 0;
    u8 low_state = BAT_NORMAL;
    u8 override_mode = 0;
    u8 override_color = 0;
    // The colour numbers used below follow the request order: 1 green, 2 orange, 3 red, 4 dim, 5
    // both.
    u8 color = BL_OFF; // colour already on
    u8 timer = 0;      // its remaining seconds
    s32 state = DEVICE_MEASURING;
    u8 config = 0; // backlight configuration byte
};

void Apply(const Scene& s) {
    debug[6] = s.debug6;
    bat.low_state = s.low_state;
    bl_override.mode = s.override_mode;
    bl_override.color = s.override_color;
    bl_color = s.color;
    backlight_timer = s.timer;
    device.state = s.state;
    i2c_int[INT_BACKLIGHT] = s.config;
}

Scene Low() {
    Scene s;
    s.low_state = BAT_LOW;
    return s;
}
Scene On(u8 color, u8 timer) {
    Scene s;
    s.color = color;
    s.timer = timer;
    return s;
}
Scene Override(u8 mode, u8 color, u8 low_state = BAT_NORMAL) {
    Scene s;
    s.override_mode = mode;
    s.override_color = color;
    s.low_state = low_state;
    return s;
}
Scene Config(u8 config, s32 state, u8 color = BL_OFF) {
    Scene s;
    s.config = config;
    s.state = state;
    s.color = color;
    return s;
}
Scene Debug() {
    Scene s;
    s.debug6 = 0x02;
    return s;
}

TEST(Backlight, ColourAndOnTimeOfARequest) {
    struct Case {
        const char* what;
        Scene scene;
        BacklightColor_t request;
        u8 color;
        u8 timer;
    };
    // Rules shown here: a request lights for 30 s, and dim for 10 s. A low battery refuses
    // everything except both colours and forced red. A key lights green for 12 s but keeps a lit
    // colour other than dim, and keeps a longer remaining time. Config 2 while measuring stretches
    // green to 180 s. Debug bit 0x02 turns requests off. Override mode 1 puts its own colour in
    // place of any request; mode 2 also keeps it on a low battery.
    const Case cases[] = {
        {"green", Scene(), BL_GREEN, 1, 30},
        {"orange", Scene(), BL_ORANGE, 2, 30},
        {"red", Scene(), BL_RED, 3, 30},
        {"dim", Scene(), BL_DIM, 4, 10},
        {"both", Scene(), BL_REDGREEN, 5, 30},
        {"forced red", Scene(), BL_RED_FORCED, 3, 30},
        {"off", On(3, 20), BL_OFF, 0, 0},
        {"out of range", Scene(), 9, 9, 30},

        {"low battery: off", Low(), BL_RED, 0, 0},
        {"low battery: both stay", Low(), BL_REDGREEN, 5, 30},
        {"low battery: forced red", Low(), BL_RED_FORCED, 3, 30},
        {"low battery: key", Low(), BL_KEY, 0, 0},

        {"key, dark", Scene(), BL_KEY, 1, 12},
        {"key, dim", On(4, 3), BL_KEY, 1, 12},
        {"key keeps red", On(3, 5), BL_KEY, 3, 12},
        {"key keeps a longer time", On(3, 25), BL_KEY, 3, 25},
        {"key keeps orange", On(2, 0), BL_KEY, 2, 12},

        {"measuring, long green", Config(2, DEVICE_MEASURING), BL_GREEN, 1, 180},
        {"measuring, long green by key", Config(2, DEVICE_MEASURING), BL_KEY, 1, 180},
        {"measuring, long green only", Config(2, DEVICE_MEASURING), BL_RED, 3, 30},
        {"measuring, other config", Config(1, DEVICE_MEASURING), BL_GREEN, 1, 30},
        {"menu, config 2", Config(2, DEVICE_MENU), BL_GREEN, 1, 30},

        {"debug off", Debug(), BL_RED, 0, 0},
        {"debug off, both", Debug(), BL_REDGREEN, 0, 0},
        {"debug off, forced red", Debug(), BL_RED_FORCED, 0, 0},

        {"override", Override(1, 4), BL_RED, 4, 10},
        {"override, also off", Override(1, 2), BL_OFF, 2, 30},
        {"override 1, low battery", Override(1, 4, BAT_LOW), BL_RED, 0, 0},
        {"override 1, low battery, both", Override(1, 4, BAT_EMPTY), BL_REDGREEN, 5, 30},
        {"override 2, low battery", Override(2, 1, BAT_EMPTY), BL_OFF, 1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Apply(c.scene);
        Backlight(c.request);
        EXPECT_EQ(bl_color, c.color);
        EXPECT_EQ(backlight_timer, c.timer);
    }

    // The debug switch leaves an override in force.
    Scene s = Override(2, 2);
    // The debug bit does not stop the override from replacing the red request.
    s.debug6 = 0x02;
    Apply(s);
    Backlight(BL_RED);
    EXPECT_EQ(bl_color, 2);
    EXPECT_EQ(backlight_timer, 30);
}

// A colour change alters the battery load: a reading already sampling under the
// old load starts over; one in its pause is left alone.
TEST(Backlight, ColourChangeRestartsASamplingBatteryReading) {
    struct Case {
        u8 before;
        BacklightColor_t request;
        s8 measure_state;
        s8 after;
    };
    // A colour change resets the negative states -1 and -2 to 0. When the colour stays green, -2
    // is kept. The positive state 2 is never touched.
    const Case cases[] = {
        {0, BL_GREEN, -1, 0}, {0, BL_GREEN, -2, 0}, {1, BL_GREEN, -2, -2},
        {0, BL_GREEN, 2, 2},  {3, BL_OFF, -1, 0},
    };
    for (const Case& c : cases) {
        Apply(On(c.before, 10));
        bat.measure_state = c.measure_state;
        Backlight(c.request);
        EXPECT_EQ(bat.measure_state, c.after)
            << (int)c.before << " -> " << c.request << " in state " << (int)c.measure_state;
    }
}

TEST(Backlight, TaskEndsTheOnTime) {
    struct Case {
        const char* what;
        Scene scene;
        u8 color;
        u8 timer;
    };
    Scene red_low = On(3, 20);
    red_low.low_state = BAT_LOW;
    Scene both_low = On(5, 0);
    both_low.low_state = BAT_EMPTY;
    Scene override_expired = Override(2, 2);
    override_expired.color = 3;
    // The task itself does not count down: a running timer of 1 stays 1. It turns the light off at
    // 0 or on a low battery, leaves both colours on, and returns an expired colour to the override
    // colour for 30 s.
    const Case cases[] = {
        {"running", On(1, 1), 1, 1},
        {"expired", On(1, 0), 0, 0},
        {"low battery cuts it short", red_low, 0, 0},
        {"both never time out", both_low, 5, 0},
        {"back to the override", override_expired, 2, 30},
        {"dark stays dark", Scene(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Apply(c.scene);
        Backlight_Task();
        EXPECT_EQ(bl_color, c.color);
        EXPECT_EQ(backlight_timer, c.timer);
    }
}

void RunTicks(int n) {
    for (int i = 0; i < n; i++)
        Timebase_Interrupt();
}

void RunSeconds(int n) {
    // 1440 timebase ticks make one second.
    RunTicks(n * 1440);
}

// Red from an alarm screen, a key press near the end of its on-time: red stays
// for the key's 12 s, then goes out.
TEST(Backlight, KeyPressKeepsRedOnForTwelveSeconds) {
    PINE.hostSet(0x03); // no key held
    PIND.hostSet(0x20);
    Apply(Scene());
    Backlight(BL_RED);
    // After 26 of red's 30 seconds, at most 4 remain.
    RunSeconds(26);
    Backlight_Task();
    ASSERT_EQ(bl_color, BL_RED);
    ASSERT_LE(backlight_timer, 4);

    // The left key, held and released; the screen takes the release, which
    // ends the key's notifications.
    PINE.hostSet(0x02);
    RunSeconds(1);
    PINE.hostSet(0x03);
    RunTicks(144);
    ASSERT_EQ(GetKey(), KEY_LEFT | KEY_RELEASED);
    RunTicks(144);
    Backlight_Task();
    EXPECT_EQ(bl_color, BL_RED);
    // The key restarts the time at 12 s but keeps red rather than switching to green.
    EXPECT_EQ(backlight_timer, 12);

    RunSeconds(11);
    Backlight_Task();
    EXPECT_EQ(bl_color, BL_RED);
    RunSeconds(1);
    Backlight_Task();
    EXPECT_EQ(bl_color, BL_OFF);
}

TEST(Backlight, KeyNotificationLightsGreenOnce) {
    Apply(Scene());
    Backlight_NotifyOn();
    Backlight_Task();
    EXPECT_EQ(bl_color, BL_GREEN);
    EXPECT_EQ(backlight_timer, 12);
    // The task consumes the notification, so it lights green only once.
    EXPECT_EQ(bl_notify_on, 0);
    backlight_timer = 0;
    Backlight_Task();
    EXPECT_EQ(bl_color, BL_OFF);
}

// Colour lines over the eight phases of the time base, '1' = line lit (low).
TEST(Backlight, ColourLinesFollowThePhasePattern) {
    struct Case {
        u8 color;
        const char* green;
        const char* red;
    };
    const Case cases[] = {
        {0, "00000000", "00000000"}, {1, "11111111", "00000000"}, {2, "01111111", "10000000"},
        {3, "00000000", "11111111"}, {4, "11000000", "00000000"}, {5, "11111111", "11111111"},
        {6, "00000000", "00000000"}, {7, "00000000", "00000000"},
    };
    for (const Case& c : cases) {
        bl_color = c.color;
        std::string green(8, '?'), red(8, '?');
        for (int i = 0; i < 8; i++) {
            Timebase_Interrupt();
            // The phase index is read after each tick so that each pin state is stored at its own
            // phase, whatever phase the loop started in.
            u8 phase = HardwareColorCounter();
            // The lines are active low: green is PORTF bit 4 and red is PORTB bit 7. Orange is
            // green on 7 of 8 phases and red on 1. Dim is green on 2 of 8 phases. Colours 6 and 7
            // light nothing.
            green[phase] = (PORTF.value & 0x10) ? '0' : '1';
            red[phase] = (PORTB.value & 0x80) ? '0' : '1';
        }
        EXPECT_EQ(green, c.green) << "colour " << (int)c.color;
        EXPECT_EQ(red, c.red) << "colour " << (int)c.color;
    }
}

} // namespace
