// The alarm clock of the main menu driven by its keys: stepping the hours and
// minutes across midnight, the stored result, leaving without a change, and
// "1x" after the monitor's notice was acknowledged.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "cnv.h"
#include "eep.h"
#include "mon.h"
#include "srv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class AlarmClock : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init();
        sim_i2c_create_devices();
        std::memset(i2c_int, 0, sizeof i2c_int);
        err_int = 0;
        device.errors = 0;
        device.run_flags = RUN_NO_RTC_SYNC;
        sprache = 1;
        device.lel_standard = 0;
        security = 0;
        device.state = DEVICE_MEASURING;
        HandleScreen(); // the monitor
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }

    // The alarm clock with a working clock chip, set to `minute` and `mode`.
    void Open(u16 minute, u8 daily, bool once) {
        IntSet16(INT_ALARM_MINUTE, minute);
        i2c_int[INT_ALARM_DAILY] = daily;
        device.run_flags = (u8)(once ? RUN_ALARM_CLOCK_ONCE : 0);
        PushScreen(Screen_AlarmClock);
        HandleScreen();
    }
    // Keys of the word list (L, M, R), one screen pass each.
    void Keys(const std::string& words) {
        for (char c : words) {
            if (c == ' ')
                continue;
            Press(c == 'L' ? KEY_LEFT : c == 'M' ? KEY_MIDDLE : KEY_RIGHT);
            HandleScreen();
        }
    }
    static std::string Stored(unsigned ofs, unsigned n) {
        return std::string(reinterpret_cast<const char*>(eep_int->data() + ofs), n);
    }
};

TEST_F(AlarmClock, EditingWrapsAroundMidnightAndStoresOnLeaving) {
    struct Case {
        const char* what;
        u16 start;
        const char* keys;
        u16 minute;
        const char* logged;
    };
    const Case cases[] = {
        // L: cursor 3 -> 1 (hours); M edits; L lowers by an hour; M ends; R leaves.
        {"hours down from 00:30", 30, "L M L M R", 1410, "*** alarm_clock_seconds = 23:30:00\n"},
        // L L: cursor -> 2 (minutes); M edits; R raises by five minutes.
        {"minutes up from 23:55", 1435, "L L M R M R", 0, "*** alarm_clock_seconds = 00:00:00\n"},
        {"hours up from 23:10", 1390, "L M R M R", 10, "*** alarm_clock_seconds = 00:10:00\n"},
        {"minutes down from 00:00", 0, "L L M L M R", 1435, "*** alarm_clock_seconds = 23:55:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        keys.text.clear();
        Open(c.start, 1, false);
        Keys(c.keys);
        EXPECT_NE(current_screen, Screen_AlarmClock);
        EXPECT_EQ(IntGet16(INT_ALARM_MINUTE), c.minute);
        EXPECT_TRUE(keys.contains(c.logged)) << keys.text;
        // Written to the memory, daily flag kept.
        u8 stored[3];
        std::memcpy(stored, eep_int->data() + INT_ALARM_MINUTE, 3);
        EXPECT_EQ(stored[0] | stored[1] << 8, c.minute);
        EXPECT_EQ(stored[2], 1);
    }
}

TEST_F(AlarmClock, LeavingWithoutAChangeWritesNothing) {
    Open(600, 0, false);
    i2c_int[INT_CONTRAST] = 17; // would reach the memory with any write
    std::string before = Stored(0, INT_SIZE);
    Keys("L L L R"); // the cursor moves, nothing changes
    EXPECT_NE(current_screen, Screen_AlarmClock);
    EXPECT_EQ(Stored(0, INT_SIZE), before);
    EXPECT_FALSE(keys.contains("alarm_clock_seconds"));
}

TEST_F(AlarmClock, ModeCyclesAndSetsTheFlags) {
    struct Case {
        int presses; // middle presses from "OFF"
        u8 daily;
        u8 once;
    };
    const Case cases[] = {{1, 0, RUN_ALARM_CLOCK_ONCE}, {2, 1, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        Open(480, 0, false);
        device.run_flags |= RUN_ALARM_CLOCK_SHOWN;
        for (int i = 0; i < c.presses; i++)
            Keys("M");
        Keys("R");
        EXPECT_EQ(i2c_int[INT_ALARM_DAILY], c.daily);
        EXPECT_EQ(device.run_flags & RUN_ALARM_CLOCK_ONCE, c.once);
        EXPECT_EQ(device.run_flags & RUN_ALARM_CLOCK_SHOWN, 0);
        EXPECT_EQ(eep_int->data()[INT_ALARM_DAILY], c.daily);
    }
}

TEST_F(AlarmClock, OnceShowsOffAfterTheNoticeWasAcknowledged) {
    auto mode_line = [] {
        Picture p = TakePicture();
        return Region(p, 40, 80, 4, 5);
    };
    // The mode line starts under "wake-up", at column 40.
    auto text_at_40 = [](const char* t) {
        Picture p = Reference([t] { PrintWithFont('l', 40, 4, 17, t); });
        return Region(p, 40, 80, 4, 5);
    };
    Open(480, 0, false);
    Keys("M R"); // "1x"
    ASSERT_TRUE(device.run_flags & RUN_ALARM_CLOCK_ONCE);

    Open(480, 0, true);
    EXPECT_EQ(alarm_clock.mode, 1);
    std::vector<int> shown = mode_line();
    EXPECT_EQ(shown, text_at_40("1x"));
    Keys("R");

    // What the monitor does when the notice is acknowledged.
    device.run_flags &= (u8)~RUN_ALARM_CLOCK_ONCE;
    device.run_flags |= RUN_ALARM_CLOCK_SHOWN;
    PushScreen(Screen_AlarmClock);
    HandleScreen();
    EXPECT_EQ(alarm_clock.mode, 0);
    shown = mode_line();
    EXPECT_EQ(shown, text_at_40("OFF"));
}

TEST_F(AlarmClock, WithoutAClockChipTheDamagedPageOpens) {
    device.run_flags = RUN_NO_RTC_SYNC;
    PushScreen(Screen_AlarmClock);
    HandleScreen();
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_ClockDamaged);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(21));
        SoftKeys(0, 0, 37);
    });
    EXPECT_EQ(shown, want);
}

