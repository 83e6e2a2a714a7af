/*
 * Drives the device's start and stop paths in simulated time. These cover waits that end on a
 * timeout or a key, the hold-right-key switch-off countdown, the shutdown modes and power-off,
 * low-battery handling, the anti-lazy conditioning run, and sensor activation and alarm checks.
 * The start-up pages are covered too. Each case scripts keys with run.type: a key letter, ':' and
 * a hold time in ms, or '-' for a pause. It watches sound and display in run.each_pass, times
 * itself with Now, and sees a switch-off as a thrown PowerOff. Settle must close every row so
 * keys, sound and the hook don't leak into the next one.
 */
#include "DeviceHarness.h"
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StartStop : public DeviceTest {
protected:
    // Each test starts from the stored internal data and the measuring state that the waits and
    // shutdown paths expect.
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(Para_Intern_Read(), 0);
        device.state = DEVICE_MEASURING;
    }
    // Keys up and forgotten before the next case.
    void Settle() {
        // Bit 6 of PORTD is the line whose drop ShutdownModes watches (0x40); it is raised again
        // before the next row.
        PORTD.Bit6 = 1;
        run.restart();
        run.stop();
        run.each_pass = nullptr;
        SetSound(0);
        kbd_inject.key = 0;
        StopKey();
        // The 0.3 s idle lets a pending key release pass before the log is cleared.
        Idle(0.3);
        run.text.clear();
    }
};

