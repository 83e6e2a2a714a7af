// Screen stack: push, pop, replace, the action codes a screen is called with,
// the idle time-out back to the monitor, and the system messages.
#include "ScreenHarness.h"
#include "alm.h"
#include "eep.h"
#include "mon.h"
#include "mon_alarm.h"
#include "msr.h"
#include "sensor.h"
#include "startstop.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Test screens that record how they were called.
struct Seen {
    std::vector<int> actions; // the first few
    int calls = 0;
    int key = -1;    // key seen on the last call
    int dots = -1;   // dots on the display when entered
    int redraw = -1; // what NeedRedraw gave on the last call
    const char* menu_head = "";
};
Seen seen[SCREEN_STACK_SIZE + 1];

template <int N> void S(u8 a) {
    Seen& s = seen[N];
    if (s.actions.size() < 6)
        s.actions.push_back(a);
    s.calls++;
    s.key = key;
    if (a == SCREEN_ACTION_ENTER)
        s.dots = DotsIn(0, DSP_COLUMNS, 0, 65);
    s.redraw = NeedRedraw();
    s.menu_head = stdmenu.head;
}

const Screen_t kScreens[SCREEN_STACK_SIZE + 1] = {S<0>, S<1>, S<2>, S<3>, S<4>, S<5>,
                                                  S<6>, S<7>, S<8>, S<9>, S<10>};
const Screen_t A = S<0>, B = S<1>, C = S<2>;

// A menu of three entries opened from the monitor.
void Menu(u8 a) {
    S<3>(a);
    HandleStdMenu(1, 3);
}

class Stack : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        for (Seen& s : seen)
            s = Seen{};
        device.state = DEVICE_MEASURING;
        HandleScreen(); // the first pass settles on the monitor
    }
};

TEST_F(Stack, FirstPassRunsTheMonitorWithoutEntry) {
    EXPECT_EQ(action, SCREEN_ACTION_FIRST);
    EXPECT_EQ(current_screen, Screen_Monitor);
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(next_action, SCREEN_ACTION_CYCLE);
}

TEST_F(Stack, PushPopReplaceAndPopAll) {
    struct Step {
        const char* op;
        Screen_t arg;
        Screen_t current;
        int depth;
        int next; // next_action afterwards (2 = left alone)
    };
    const Screen_t M = Screen_Monitor;
    const Step steps[] = {
        {"pop", nullptr, M, 0, 2},                             // an empty stack stays as it is
        {"push", A, A, 1, 1},         {"push", A, A, 1, 2},    // already current: nothing
        {"push", B, B, 2, 1},         {"replace", C, C, 2, 1}, // B goes, C comes on top of A
        {"replace", A, A, 1, 3},                               // the screen beneath: a plain return
        {"push", B, B, 2, 1},         {"push", C, C, 3, 1},
        {"popall", nullptr, M, 0, 3}, {"popall", nullptr, M, 0, 2}, // nothing left to drop
        {"replace", A, A, 1, 1},                                    // at the base nothing is popped
        {"replace", M, M, 0, 3},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n << " " << s.op);
        next_action = SCREEN_ACTION_CYCLE;
        std::string op = s.op;
        if (op == "push")
            PushScreen(s.arg);
        else if (op == "pop")
            PopScreen();
        else if (op == "replace")
            ReplaceScreen(s.arg);
        else
            PopAllScreens();
        EXPECT_EQ(current_screen, s.current);
        EXPECT_EQ(screen_no, s.depth);
        EXPECT_EQ(next_action, s.next);
    }
}

int leaves;
void CountLeave() {
    leaves++;
}