// The fields on pages 3 and 4 and the soft keys for each cursor, in both
// blink phases: the field under the cursor is blank in the off phase.
TEST_F(AlarmClock, FieldsBlinkUnderTheCursorWithItsSoftKeys) {
    struct Case {
        const char* keys; // from the entry cursor ("wake-up")
        u8 region;
        u8 left, middle, right;
        const char* wake_off;  // "wake-up" in the off phase
        const char* label_off; // "hh:mm" in the off phase
        const char* time_on;
        const char* time_off;
    };
    const Case cases[] = {
        {"", 0, 5, 21, 37, "", "hh:mm", "07:30", "07:30"},
        {"L", 0, 5, 20, 37, "wake-up", "  :mm", "07:30", "07:30"},
        {"L L", 0, 5, 20, 37, "wake-up", "hh:  ", "07:30", "07:30"},
        {"L M", 0, 1, 37, 2, "wake-up", "hh:mm", "07:30", "  :30"},
        {"L L M", 0, 1, 37, 2, "wake-up", "hh:mm", "07:30", "07:  "},
        // The 12-hour region keeps its AM or PM.
        {"L M", 1, 1, 37, 2, "wake-up", "hh:mm", "07:30 AM", "  :30 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.region ? " 12h" : " 24h"));
        device.lel_standard = c.region;
        Open(450, 0, false);
        Keys(c.keys);
        for (u8 phase : {1, 0}) {
            SCOPED_TRACE(phase ? "on" : "off");
            while (blk2Hz != phase)
                HandleScreen();
            HandleScreen();
            Picture shown = TakePicture();
            Picture want = Reference([&] {
                // "wake-up" is moved left, clear of the label.
                PrintWithFont('l', 40, 3, 17, phase ? "wake-up" : c.wake_off);
                PrintWithFont('l', 40, 4, 17, "OFF");
                PrintWithFont('l', 82, 3, 18, phase ? "hh:mm" : c.label_off);
                PrintWithFont('l', 82, 4, 18, phase ? c.time_on : c.time_off);
                SoftKeys(c.left, c.middle, c.right);
            });
            EXPECT_EQ(Region(shown, 0, 128, 3, 5), Region(want, 0, 128, 3, 5));
            EXPECT_EQ(Region(shown, 0, 128, 7, 9), Region(want, 0, 128, 7, 9));
        }
        Keys(std::string(c.keys).find('M') != std::string::npos ? "M R" : "R");
        EXPECT_NE(current_screen, Screen_AlarmClock);
    }
    device.lel_standard = 0;
}

TEST_F(AlarmClock, WakeUpWordStaysClearOfTheTimeLabel) {
    // In every language the word is drawn whole, and blank columns part it
    // from the label "hh:mm" at column 82.
    for (u8 language : {0, 1, 2}) {
        SCOPED_TRACE((int)language);
        sprache = language;
        Open(450, 1, false);
        Keys("L"); // the cursor on "hh": the word stays lit
        while (blk2Hz != 1)
            HandleScreen();
        HandleScreen();
        Picture shown = TakePicture();
        Picture word = Reference([] { PrintWithFont('l', 0, 3, 17, GetString(129)); });
        Picture daily = Reference([] { PrintWithFont('l', 0, 4, 17, GetString(130)); });
        auto ink = [](const std::vector<int>& bytes) {
            int n = 0;
            for (int b : bytes)
                for (; b; b >>= 1)
                    n += b & 1;
            return n;
        };
        EXPECT_EQ(Region(shown, 79, 82, 3, 5), std::vector<int>(6, 0));
        EXPECT_EQ(ink(Region(shown, 0, 79, 3, 4)), ink(Region(word, 0, DSP_COLUMNS, 3, 4)));
        EXPECT_EQ(ink(Region(shown, 0, 79, 4, 5)), ink(Region(daily, 0, DSP_COLUMNS, 4, 5)));
        Keys("R");
    }
    sprache = 1;
}

} // namespace
