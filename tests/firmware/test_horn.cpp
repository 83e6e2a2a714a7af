/*
 * Drives the horn sequencer through its public calls and checks the registers it leaves after each
 * 20 ms step. SetSound starts, refuses or defers a sound, ControlHorn advances one step, and
 * horn_sound drops back to 0 when the sound ends. Each Horn test starts from the SetUp state, so
 * tone kind, pitch, LEDs and vibration can be read straight from TCCR0, OCR0, PORTC and PORTE. The
 * battery measurement state decides whether a request plays now or waits in horn.pending. A second
 * fixture checks the lamp on PORTE bit 3 and its sixty-second timeout, counted through the slow
 * timer.
 */
#include "adc.h"
#include "backlight.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "slow_timer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Outputs after one 20 ms sequencer step.
struct Step {
    u8 tccr;
    u8 ocr;
    bool led_a;
    bool led_b;
    bool vibration;
};

// The LED bits 1 and 2 of PORTC and bit 7 of PORTE are active low, so a cleared bit reads as on.
// For example, PORTC 0x04 gives LED A on and LED B off, and 0x06 gives both off.
Step Outputs() {
    return {TCCR0.value, OCR0.value, (PORTC.value & 0x02) == 0, (PORTC.value & 0x04) == 0,
            (PORTE.value & 0x80) == 0};
}

// Horn and its lines as after power-on: silent, LEDs and motor off, a loud
// horn with vibration fitted, the battery just measured.
class Horn : public testing::Test {
protected:
    void SetUp() override {
        // 0x06 on PORTC and 0x80 on PORTE drive all three active-low lines high, which Silent()
        // reads as off.
        PORTC.hostSet(0x06);
        PORTE.hostSet(0x80);
        TCCR0.hostSet(0);
        OCR0.hostSet(0);
        // Bit 7 of INT_OPTIONS is the bit VibrationNeedsTheOption clears (0x7F) to keep the motor
        // still, so 0x80 lets sounds vibrate.
        i2c_int[INT_OPTIONS] = 0x80;
        // Option 0 is the row in ToneKindFollowsSoundOptionAndBattery that gives normal sounds the
        // loud tone 0x1A.
        i2c_int[INT_ALARM_DISPLAY] = 0;
        i2c_int[INT_SOUND] = 0;
        // measure_state 2 counts as just measured, so SetSound plays at once. A value of 0 or
        // below makes ordinary sounds wait in horn.pending.
        bat.measure_state = 2;
        bat.low_state = BAT_NORMAL;
    }

    // Runs the sequencer to the end of the sound (at most `limit` steps) and
    // returns the number of steps it played.
    static int PlayToEnd(int limit = 400) {
        int n = 0;
        while (horn_sound != 0 && n < limit) {
            ControlHorn();
            // The step that ends the sound is not counted, matching the count in
            // EverySoundPlaysItsPattern. The limit keeps a sound that never ends from hanging the
            // test.
            if (horn_sound != 0)
                n++;
        }
        return n;
    }

    // OCR0 is not checked, because the pitch may stay at its last value once the timer is stopped.
    static bool Silent() {
        Step s = Outputs();
        return s.tccr == 0 && !s.led_a && !s.led_b && !s.vibration;
    }
};