// Each wait is 2000 ms. Middle always counts. Left counts only with AW_LEFT. A short right press
// counts with AW_RIGHT_UP but not with AW_RIGHT_DOWN. A right key held 500 ms counts on the press
// with AW_RIGHT_DOWN, at 0.05 to 0.2 s. With AW_RIGHT_UP it counts only at the release, at 0.5 to
// 0.6 s. No row may start the switch-off countdown.
TEST_F(StartStop, ActiveWaitEndsOnTimeOrKey) {
    struct Row {
        const char* name;
        const char* keys;
        u8 flags;
        u8 result;
        double min_s, max_s;
    };
    const Row rows[] = {
        {"no key", "", 0, AW_TIMEOUT, 1.99, 2.01},
        {"middle", "M", 0, AW_KEY, 0, 0.05},
        {"left without its flag", "L", 0, AW_TIMEOUT, 1.99, 2.01},
        {"left", "L", AW_LEFT, AW_KEY_LEFT, 0, 0.05},
        {"right released", "R", AW_RIGHT_UP, AW_KEY_RIGHT, 0, 0.05},
        {"right released without its flag", "R", AW_RIGHT_DOWN, AW_TIMEOUT, 1.99, 2.01},
        {"right held", "R:500", AW_RIGHT_DOWN, AW_KEY_RIGHT, 0.05, 0.2},
        {"right held, counted at its release", "R:500", AW_RIGHT_UP, AW_KEY_RIGHT, 0.5, 0.6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        run.type(r.keys);
        double t0 = Now();
        EXPECT_EQ(ActiveWait(2000, r.flags), r.result);
        EXPECT_GE(Now() - t0, r.min_s);
        EXPECT_LE(Now() - t0, r.max_s);
        EXPECT_FALSE(run.contains("StopDevice"));
        Settle();
    }
}

// A 61 s wait must keep the background work going: exactly one operating minute is added and the
// battery is read.
TEST_F(StartStop, ActiveWaitMeasuresMeanwhile) {
    u32 minutes = device.operating_minutes;
    EXPECT_EQ(ActiveWait(61000, 0), AW_TIMEOUT);
    EXPECT_EQ(device.operating_minutes, minutes + 1);
    EXPECT_GT(bat.u_meas, 2900); // the battery was measured
}

// The countdown starts after 4 s of holding. Releasing at 5 s ends the wait with AW_KEY, between 5
// and 5.5 s, without Shutdown. Holding for 12 s instead ends in Shutdown(0).
TEST_F(StartStop, HoldingTheRightKeyFourSecondsStartsTheCountdown) {
    // Released during the countdown: the wait ends with a key result.
    run.type("R:5000");
    double t0 = Now();
    EXPECT_EQ(ActiveWait(20000, 0), AW_KEY);
    EXPECT_TRUE(run.contains("StopDevice\n"));
    EXPECT_FALSE(run.contains("Shutdown"));
    EXPECT_GT(Now() - t0, 5.0);
    EXPECT_LT(Now() - t0, 5.5);
    // Held on to the end of the count: switched off.
    Settle();
    run.type("R:12000");
    EXPECT_THROW(ActiveWait(20000, 0), PowerOff);
    EXPECT_TRUE(run.contains("Shutdown(0)\n"));
}

TEST_F(StartStop, AttentionWarnsUntilAKey) {
    std::vector<double> starts;
    int last = 0;
    // Each time horn_sound turns to 5, the start time of the warning is recorded.
    run.each_pass = [&] {
        if (horn_sound == 5 && last != 5)
            starts.push_back(Now());
        last = horn_sound;
    };
    run.type("-:12500 M");
    double t0 = Now();
    EXPECT_EQ(Attention(0), AW_KEY);
    EXPECT_NEAR(Now() - t0, 12.7, 0.1); // the key comes 0.2 s after the pause
    // The warning sound at the start and again after 10 s; red light; silence after.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], 10.0, 1.2);
    EXPECT_EQ(bl_color, BL_RED);
    EXPECT_EQ(horn_sound, 0);
    // The left key counts only with its flag.
    Settle();
    run.type("L");
    EXPECT_EQ(Attention(AW_LEFT), AW_KEY_LEFT);
}

// Waits for the start of a second, so that the countdown's steps fall on
// whole seconds after the call.
static void AlignToSecond() {
    // Cleared first, so the loop waits for a fresh tick rather than one already pending.
    flag1Hz = 0;
    while (!flag1Hz)
        TriggerWatchdog();
}

// Released at 2.5 s, the count still reads 2. The last picture shows string 87 on page 0 and "2"
// on page 2, and no Shutdown follows.
TEST_F(StartStop, ReleasingTheKeyAtTwoCancelsTheSwitchOff) {
    AlignToSecond();
    run.type("R:2500");
    redraw = 0;
    StopDevice();
    Picture p = TakePicture();
    EXPECT_EQ(redraw, 2); // the screen below is drawn anew
    EXPECT_FALSE(run.contains("Shutdown"));
    EXPECT_TRUE(Shows(p, 0, 33, GetString(87)));
    EXPECT_TRUE(Shows(p, 2, 81, "2"));
}

TEST_F(StartStop, HoldingThroughTheCountdownSwitchesOff) {
    AlignToSecond();
    double t0 = Now();
    run.type("R:9000");
    std::vector<double> beeps;
    int last = 0;
    // Each time horn_sound turns to 1, the time since the key went down is recorded as one beep.
    run.each_pass = [&] {
        if (horn_sound == 1 && last != 1)
            beeps.push_back(Now() - t0);
        last = horn_sound;
    };
    EXPECT_THROW(StopDevice(), PowerOff);
    EXPECT_TRUE(run.contains("Shutdown(0)\n"));
    // 3, 2 and 1 beep; 0 switches off at the fourth second.
    // (A beep asked for while the battery is being measured may be dropped.)
    EXPECT_GE(beeps.size(), 1u);
    EXPECT_LE(beeps.size(), 3u);
    EXPECT_GT(Now() - t0, 4.0 + 2.0); // countdown, shut-down sound, power-off wait
}

// Each row decides three things. The first is whether rows 0 to 5 show the switch-off page
// (strings 87 and 88) when sound 3 starts. The second is whether Shutdown_DoAntiLazy runs. The
// third is whether the page is still up when bit 6 of PORTD drops. Worked: with anti-lazy set,
// modes 0 and 2 run the conditioning and mode 1 does not. When it runs, RUN_ANTI_LAZY must be
// cleared.
TEST_F(StartStop, ShutdownModes) {
    struct Row {
        u8 mode;
        bool anti_lazy;
        bool switch_off_page, runs_anti_lazy, page_kept;
    };
    // Mode 2 leaves its switch-off page up to the end, unless the
    // conditioning run takes the display.
    const Row rows[] = {
        {0, false, false, false, false}, {1, false, true, false, false},
        {2, false, true, false, true},   {0, true, false, true, false},
        {1, true, true, false, false},   {2, true, true, true, false},
    };
    Picture off_page = Reference([] {
        PrintWithFont('z', DSP_CENTER, 0, 33, GetString(87));
        PrintWithFont('z', DSP_CENTER, 3, 33, GetString(88));
    });
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)r.mode << " anti-lazy " << r.anti_lazy);
        ClrScr();
        if (r.anti_lazy)
            device.run_flags |= RUN_ANTI_LAZY;
        else
            device.run_flags &= (u8)~RUN_ANTI_LAZY;
        bool page_seen = false, sound_seen = false, page_kept = false, dropped = false;
        // Only the first sound 3 and the first drop of bit 6 take a picture, so later passes can't
        // overwrite the result.
        run.each_pass = [&] {
            if (horn_sound == 3 && !sound_seen) {
                sound_seen = true;
                Picture p = TakePicture();
                page_seen =
                    Region(p, 0, DSP_COLUMNS, 0, 5) == Region(off_page, 0, DSP_COLUMNS, 0, 5);
            }
            if (!(PORTD.value & 0x40) && !dropped) {
                dropped = true;
                page_kept = Region(TakePicture(), 0, DSP_COLUMNS, 0, 5) ==
                            Region(off_page, 0, DSP_COLUMNS, 0, 5);
            }
        };
        // The conditioning run ends at its first look at the keys.
        run.type("R");
        EXPECT_THROW(Shutdown(r.mode), PowerOff);
        EXPECT_TRUE(sound_seen);
        EXPECT_EQ(page_seen, r.switch_off_page);
        EXPECT_EQ(run.contains("Shutdown_DoAntiLazy"), r.runs_anti_lazy);
        EXPECT_EQ(page_kept, r.page_kept);
        EXPECT_EQ(bl_color, BL_ORANGE); // "BUTTON!": nothing but the key holds the power
        if (r.runs_anti_lazy) {
            EXPECT_FALSE(device.run_flags & RUN_ANTI_LAZY);
        }
        Settle();
    }
}