TEST_F(Stack, LeaveActionRunsOnceWhenItsScreenGoes) {
    struct Case {
        const char* what;
        void (*leave)();
    };
    const Case cases[] = {
        {"popped", PopScreen},
        {"dropped", PopAllScreens},
        {"replaced", [] { ReplaceScreen(C); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leaves = 0;
        PushScreen(A);
        SetLeaveAction(CountLeave);
        PushScreen(B); // a screen of its own
        PopScreen();
        EXPECT_EQ(leaves, 0);
        c.leave();
        EXPECT_EQ(leaves, 1);
        PopAllScreens();
        PushScreen(A);
        PopScreen();
        EXPECT_EQ(leaves, 1) << "forgotten once run";
    }
}

TEST_F(Stack, EleventhScreenIsRefused) {
    for (int i = 0; i < SCREEN_STACK_SIZE; i++)
        PushScreen(kScreens[i]);
    ASSERT_EQ(screen_no, SCREEN_STACK_SIZE);
    EXPECT_EQ(screen_list[0], Screen_Monitor);
    PushScreen(kScreens[SCREEN_STACK_SIZE]);
    EXPECT_EQ(screen_no, SCREEN_STACK_SIZE);
    EXPECT_EQ(current_screen, kScreens[SCREEN_STACK_SIZE - 1]);
    EXPECT_TRUE(keys.contains("Screen stack full"));
    // The stack still unwinds in order.
    PopScreen();
    EXPECT_EQ(current_screen, kScreens[SCREEN_STACK_SIZE - 2]);
}

TEST_F(Stack, ScreensAreToldWhyTheyRun) {
    PushScreen(A);
    HandleScreen();
    HandleScreen();
    PushScreen(B);
    HandleScreen();
    HandleScreen();
    PopScreen();
    HandleScreen();
    HandleScreen();
    EXPECT_EQ(seen[0].actions, (std::vector<int>{1, 2, 3, 2}));
    EXPECT_EQ(seen[1].actions, (std::vector<int>{1, 2}));
}

TEST_F(Stack, EnteringClearsTheDisplayAndSwallowsTheKey) {
    SetFont(17);
    Print('l', 0, 3, "old picture");
    stdmenu.head = "stale";
    PushScreen(A);
    KeyInject(KEY_MIDDLE, 0); // the key that opened the screen
    HandleScreen();
    EXPECT_EQ(seen[0].key, 0);
    EXPECT_EQ(seen[0].dots, 0);
    EXPECT_EQ(seen[0].menu_head, nullptr);
    EXPECT_EQ(seen[0].redraw, 1);
    EXPECT_EQ(stdmenu.font, 17);
    // On the next pass a key reaches it.
    Press(KEY_LEFT);
    EXPECT_EQ(seen[0].key, KEY_LEFT_UP);
}

TEST_F(Stack, RightKeyInAMenuReturnsToTheMonitorAndMeasuring) {
    device.state = DEVICE_MENU;
    PushScreen(Menu);
    HandleScreen();
    Press(KEY_RIGHT);
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(device.state, DEVICE_MENU); // the pop takes effect on the next pass
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_Monitor);
    EXPECT_EQ(action, SCREEN_ACTION_REENTER);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
    EXPECT_TRUE(keys.contains("New device state: 6\n"));
}

TEST_F(Stack, IdleTimeoutReloads) {
    struct Case {
        u8 level;
        int reload;
    };
    const Case cases[] = {{0, 75}, {22, 75}, {31, 75}, {32, 255}, {52, 255}};
    for (const Case& c : cases) {
        security = c.level;
        timeout_blip = 1;
        Timeout_Refresh();
        EXPECT_EQ(timeout_ctr, c.reload) << (int)c.level;
        EXPECT_EQ(timeout_blip, 0);
    }
    security = 0;
}

TEST_F(Stack, NoKeyFor75And15SecondsDropsTwoLevels) {
    PushScreen(A);
    HandleScreen();
    PushScreen(B);
    RunFor(74);
    EXPECT_EQ(current_screen, B);
    EXPECT_EQ(timeout_blip, 0);
    RunFor(2); // 76 s: the final period runs
    EXPECT_EQ(current_screen, B);
    EXPECT_EQ(timeout_blip, 1);
    RunFor(13); // 89 s
    EXPECT_EQ(current_screen, B);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
    device.state = DEVICE_MENU;
    RunFor(2); // 91 s
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(current_screen, Screen_Monitor);
    EXPECT_EQ(device.state, DEVICE_MEASURING); // re-entered with 3
    // A was never re-entered on the way down.
    EXPECT_EQ(seen[0].actions, (std::vector<int>{1}));
}

TEST_F(Stack, KeyInTheFinalPeriodReloadsTheFullTime) {
    PushScreen(A);
    RunFor(80);
    ASSERT_EQ(timeout_blip, 1);
    Press(KEY_LEFT);
    EXPECT_EQ(timeout_ctr, 75);
    EXPECT_EQ(timeout_blip, 0);
    RunFor(74);
    EXPECT_EQ(current_screen, A);
    EXPECT_EQ(timeout_blip, 0);
    RunFor(17);
    EXPECT_EQ(current_screen, Screen_Monitor);
}

TEST_F(Stack, ModalScreenTimeout) {
    // Counter, final-period flag, key -> result, counter and flag afterwards.
    struct Case {
        u8 ctr, blip, key;
        int result, ctr_after, blip_after;
    };
    const Case cases[] = {
        {40, 0, 0, 40, 40, 0}, {0, 0, 0, 15, 15, 1}, // the final 15 s begin
        {0, 1, 0, 0, 0, 1},                          // over
        {0, 1, 18, 75, 75, 0},                       // a key brings the full time back
        {9, 1, 0, 9, 9, 1},
    };
    for (const Case& c : cases) {
        timeout_ctr = c.ctr;
        timeout_blip = c.blip;
        key = c.key;
        EXPECT_EQ(Timeout(), c.result) << (int)c.ctr << "/" << (int)c.blip << "/" << (int)c.key;
        EXPECT_EQ(timeout_ctr, c.ctr_after);
        EXPECT_EQ(timeout_blip, c.blip_after);
    }
    key = 0;
    Timeout_Short();
    EXPECT_EQ(Timeout(), 5);
    timeout_ctr = 0;
    EXPECT_EQ(Timeout(), 0);
}

TEST_F(Stack, RedrawRequests) {
    SetFont(17);
    Print('l', 0, 2, "x");
    Redraw();
    EXPECT_EQ(NeedRedraw(), 1);
    EXPECT_GT(DotsIn(0, DSP_COLUMNS, 0, 65), 0); // a plain redraw keeps the picture
    EXPECT_EQ(NeedRedraw(), 0);
    FullRedraw();
    Redraw(); // a full request is not weakened by a plain one
    EXPECT_EQ(NeedRedraw(), 1);
    EXPECT_EQ(DotsIn(0, DSP_COLUMNS, 0, 65), 0);
    EXPECT_EQ(NeedRedraw(), 0);
}

TEST_F(Stack, ScreenTimerIsStoppedOnEntry) {
    SetScreenTimer(5);
    EXPECT_FALSE(IsScreenTimerExpired());
    PushScreen(A);
    HandleScreen();
    EXPECT_TRUE(IsScreenTimerExpired());
}

TEST_F(Stack, RightKeyHeldOverFourSecondsAsksForSwitchOff) {
    // StopDevice leaves a full redraw behind, which the pass carries out. The
    // pins show the key already let go, so the countdown is cancelled at once
    // instead of switching off.
    struct Case {
        s16 held_ms;
        int redraw_seen;
        int key_seen;
    };
    const Case cases[] = {{4000, 0, KEY_RIGHT}, {4040, 1, 0}};
    PushScreen(A);
    HandleScreen();
    KeyFeeder::SetPins("-");
    for (const Case& c : cases) {
        kbd = kbd_t{}; // no lock-out left from entering
        kbd.pressed = KEY_RIGHT;
        kbd.time = c.held_ms;
        HandleScreen();
        // The release that cancelled the countdown is not handed on.
        EXPECT_EQ(seen[0].key, c.key_seen) << c.held_ms;
        EXPECT_EQ(seen[0].redraw, c.redraw_seen) << c.held_ms;
    }
}

TEST_F(Stack, CancelledSwitchOffOnlyReturnsToTheScreen) {
    // Held for 4.5 s: the countdown starts and the release cancels it. The
    // screen below does not take the release as its own key.
    struct Case {
        const char* what;
        bool menu;
    };
    const Case cases[] = {{"monitor", false}, {"menu", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mon.mode = MON_MODE_NORMAL;
        if (c.menu) {
            PushScreen(Menu);
            HandleScreen();
        }
        keys.type("-:100 R:4500");
        RunFor(6);
        ASSERT_EQ(keys.stop(), 0);
        EXPECT_TRUE(keys.contains("StopDevice\n"));
        EXPECT_FALSE(keys.contains("Shutdown"));
        EXPECT_EQ(mon.mode, MON_MODE_NORMAL);
        EXPECT_EQ(screen_no, c.menu ? 1 : 0);
        EXPECT_EQ(current_screen, c.menu ? Menu : Screen_Monitor);
        PopAllScreens();
        HandleScreen();
        keys.text.clear();
    }
}

// System messages run modal screens from the screen pass.
class Messages : public Stack {
protected:
    // Presses RESET (middle key) once a message has been up for a moment, and
    // keeps the picture it showed.
    Picture shown;
    u32 reset_at = 0;
    void PressResetLater() {
        reset_at = 0;
        keys.each_pass = [this] {
            if (message.holdoff != 0)
                return;
            if (reset_at == 0)
                reset_at = timer_ticks + 200;
            if (timer_ticks == reset_at) {
                shown = TakePicture();
                KeyInject(KEY_MIDDLE, 0);
            }
        };
    }
};

TEST_F(Messages, LastMinutesComeFirstAndResetSuppressesThem) {
    bat.empty_minutes = 12;
    message.requested = MSG_POWER_SAVE | MSG_LAST_15_MINUTES;
    // A recording screen instead of the monitor, which would consume the redraw.
    PushScreen(A);
    next_action = SCREEN_ACTION_CYCLE;
    PressResetLater();
    HandleScreen();
    EXPECT_EQ(message.suppressed, MSG_LAST_15_MINUTES);
    EXPECT_EQ(message.holdoff, 60);
    Picture title = Reference([] {
        SetFont(17);
        Head(248);
    });
    EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 0, 1), Region(title, 0, DSP_COLUMNS, 0, 1));
    EXPECT_EQ(seen[0].redraw, 1); // a full redraw was asked for and done before the screen ran

    // The power-save message waits for the hold-off, counted by the time base.
    RunFor(58);
    EXPECT_EQ(message.suppressed, MSG_LAST_15_MINUTES);
    EXPECT_GT(message.holdoff, 0);
    PressResetLater();
    RunFor(3);
    EXPECT_EQ(message.suppressed, MSG_LAST_15_MINUTES | MSG_POWER_SAVE);
    Picture text = Reference([] { PrintWithFont('z', DSP_CENTER, 2, 33, GetString(250)); });
    EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 2, 6), Region(text, 0, DSP_COLUMNS, 2, 6));
}