// What each sound does over its whole length, counted in 20 ms steps.
// Audible pitch is OCR0 while a tone is on; `first` is it after the first
// audible step (a +2 sweep starts at 67, a +1 sweep at 66).
TEST_F(Horn, EverySoundPlaysItsPattern) {
    struct Case {
        u8 sound;
        u8 sound_byte; // bit 0 picks the other variant of 9/13 and 10/14
        // Each count is the number of steps with that output active: loud counts TCCR0 0x1A and
        // quiet counts 0x1B. first, low and high describe OCR0 over audible steps only.
        int steps, loud, quiet, led_a, led_b, vibration;
        int first, low, high;
        u8 colour;
    };
    // Sound 1, for example, runs 5 steps, 4 of them loud at pitch 75, and leaves no LED, vibration
    // or colour. The sweeps 8 to 14 all range from 66 to 85.
    const Case cases[] = {
        {1, 0, 5, 4, 0, 0, 0, 0, 75, 75, 75, 0},
        {2, 0, 20, 16, 0, 0, 0, 0, 75, 75, 75, 0},
        {3, 0, 40, 32, 0, 0, 0, 0, 75, 75, 75, 0},
        {4, 0, 50, 0, 50, 0, 0, 0, 84, 65, 84, 0},
        {5, 0, 60, 0, 30, 15, 15, 0, 75, 75, 75, 0},
        {6, 0, 250, 150, 0, 25, 25, 0, 75, 75, 75, 0},
        {7, 0, 70, 20, 0, 10, 10, 0, 74, 65, 85, 0},
        {8, 0, 160, 40, 0, 22, 18, 40, 66, 66, 85, 2},
        {9, 0, 160, 80, 0, 44, 36, 40, 66, 66, 85, 3},
        {9, 1, 160, 80, 0, 44, 36, 40, 67, 66, 85, 3},
        {10, 0, 240, 120, 0, 66, 54, 60, 66, 66, 85, 3},
        {10, 1, 240, 120, 0, 66, 54, 60, 67, 66, 85, 3},
        {11, 0, 160, 40, 0, 22, 18, 40, 66, 66, 85, 3},
        {12, 0, 80, 40, 0, 22, 18, 40, 66, 66, 85, 2},
        {13, 0, 160, 80, 0, 44, 36, 40, 66, 66, 85, 3},
        {13, 1, 160, 80, 0, 44, 36, 40, 67, 66, 85, 3},
        {14, 0, 240, 120, 0, 66, 54, 60, 66, 66, 85, 3},
        {14, 1, 240, 120, 0, 66, 54, 60, 67, 66, 85, 3},
        {15, 0, 16, 0, 2, 1, 1, 16, 75, 75, 75, 0},
        {16, 0, 2, 0, 2, 0, 0, 0, 75, 75, 75, 0},
        {17, 0, 200, 200, 0, 200, 0, 0, 75, 75, 75, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "sound " << (int)c.sound << " variant byte " << (int)c.sound_byte);
        // The variant byte is set before SetSound, so the sequence picked for 9, 10, 13 and 14
        // depends on it.
        i2c_int[INT_SOUND] = c.sound_byte;
        bl_color = 0;
        SetSound(c.sound);
        ASSERT_EQ(horn_sound, c.sound);

        int steps = 0, loud = 0, quiet = 0, led_a = 0, led_b = 0, vibration = 0;
        int first = -1, low = 255, high = 0;
        for (;;) {
            ControlHorn();
            // The step that brings horn_sound back to 0 is left out, so steps counts only the
            // steps whose outputs belong to the sound.
            if (horn_sound == 0)
                break;
            // 400 steps is eight seconds at 20 ms, far past the longest sound of 250 steps.
            ASSERT_LT(++steps, 400);
            Step s = Outputs();
            loud += s.tccr == 0x1A;
            quiet += s.tccr == 0x1B;
            led_a += s.led_a;
            led_b += s.led_b;
            vibration += s.vibration;
            // Pitch is only sampled while the timer runs, because OCR0 means nothing with the tone
            // off.
            if (s.tccr != 0) {
                if (first < 0)
                    first = s.ocr;
                low = std::min(low, (int)s.ocr);
                high = std::max(high, (int)s.ocr);
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(loud, c.loud);
        EXPECT_EQ(quiet, c.quiet);
        EXPECT_EQ(led_a, c.led_a);
        EXPECT_EQ(led_b, c.led_b);
        EXPECT_EQ(vibration, c.vibration);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(bl_color, c.colour);
        // Every sound must end with the timer stopped and all lines back off.
        EXPECT_TRUE(Silent());
    }
}

// A rising sweep with the LEDs following the pitch: A up to tone 75, B from 76.
TEST_F(Horn, LedsFollowThePitchInASweep) {
    SetSound(12);
    for (int i = 0; i < 40; i++) // the two plain rising entries
        ControlHorn();
    // In the third entry, step i starts at pitch 65+i and ends at 66+i. LED A stays lit while the
    // starting pitch is below 76 and LED B from 76 on, with the motor running throughout.
    for (int i = 0; i < 20; i++) {
        u8 before = (u8)(65 + i);
        ControlHorn();
        Step s = Outputs();
        EXPECT_EQ(s.ocr, before + 1) << i;
        EXPECT_EQ(s.led_a, before < 76) << i;
        EXPECT_EQ(s.led_b, before >= 76) << i;
        EXPECT_TRUE(s.vibration) << i;
    }
}

// A running sound ignores an ordinary request, so 16 is dropped while 6 plays. 0x90 is 16 with the
// force bit 0x80, as the expected horn_sound shows; it replaces 6, and the click then plays its
// two steps.
TEST_F(Horn, OnlyAForcedSoundReplacesOneThatPlays) {
    SetSound(6);
    ControlHorn();
    SetSound(16);
    EXPECT_EQ(horn_sound, 6);
    ControlHorn();
    EXPECT_EQ(Outputs().tccr, 0x1A); // still the long loud tone

    SetSound(0x90);
    EXPECT_EQ(horn_sound, 16);
    EXPECT_EQ(PlayToEnd(), 2);
    EXPECT_TRUE(Silent());
}

TEST_F(Horn, SoundsWaitForTheBatteryMeasurement) {
    // While a reading is due, an ordinary request is only stored in horn.pending, and a later
    // request overwrites it. The first ControlHorn after measure_state reaches 2 starts it, clears
    // pending and leaves the state at 2.
    bat.measure_state = 0; // a reading is due
    SetSound(5);
    EXPECT_EQ(horn_sound, 0);
    EXPECT_EQ(horn.pending, 5);
    SetSound(7); // the later request wins
    EXPECT_EQ(horn.pending, 7);
    bat.measure_state = -2; // sampling
    for (int i = 0; i < 10; i++)
        ControlHorn();
    EXPECT_EQ(horn_sound, 0);
    EXPECT_TRUE(Silent());

    bat.measure_state = 2; // measured
    ControlHorn();
    EXPECT_EQ(horn_sound, 7);
    EXPECT_EQ(horn.pending, 0);
    EXPECT_EQ(Outputs().tccr, 0x1A);
    EXPECT_EQ(bat.measure_state, 2);
}

TEST_F(Horn, ForcedSoundsAndClicksDoNotWait) {
    struct Case {
        s8 measure_state;
        u8 code;
        u8 playing;
        s8 measure_after;
    };
    // A forced sound plays at once and sets measure_state to 2, so a reading that was due or
    // already sampling is dropped. The plain click 16 plays during sampling without touching the
    // state. In the pause state 1, an ordinary sound plays and leaves it at 1.
    const Case cases[] = {
        {0, 0x85, 5, 2},   // forced: the reading is put off
        {-1, 0x85, 5, 2},  // also once sampling has begun
        {-2, 16, 16, -2},  // a click is too short to matter
        {-2, 0x90, 16, 2}, //
        {1, 5, 5, 1},      // in the pause nothing waits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << (int)c.measure_state << " code 0x" << std::hex << (int)c.code);
        // Stopping first keeps the previous case's sound from refusing the next request.
        SetSound(0);
        bat.measure_state = c.measure_state;
        SetSound(c.code);
        EXPECT_EQ(horn_sound, c.playing);
        EXPECT_EQ(horn.pending, 0);
        EXPECT_EQ(bat.measure_state, c.measure_after);
    }
}

// The battery reading and a deferred sound hand over through the real
// measurement pass: three fresh sums, then the sound.
TEST_F(Horn, DeferredSoundPlaysOnceTheBatteryIsMeasured) {
    // The reference value and the measuring device state are set so that Messung runs its full
    // pass on the fed sums.
    IntSet16(INT_UREF, 2440);
    device.state = DEVICE_MEASURING;
    bat.measure_state = 0;
    SetSound(5);
    ASSERT_EQ(horn.pending, 5);
    for (int i = 0; i < 3; i++) {
        ControlHorn();
        EXPECT_EQ(horn_sound, 0) << i;
        // The sum is refilled before each Messung call, with bit 15 set as well. After the third
        // pass bat.u_meas must be nonzero, and the next ControlHorn starts the deferred sound.
        v_channels[1].sum = (u16)(7000 | 0x8000);
        Messung();
    }
    ASSERT_GT(bat.u_meas, 0);
    ControlHorn();
    EXPECT_EQ(horn_sound, 5);
}

TEST_F(Horn, ToneKindFollowsSoundOptionAndBattery) {
    // Sound 1 uses the normal tone, 16 the quiet one, 17 the always loud one.
    struct Case {
        u8 option;
        u8 low_state;
        u8 sound;
        u8 before; // TCCR0 before the sound
        u8 tccr;
    };
    // With option 0, sound 1 is loud unless low_state is 1 or 2, and 16 is always quiet. Option 1
    // makes sound 1 quiet. Option 2 mutes 1 and 16, but keeps a tone kind already in TCCR0. Sound
    // 17 is loud in every row, and every first step has pitch 75.
    const Case cases[] = {
        {0, 0, 1, 0, 0x1A},     {0, 0, 16, 0, 0x1B},   {0, 0, 17, 0, 0x1A}, {1, 0, 1, 0, 0x1B},
        {1, 0, 16, 0, 0x1B},    {1, 0, 17, 0, 0x1A},   {0, 1, 1, 0, 0x1B},  {0, 2, 1, 0, 0x1B},
        {0, 2, 17, 0, 0x1A},    {2, 0, 1, 0, 0},       {2, 0, 16, 0, 0},    {2, 0, 17, 0, 0x1A},
        {2, 0, 16, 0x1B, 0x1B}, {3, 0, 1, 0x1A, 0x1A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << (int)c.option << " battery "
                                        << (int)c.low_state << " sound " << (int)c.sound);
        // SetSound(0) first, so the request is not refused by a sound still playing from the
        // previous case.
        SetSound(0);
        i2c_int[INT_ALARM_DISPLAY] = c.option;
        bat.low_state = c.low_state;
        TCCR0.hostSet(c.before);
        SetSound(c.sound);
        ControlHorn();
        EXPECT_EQ(TCCR0.value, c.tccr);
        EXPECT_EQ(OCR0.value, 75);
    }
}

TEST_F(Horn, VibrationNeedsTheOption) {
    // With bit 7 cleared, even sound 15 never vibrates, although with the option it vibrates on
    // all 16 of its steps.
    i2c_int[INT_OPTIONS] = 0x7F;
    SetSound(15);
    int vibrating = 0;
    while (horn_sound != 0) {
        ControlHorn();
        vibrating += Outputs().vibration;
    }
    EXPECT_EQ(vibrating, 0);
}

TEST_F(Horn, StoppingSilencesEverything) {
    struct Case {
        u8 debug6;
        u8 code;
    };
    const Case cases[] = {{0, 0}, {0x04, 0x81}, {0x04, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "debug " << (int)c.debug6 << " code " << (int)c.code);
        // debug[6] is cleared before sound 15 starts, so the sound is heard. It is reset to 0
        // after the loop so later tests are not affected.
        debug[6] = 0;
        SetSound(0x8F);
        for (int i = 0; i < 8; i++) // into the quiet tone with LED A and vibration
            ControlHorn();
        ASSERT_FALSE(Silent());
        bat.measure_state = 0;
        SetSound(5); // left pending
        debug[6] = c.debug6;
        // Stopping with 0, or with forced sound 1 while debug[6] is 0x04, must drop the pending
        // sound as well. The later ControlHorn then finds nothing to start, even with the reading
        // done.
        SetSound(c.code);
        EXPECT_EQ(horn_sound, 0);
        EXPECT_EQ(horn.pending, 0);
        EXPECT_TRUE(Silent());
        bat.measure_state = 2;
        ControlHorn();
        EXPECT_TRUE(Silent());
        EXPECT_EQ(horn_sound, 0);
    }
    debug[6] = 0;
}

TEST_F(Horn, UnknownSoundIsSilence) {
    // 18 is past sound 17, 0x7F has no force bit, and 0x80 is the force bit with sound 0. Each
    // leaves no sequence selected.
    for (u8 code : {18, 0x7F, 0x80}) {
        SetSound(code);
        EXPECT_EQ(horn_sound, 0) << (int)code;
        EXPECT_TRUE(current_sequence == nullptr) << (int)code;
    }
}

TEST_F(Horn, AlarmSoundsAreEightToEleven) {
    for (u8 s = 1; s <= 17; s++) {
        // Each sound is forced, so it replaces the previous one without a stop in between.
        SetSound((u8)(s | SOUND_FORCE));
        EXPECT_EQ(HornPlaysAlarmSound(), s >= 8 && s <= 11) << (int)s;
    }
    SetSound(0);
    EXPECT_FALSE(HornPlaysAlarmSound());
}

// Through the time base: the sequencer steps every 20 ms (28.8 ticks).
TEST_F(Horn, StartUpBeepLastsFourStepsOfTheTimeBase) {
    // One Timebase_Interrupt is one tick, and 20 ms is 28.8 ticks. Four loud steps therefore take
    // 115.2 ticks, giving 115 or 116 loud ticks depending on where the step edges fall. The whole
    // sound must end within 6 × 29 ticks.
    SetSound(1);
    int tone_ticks = 0, ticks = 0;
    while (horn_sound != 0 && ticks < 1000) {
        Timebase_Interrupt();
        ticks++;
        tone_ticks += TCCR0.value == 0x1A;
    }
    EXPECT_GE(tone_ticks, 115);
    EXPECT_LE(tone_ticks, 116);
    EXPECT_LE(ticks, 6 * 29);
    EXPECT_EQ(TCCR0.value, 0);
}

TEST_F(Horn, TickerClickIsAShortLoudTone) {
    // HornTick sets the loud tone at pitch 75 at once, without SetSound or a sequencer step.
    HornTick();
    EXPECT_EQ(OCR0.value, 75);
    EXPECT_EQ(TCCR0.value, 0x1A);
}

class LampTest : public testing::Test {
protected:
    // Each lamp test starts with PORTE cleared and the lamp timer stopped. Seconds(n) advances the
    // slow timers by one second and runs Lamp_Task, n times.
    void SetUp() override {
        PORTE.hostSet(0);
        SlowTimerStop(SLOWTIMER_LAMP);
    }
    static void Seconds(int n) {
        for (int i = 0; i < n; i++) {
            SlowTimerCountAll(1, 0);
            Lamp_Task();
        }
    }
};

TEST_F(LampTest, ToggleAndExplicitModes) {
    struct Case {
        u8 mode;
        bool on;
    };
    // Mode 2 toggles, 1 switches on, 0 switches off, and 3 turned the lamp on from off. The lamp
    // is bit 3 of PORTE, active high.
    const Case sequence[] = {{2, true},  {2, false}, {1, true}, {1, true},
                             {0, false}, {0, false}, {3, true}, {2, false}};
    for (const Case& c : sequence) {
        Lamp(c.mode);
        EXPECT_EQ(LampIsOn(), c.on) << (int)c.mode;
        EXPECT_EQ((PORTE.value & 0x08) != 0, c.on);
    }
}

TEST_F(LampTest, GoesOffAfterSixtySeconds) {
    Lamp(2);
    // The lamp stays on through 59 one-second ticks and goes off on the 60th.
    Seconds(59);
    EXPECT_TRUE(LampIsOn());
    Seconds(1);
    EXPECT_FALSE(LampIsOn());
}

TEST_F(LampTest, SwitchingOnAgainRestartsTheMinute) {
    Lamp(1);
    Seconds(40);
    // Switching on again at 40 s restarts the timer, so the lamp stays on 100 s in total.
    Lamp(1);
    Seconds(59);
    EXPECT_TRUE(LampIsOn());
    Seconds(1);
    EXPECT_FALSE(LampIsOn());
}

TEST_F(LampTest, TaskLeavesOtherLinesAlone) {
    // 0xC3 has bit 3 clear. With the lamp off, Lamp_Task must leave every other PORTE bit as it
    // was.
    PORTE.hostSet(0xC3);
    Seconds(2);
    EXPECT_EQ(PORTE.value, 0xC3);
}

} // namespace