// What still holds the power after the line drops picks the last page. The key alone gives string
// 91 on page 3. A charger with pack type 0 gives "RESET" on page 1, and with type 1 string 90 on
// page 2. A charger plugged in 1 s after the drop gives "RESET".
TEST_F(StartStop, PowerOffWhatHoldsThePower) {
    struct Row {
        const char* name;
        bool charger;
        double plug_after; // s after the power line dropped, < 0 never
        u8 type;
        u8 page, font;
        const char* text;
    };
    const Row rows[] = {
        {"the key", false, -1, 0, 3, 33, nullptr},
        {"a charger, rechargeable pack", true, -1, 0, 1, 33, "RESET"},
        {"a charger, other pack", true, -1, 1, 2, 33, nullptr},
        {"a charger plugged in later", false, 1.0, 0, 1, 33, "RESET"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Charger(r.charger);
        Supply(3000, r.charger ? 1000 : 0);
        bat.type = r.type;
        double drop = -1;
        run.each_pass = [&] {
            // Records the first pass after the drop. Once plug_after seconds have passed, the
            // charger is plugged in.
            if (run.dropped && drop < 0)
                drop = Now();
            if (r.plug_after >= 0 && drop >= 0 && Now() - drop > r.plug_after)
                Charger(true);
        };
        run.off_ms = 4000;
        EXPECT_THROW(Shutdown_PowerOff(), PowerOff);
        Picture p = TakePicture();
        const char* text = r.text ? r.text : GetString(r.charger ? 90 : 91);
        EXPECT_TRUE(Shows(p, r.page, r.font, text));
        Charger(false);
        Settle();
    }
}

// The 1.7 s of power-off waits are taken off the measured time. Worked: the right key after a 6 s
// pause ends at 5.5 to 8 s. A supply of 1900 ends at 10 to 20 s. A supply of 2500 with no key runs
// five minutes. Every row must end in DEVICE_OFF with ten sounds of type 2, and string 89 in rows
// 3 to 5 at sound 3.
TEST_F(StartStop, LowBatterySwitchOff) {
    struct Row {
        const char* name;
        double ubat;
        const char* keys;
        double min_s, max_s;
    };
    const Row rows[] = {
        {"right key", 3000, "-:6000 R", 5.5, 8},
        {"battery dead for 10 s", 1900, "", 10, 20},
        {"five minutes", 2500, "", 300, 310},
    };
    Picture off = Reference([] { PrintWithFont('z', DSP_CENTER, 3, 33, GetString(89)); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Supply(r.ubat, 0);
        bat.u_meas = (s16)r.ubat; // as last measured
        // The switch-off request and the state are reset so each row enters Shutdown_LowBattery
        // the same way.
        device.run_flags &= (u8)~RUN_SWITCH_OFF;
        device.state = DEVICE_MEASURING;
        bool off_seen = false;
        run.each_pass = [&] {
            if (horn_sound == 3 && !off_seen)
                off_seen = Region(TakePicture(), 0, DSP_COLUMNS, 3, 5) ==
                           Region(off, 0, DSP_COLUMNS, 3, 5);
        };
        run.type(r.keys);
        double t0 = Now();
        EXPECT_THROW(Shutdown_LowBattery(), PowerOff);
        double dt = Now() - t0 - 1.7; // the power-off waits
        EXPECT_EQ(device.state, DEVICE_OFF);
        EXPECT_EQ(run.count(2), 10);
        EXPECT_TRUE(off_seen);
        EXPECT_GE(dt, r.min_s);
        EXPECT_LE(dt, r.max_s);
        Settle();
    }
}

TEST_F(StartStop, LowBatteryFromTheMainLoop) {
    // Messung asks for the switch-off; the background work obeys.
    device.run_flags |= RUN_SWITCH_OFF;
    run.type("-:5000 R");
    // The right key after 5 s matches the low-battery "right key" row and ends in PowerOff.
    EXPECT_THROW(HandleConcurrentProcs(), PowerOff);
    EXPECT_TRUE(run.contains("Shutdown_LowBattery"));
}

// There are three ways out. The right key after a 6 s pause ends at 5.9 to 6.5 s. A charger ends
// it after 20 s, at 20.5 to 22.5 s. A switch-off request at 3 s ends it at 2.9 to 3.2 s. Each way
// must clear RUN_ANTI_LAZY and anti_lazy_request. The longer runs must show string 126 in rows 2
// to 6, and without a charger a red-green light.
TEST_F(StartStop, AntiLazyRun) {
    struct Row {
        const char* name;
        bool charger;
        double request_off_at; // s, < 0 never
        const char* keys;
        double min_s, max_s;
    };
    const Row rows[] = {
        {"right key", false, -1, "-:6000 R", 5.9, 6.5},
        {"charger for more than 20 s", true, -1, "", 20.5, 22.5},
        {"battery empty", false, 3, "", 2.9, 3.2},
    };
    Picture running = Reference([] { PrintWithFont('z', DSP_CENTER, 2, 33, GetString(126)); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Charger(r.charger);
        double t0 = Now();
        run.each_pass = [&] {
            if (r.request_off_at >= 0 && Now() - t0 > r.request_off_at)
                device.run_flags |= RUN_SWITCH_OFF;
        };
        anti_lazy_request = 1;
        run.type(r.keys);
        Shutdown_DoAntiLazy();
        EXPECT_GE(Now() - t0, r.min_s);
        EXPECT_LE(Now() - t0, r.max_s);
        EXPECT_FALSE(device.run_flags & RUN_ANTI_LAZY);
        EXPECT_EQ(anti_lazy_request, 0);
        if (r.min_s > 4) {
            Picture p = TakePicture();
            EXPECT_EQ(Region(p, 0, DSP_COLUMNS, 2, 6), Region(running, 0, DSP_COLUMNS, 2, 6));
        }
        if (!r.charger && r.min_s > 4) {
            EXPECT_EQ(bl_color, BL_REDGREEN);
        }
        // Cleared so the battery row's request doesn't reach the next row.
        device.run_flags &= (u8)~RUN_SWITCH_OFF;
        Charger(false);
        Settle();
    }
}

TEST_F(StartStop, AntiLazyDays) {
    // 2025-12-10 is a Wednesday: day bit 2.
    SetSeconds(1449828000UL);
    ASSERT_EQ(DayOfWeek(), 2);
    struct Row {
        u8 options, days, request;
        bool today;
    };
    // Without DEVOPT_ANTI_LAZY the day mask is ignored. With it, 0x04 includes bit 2 and 0x7B
    // leaves it out. A pending request makes today count with no option and no days.
    const Row rows[] = {
        {0, 0x7F, 0, false},
        {DEVOPT_ANTI_LAZY, 0x04, 0, true},
        {DEVOPT_ANTI_LAZY, 0x7B, 0, false},
        {0, 0x00, 1, true},
    };
    for (const Row& r : rows) {
        i2c_int[INT_DEVICE_OPTIONS] = r.options;
        i2c_int[INT_ANTI_LAZY] = r.days;
        anti_lazy_request = r.request;
        EXPECT_EQ(DoAntiLazyToday(), r.today) << (int)r.options << " " << (int)r.days;
    }
}

// Worked: pack type 0 is low below 2350 and type 1 below 2200. So 2349 is low for type 0 but not
// for type 1.
TEST_F(StartStop, StartThresholdOfTheBattery) {
    struct Row {
        u8 type;
        s16 mv;
        bool low;
    };
    const Row rows[] = {
        {0, 2349, true}, {0, 2350, false}, {1, 2199, true}, {1, 2200, false}, {1, 2349, false},
    };
    for (const Row& r : rows) {
        bat.type = r.type;
        bat.u_meas = r.mv;
        EXPECT_EQ(BatteryLowAtStart(), r.low) << (int)r.type << " " << r.mv;
    }
}

// A low battery must show string 248 in rows 3 to 5 for more than 5 s and set BAT_EMPTY. A right
// key held 1.5 s after a 4 s pause switches off with Shutdown(1); a good battery returns at once.
TEST_F(StartStop, LowBatteryAtStart) {
    struct Row {
        const char* name;
        double ubat;
        const char* keys;
        bool page, off;
    };
    const Row rows[] = {
        {"good battery", 3000, "", false, false},
        {"low battery", 2300, "", true, false},
        {"low battery, right key", 2300, "-:4000 R:1500", true, true},
    };
    Picture warn = Reference([] { PrintWithFont('z', DSP_CENTER, 3, 33, GetString(248)); });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Supply(r.ubat, 0);
        bat.low_state = BAT_NORMAL;
        ClrScr();
        bool seen = false;
        run.each_pass = [&] {
            // Samples only when the six low bits of timer_ticks are zero.
            if (!seen && (timer_ticks & 63) == 0)
                seen = Region(TakePicture(), 0, DSP_COLUMNS, 3, 5) ==
                       Region(warn, 0, DSP_COLUMNS, 3, 5);
        };
        run.type(r.keys);
        double t0 = Now();
        if (r.off) {
            EXPECT_THROW(CheckBattery(), PowerOff);
            EXPECT_TRUE(run.contains("Shutdown(1)\n"));
        } else {
            CheckBattery();
            EXPECT_EQ(Now() - t0 > 5.0, r.page);
        }
        EXPECT_EQ(seen, r.page);
        EXPECT_EQ(bat.low_state == BAT_EMPTY, r.page);
        Settle();
    }
}

// Without a charger TestCharge returns false with no time passing. With a type-1 pack it must show
// DEVICE_CHARGING. Once the charger is pulled at 3 s, a right key at 6 s returns true in
// DEVICE_STARTUP. No key switches off after more than 8 s. Either way the warning sound plays
// exactly once.
TEST_F(StartStop, ChargerAtStartWithAPackThatCannotCharge) {
    // No charger: nothing to do.
    double t = Now();
    EXPECT_FALSE(TestCharge());
    EXPECT_EQ(Now(), t);
    struct Row {
        const char* name;
        const char* keys;
        bool goes_on;
    };
    const Row rows[] = {
        {"charger removed, right key", "-:6000 R", true},
        {"charger removed, no key", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bat.type = 1;
        Charger(true);
        Supply(3000, 1000);
        device.state = DEVICE_STARTUP;
        double t0 = Now();
        s32 state_inside = -1;
        run.each_pass = [&] {
            // Within 3.0 to 3.1 s the state is recorded and the charger pulled, on every pass that
            // falls in that window.
            if (Now() - t0 > 3 && Now() - t0 < 3.1) {
                state_inside = device.state;
                Charger(false);
            }
        };
        run.type(r.keys);
        if (r.goes_on) {
            EXPECT_TRUE(TestCharge());
            EXPECT_EQ(device.state, DEVICE_STARTUP);
            EXPECT_NEAR(Now() - t0, 6, 0.3);
        } else {
            EXPECT_THROW(TestCharge(), PowerOff);
            EXPECT_TRUE(run.contains("Shutdown(1)\n"));
            // 5 s after the charger went: the power-off steps.
            EXPECT_GT(Now() - t0, 8.0);
        }
        EXPECT_EQ(state_inside, DEVICE_CHARGING);
        EXPECT_EQ(run.count(5), 1); // the warning sound, forced
        Settle();
    }
}

// Worked: H2S alarm 1 at 20 above alarm 2 at 10 is bad, but with alarm 2 at 0 it is accepted. A
// TWA above MaxAlarmThreshold(1) is bad. O2 is bad when alarm 1 falls below alarm 2. CH4 is bad
// when alarm 1 or 2 exceeds alarm 3, and its STEL is not checked. Each row restores the whole gas
// table afterwards.
TEST_F(StartStop, CheckAlarmLevels) {
    LoadDevice();
    struct Row {
        const char* name;
        u8 s;
        s16 a0, a1, a2, stel, twa;
        bool bad;
    };
    const s16 max_h2s = MaxAlarmThreshold(1);
    const Row rows[] = {
        {"H2S as stored", 1, 5, 10, 0, 10, 5, false},
        {"H2S alarm 1 above alarm 2", 1, 20, 10, 0, 10, 5, true},
        {"H2S alarm 2 off", 1, 20, 0, 0, 10, 5, false},
        {"H2S TWA above the range", 1, 5, 10, 0, 10, (s16)(max_h2s + 1), true},
        {"O2 as stored", 3, 190, 170, 230, 0, 0, false},
        {"O2 alarm 1 below alarm 2", 3, 160, 170, 230, 0, 0, true},
        {"CH4 as stored", 4, 200, 400, 600, 0, 0, false},
        {"CH4 alarm 2 above alarm 3", 4, 200, 700, 600, 0, 0, true},
        {"CH4 alarm 1 above alarm 3", 4, 650, 0, 600, 0, 0, true},
        {"CH4 STEL is not looked at", 4, 200, 400, 600, 32000, 0, false},
    };
    for (const Row& r : rows) {
        I2C_GAS_STRUCT& g = i2c_gas[r.s];
        I2C_GAS_STRUCT saved = g;
        g.a0 = r.a0;
        g.a1 = r.a1;
        g.a2 = r.a2;
        g.stel = r.stel;
        g.twa = r.twa;
        EXPECT_EQ(CheckAlarmLevels(r.s), r.bad) << r.name;
        g = saved;
    }
}

TEST_F(StartStop, ActivateSensor) {
    LoadDevice();
    const u8 L = SEN_FLAG_PARA_LOADED, P = SEN_FLAG_PRESENT, D = SEN_FLAG_DEFECTIVE;
    struct Row {
        const char* name;
        u8 flags, known, enabled, load_error;
        bool changed;
        u8 state, defect;
        u8 known_after, enabled_after;
    };
    const u8 b = 0x02; // sensor 1
    // The rows cover several cases. A loaded, present but unknown sensor gets both bits 0x02,
    // returns true and warms up. Missing L gives DEFECT_SIGNAL, load_error 8 DEFECT_UNSUPPORTED
    // and 16 DEFECT_PARA, and no flags DEFECT_REMOVED. A known, gone and disabled sensor loses its
    // bits and returns true. The defective flag leaves it down and its bits untouched.
    const Row rows[] = {
        {"new sensor", L | P, 0, 0, 0, true, SENSOR_WARMUP, 0, b, b},
        {"enabled and answering", L | P, b, b, 0, false, SENSOR_WARMUP, 0, b, b},
        {"no signal", L, b, b, 0, false, SENSOR_DEFECTIVE, DEFECT_SIGNAL, b, b},
        {"gas not supported", P, b, b, 8, false, SENSOR_DEFECTIVE, DEFECT_UNSUPPORTED, b, b},
        {"parameters missing", P, b, b, 16, false, SENSOR_DEFECTIVE, DEFECT_PARA, b, b},
        {"removed", 0, b, b, 0, false, SENSOR_DEFECTIVE, DEFECT_REMOVED, b, b},
        {"known, gone and not enabled", 0, b, 0, 0, true, SENSOR_DOWN, 0, 0, 0},
        {"known, answering, not enabled", L | P, b, 0, 0, false, SENSOR_DOWN, 0, b, 0},
        {"marked defective", L | P | D, 0, 0, 0, false, SENSOR_DOWN, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sensor_t& se = sensors[1];
        se.state = SENSOR_DOWN;
        se.defect_code = 0;
        se.flags = r.flags;
        se.load_error = r.load_error;
        i2c_int[INT_SENSOR_BITS] = r.known;
        i2c_int[INT_SENSOR_ENABLE] = r.enabled;
        EXPECT_EQ(ActivateSensor(1), r.changed);
        EXPECT_EQ(se.state, r.state);
        EXPECT_EQ(se.defect_code, r.defect);
        EXPECT_EQ(i2c_int[INT_SENSOR_BITS], r.known_after);
        EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], r.enabled_after);
        // SEN_FLAG_ENABLED must follow the enable bit, except on the row marked defective.
        if (!(r.flags & D)) {
            EXPECT_EQ((se.flags & SEN_FLAG_ENABLED) != 0, r.enabled_after != 0);
        }
    }
}

} // namespace

namespace {

TEST_F(StartStop, ProgressBarFollowsTheFirstMinute) {
    struct Row {
        u8 seconds, filled;
    };
    // p + 1 filled columns for p percent of 60 s; never more than 101.
    const Row rows[] = {{0, 1}, {30, 51}, {59, 99}, {60, 101}, {255, 101}};
    // Worked: 30 s is 50%, so 51 columns are filled and 50 left as 0x82. 59 s gives 98% and 99
    // columns. 255 s stops at 101. Columns 0 to 14 and from 117 on stay blank, and column 116
    // closes the bar.
    for (const Row& r : rows) {
        startup_seconds = r.seconds;
        ShowProgressBar();
        std::vector<int> bar = WrittenBytes(0, DSP_COLUMNS, 7);
        EXPECT_EQ(std::vector<int>(bar.begin(), bar.begin() + 15), Repeat(0, 15));
        EXPECT_EQ(std::vector<int>(bar.begin() + 15, bar.begin() + 15 + r.filled),
                  Repeat(0xFE, r.filled))
            << (int)r.seconds;
        EXPECT_EQ(std::vector<int>(bar.begin() + 15 + r.filled, bar.begin() + 116),
                  Repeat(0x82, 101 - r.filled))
            << (int)r.seconds;
        EXPECT_EQ(bar[116], 0xFE);
        EXPECT_EQ(std::vector<int>(bar.begin() + 117, bar.end()), Repeat(0, 15));
    }
}

TEST_F(StartStop, SensorMapFollowsTheDefectWarning) {
    LoadDevice();
    sensors[2].state = SENSOR_DEFECTIVE;
    struct Row {
        const char* name;
        const char* keys;
        double min_s, max_s;
    };
    // A key skips the warning, not the map after it.
    const Row rows[] = {
        {"no key", "", 9.9, 10.1},
        {"middle key on the warning", "-:1000 M", 6.1, 6.4},
    };
    // With sensor 2 defective, string 23 must appear in rows 2 to 5 and then the map title (head
    // 18). No key takes 10 s; a middle key at 1 s ends at 6.1 to 6.4 s. The sensor must get
    // map_mark 3.
    Picture warning = Reference([] { PrintWithFont('z', DSP_CENTER, 2, 17, GetString(23)); });
    Picture title = Reference([] {
        SetFont(17);
        Head(18);
    });
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool warned = false;
        double map_at = -1;
        double t0 = Now();
        run.each_pass = [&] {
            // Samples only every 36 ticks.
            if (timer_ticks % 36 != 0)
                return;
            Picture p = TakePicture();
            warned |= Region(p, 0, DSP_COLUMNS, 2, 5) == Region(warning, 0, DSP_COLUMNS, 2, 5);
            if (map_at < 0 &&
                Region(p, 0, DSP_COLUMNS, 0, 1) == Region(title, 0, DSP_COLUMNS, 0, 1))
                map_at = Now() - t0;
        };
        run.type(r.keys);
        StartupSensorOverview();
        EXPECT_TRUE(warned);
        ASSERT_GE(map_at, 0) << "no sensor map";
        EXPECT_GE(Now() - t0, r.min_s);
        EXPECT_LE(Now() - t0, r.max_s);
        EXPECT_EQ(sensors[2].map_mark, 3);
        Settle();
    }
}

TEST_F(StartStop, OxygenSensorGetsThirtyDaysPastItsLifetime) {
    LoadDevice();
    struct Row {
        u16 ctr, max;
        int days;
    };
    // Worked: ctr equal to max leaves 30 days. Being past by 5 days 23 hours leaves 30 − 5 = 25,
    // since the part day is not counted. Being past by 1000 hours leaves 0. String 176 is the word
    // for one day and 177 the word for several.
    const Row rows[] = {{1000, 1000, 30}, {1000 + 5 * 24 + 23, 1000, 25}, {2000, 1000, 0}};
    GetMkStruct(3)->styp_gase = (u8)((2 << 3) | 1);
    for (const Row& r : rows) {
        GetLtStruct(3)->ctr = r.ctr;
        GetLtStruct(3)->max = r.max;
        run.type("M");
        ShowSensorLifetimeWarning(3);
        Picture p = TakePicture();
        std::string text = GetString(39) + std::to_string(r.days) +
                           GetString(r.days == 1 ? 176 : 177) +
                           (GetCurrentLanguageCode() == 0 ? "n" : "") + GetString(40);
        EXPECT_TRUE(Shows(p, 4, 17, text.c_str())) << text;
        Settle();
    }
}

TEST_F(StartStop, LifetimeDaysReadAsWords) {
    LoadDevice();
    struct Row {
        u8 language; // index: 0 German, 1 English, 2 Spanish
        u16 past_days;
        const char* days;
    };
    // German takes the dative plural "Tagen"; one day stays "Tag".
    const Row rows[] = {
        {0, 0, "30 Tagen"}, {0, 29, "1 Tag"}, {0, 30, "0 Tagen"},
        {1, 0, "30 days"},  {1, 29, "1 day"}, {2, 29, "1 dia"},
    };
    GetMkStruct(3)->styp_gase = (u8)((2 << 3) | 1);
    u8 saved = sprache;
    for (const Row& r : rows) {
        sprache = r.language;
        GetLtStruct(3)->max = 1000;
        // Worked: past by 29 × 24 hours leaves 1 day, and by 30 days leaves 0.
        GetLtStruct(3)->ctr = (u16)(1000 + r.past_days * 24);
        run.type("M");
        ShowSensorLifetimeWarning(3);
        std::string text = std::string(GetString(39)) + r.days + GetString(40);
        EXPECT_TRUE(Shows(TakePicture(), 4, 17, text.c_str())) << text;
        Settle();
    }
    // The language is put back so later tests keep the index set in SetUp.
    sprache = saved;
}

TEST_F(StartStop, DefectPagesByReason) {
    LoadDevice();
    struct Row {
        u8 reason;
        u8 page, font;
        u16 text;
    };
    // Each defect reason has its page, font and string; all of them turn the light red.
    const Row rows[] = {
        {DEFECT_PARA, 2, 33, 24},     {DEFECT_SIGNAL, 2, 33, 25},      {DEFECT_REMOVED, 1, 33, 26},
        {DEFECT_LIFETIME, 2, 33, 37}, {DEFECT_UNSUPPORTED, 2, 33, 32},
    };
    for (const Row& r : rows) {
        sensors[2].defect_code = r.reason;
        run.type("M");
        ShowDefective(2);
        Picture p = TakePicture();
        EXPECT_TRUE(Shows(p, r.page, r.font, GetString(r.text))) << (int)r.reason;
        EXPECT_EQ(bl_color, BL_RED);
        Settle();
    }
}

} // namespace