TEST_F(Messages, WithoutResetTheMessageReturnsAfterTheHoldOff) {
    message.requested = MSG_POWER_SAVE;
    u32 t = timer_ticks;
    HandleScreen(); // up for the idle time-out: 75 s, then the final 15 s
    EXPECT_NEAR((timer_ticks - t) / 1440.0, 90, 1.5);
    EXPECT_EQ(message.suppressed, 0);
    EXPECT_EQ(message.holdoff, 60);
    t = timer_ticks;
    RunFor(61); // 60 s of hold-off, then the same again
    EXPECT_NEAR((timer_ticks - t) / 1440.0, 150, 2);
}

// A gas alarm rising while the page is up ends it at once, unacknowledged,
// and keeps it away while the alarm lasts.
TEST_F(Messages, ARisingGasAlarmEndsThePageAndHoldsItBack) {
    // H2S on the monitor, its reading set by hand (no sensor chain here).
    sensors[1].state = SENSOR_RUN;
    sensors[1].mon_flags = SEN_MON_SHOWN;
    sensors[1].sgas.mbb = 0;
    i2c_gas[1].a0 = 5;
    i2c_gas[1].a1 = 10;
    gas.readout[1] = 0;
    message.requested = MSG_POWER_SAVE;
    const u32 gas_at = timer_ticks + 2 * 1440;
    u8 shown = 0;
    keys.each_pass = [&] {
        if ((s32)(timer_ticks - gas_at) >= 0 && gas.readout[1] == 0)
            gas.readout[1] = 12;
        shown |= MessageShown();
    };
    HandleScreen();
    EXPECT_EQ(shown, MSG_POWER_SAVE);
    EXPECT_LT(timer_ticks - gas_at, 10u) << "ended at once";
    EXPECT_EQ(MessageShown(), 0);
    EXPECT_EQ(message.suppressed, 0);
    EXPECT_EQ(gas.status[1] & ST_ALARMS, ST_AL1 | ST_AL2);

    shown = 0;
    RunFor(65);
    EXPECT_EQ(message.holdoff, 0);
    EXPECT_EQ(shown, 0) << "not while the alarm lasts";

    // Acknowledged in clean air, the page is up at the next pass.
    gas.readout[1] = 0;
    mon.ack_request = 1;
    MonitorAlarmTask();
    ASSERT_FALSE(MonitorGasAlarm());
    keys.each_pass = [&] { shown |= MessageShown(); };
    HandleScreen();
    EXPECT_EQ(shown, MSG_POWER_SAVE);
}

TEST_F(Messages, NothingIsShownWhileHeldOff) {
    struct Case {
        const char* what;
        u8 holdoff;
        u8 debug0;
        const char* pins;
    };
    const Case cases[] = {
        {"hold-off running", 5, 0, "-"},
        {"debug option", 0, 0x01, "-"},
        {"key held", 0, 0, "L"},
    };
    for (const Case& c : cases) {
        message = message_t{MSG_LAST_15_MINUTES, 0, c.holdoff};
        debug[0] = c.debug0;
        KeyFeeder::SetPins(c.pins);
        if (c.pins[0] != '-') {
            kbd.pressed = KEY_LEFT;
            kbd.time = 200;
        }
        u32 t = timer_ticks;
        HandleScreen();
        EXPECT_LT(timer_ticks - t, 5u) << c.what; // no modal screen ran
        EXPECT_EQ(message.holdoff, c.holdoff) << c.what;
        KeyFeeder::SetPins("-");
        kbd = kbd_t{};
    }
}

} // namespace