namespace {

// Each page must appear whole, with its head, its text, an optional reason and its soft keys. It
// stays 5 s, or 1.1 to 1.3 s when the middle key comes at 1 s. Leaving it must redraw the screen
// below with no sound left on.
TEST_F(StartStop, ServiceErrorPagesAreShownThenLeft) {
    struct Row {
        void (*page)();
        u16 text;   // in the large font
        u16 reason; // below it, 0 for none
        const char* keys;
        double min_s, max_s;
    };
    const Row rows[] = {
        {SHScreen_ServiceSaveError, 96, 97, "", 4.9, 5.1},
        {SHScreen_ServiceSaveError, 96, 97, "-:1000 M", 1.1, 1.3},
        {SHScreen_ServiceRestoreError, 102, 0, "", 4.9, 5.1},
    };
    for (const Row& r : rows) {
        Picture want = Reference([&r] {
            SetFont(17);
            Head(93); // "!DANGER!"
            PrintWithFont('z', DSP_CENTER, 2, 33, GetString(r.text));
            if (r.reason)
                PrintWithFont('z', DSP_CENTER, 5, 17, GetString(r.reason));
            SoftKeys(0, 36, 0);
        });
        bool seen = false;
        run.each_pass = [&] {
            if (!seen && timer_ticks % 36 == 0)
                seen = TakePicture() == want;
        };
        run.type(r.keys);
        redraw = 0;
        double t0 = Now();
        r.page();
        EXPECT_GE(Now() - t0, r.min_s) << r.text << r.keys;
        EXPECT_LE(Now() - t0, r.max_s) << r.text << r.keys;
        EXPECT_TRUE(seen) << r.text << r.keys;
        EXPECT_EQ(redraw, 2); // the screen below comes back
        EXPECT_EQ(horn_sound, 0);
        Settle();
    }
}

} // namespace
