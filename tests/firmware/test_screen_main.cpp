// The main menu on the screen stack: its drawing, stepping through its eight
// entries, opening each one and coming back, and the access code on entry.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "cnv.h"
#include "com.h"
#include "eep.h"
#include "mon.h"
#include "srv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kEntries[] = {"Location", "User",    "Data logger", "Alarm clock",
                                "Service",  "AutoCal", "Options",     "Pump"};
// The entry on the first line for each selection: with 8 entries the selection
// stays on the third line until the last six show.
const int kFirstVisible[] = {0, 1, 1, 1, 2, 3, 3, 3, 3};

class MainMenu : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The screens behind the entries read the device memory; the alarm
        // clock needs the clock chip.
        sim_core.init();
        sim_i2c_create_devices();
        device.run_flags &= (u8)~RUN_NO_RTC_SYNC;
        sprache = 1;
        std::memset(i2c_int, 0, sizeof i2c_int);
        security = 0;
        device.state = DEVICE_MEASURING;
        HandleScreen(); // on the monitor
        PushScreen(Screen_Main);
        HandleScreen();
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }

    // The menu as it must look with entry `sel` selected, `first` on top.
    static void ExpectMenu(int sel, int first) {
        SCOPED_TRACE(testing::Message() << "selected " << kEntries[sel - 1]);
        Picture shown = TakePicture();
        Picture frame = Reference([] {
            SetFont(19);
            Print('=', DSP_CENTER, 0, "Main menu");
            SoftKeys(1, 20, 35); // "_@@_", "SELECT", "DETECT"
        });
        EXPECT_EQ(shown[0], frame[0]);
        EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 7, 9), Region(frame, 0, DSP_COLUMNS, 7, 9));
        for (int k = 0; k < 6; k++) {
            int entry = first + k;
            unsigned page = (unsigned)(k + 1);
            Picture line = Reference([&] {
                SetFont(17);
                Print('l', 10, page, kEntries[entry - 1]);
            });
            std::vector<int> want = Region(line, 7, 130, page, page + 1);
            if (entry == sel)
                for (int& b : want)
                    b ^= 0xFF;
            EXPECT_EQ(Region(shown, 7, 130, page, page + 1), want) << "line " << page;
        }
    }
};

TEST_F(MainMenu, EnteringOpensTheMenuState) {
    EXPECT_EQ(current_screen, Screen_Main);
    EXPECT_EQ(device.state, DEVICE_MENU);
    ExpectMenu(1, 1);
}

TEST_F(MainMenu, LeftKeyStepsThroughTheEntriesAndWraps) {
    for (int sel = 2; sel <= 8; sel++) {
        Press(KEY_LEFT);
        HandleScreen();
        ExpectMenu(sel, kFirstVisible[sel]);
    }
    Press(KEY_LEFT);
    HandleScreen();
    ExpectMenu(1, 1);
}

TEST_F(MainMenu, MiddleKeyOpensTheEntryAndRightKeyComesBack) {
    struct Case {
        int sel;
        Screen_t screen;
        u8 options; // INT_OPTIONS
        int user;   // locident_user, -1: not looked at
    };
    const Case cases[] = {
        {1, Screen_LocIdent, 0, 0},
        {2, Screen_LocIdent, 0, 1},
        {3, Screen_LoggerInactive, 0, -1},
        {3, Screen_Logger, INT_OPT_LOGGER, -1},
        {4, Screen_AlarmClock, 0, -1},
        {5, Screen_Service, INT_OPT_RESTRICTED, -1}, // the code was asked on entry
        {6, Screen_AutoCal, 0, -1},
        {7, Screen_Options, 0, -1},
        {8, Screen_Rv4, 0, -1},
    };
    int sel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(kEntries[c.sel - 1]);
        i2c_int[INT_OPTIONS] = c.options;
        for (; sel != c.sel; sel = sel % 8 + 1)
            Press(KEY_LEFT);
        Press(KEY_MIDDLE);
        EXPECT_EQ(current_screen, c.screen);
        EXPECT_EQ(screen_no, 2);
        if (c.user >= 0) {
            EXPECT_EQ(locident_user, c.user);
        }
        HandleScreen();
        EXPECT_EQ(action, SCREEN_ACTION_ENTER);
        Press(KEY_RIGHT);
        HandleScreen();
        if (c.screen == Screen_Service) {
            // Leaving the service menu drops the whole stack.
            EXPECT_EQ(current_screen, Screen_Monitor);
            EXPECT_EQ(screen_no, 0);
            i2c_int[INT_OPTIONS] = 0; // back in without the code
            PushScreen(Screen_Main);
            HandleScreen();
            sel = 1;
            continue;
        }
        EXPECT_EQ(current_screen, Screen_Main);
        EXPECT_EQ(action, SCREEN_ACTION_REENTER);
        EXPECT_EQ(device.state, DEVICE_MENU); // still inside the menus
        ExpectMenu(c.sel, kFirstVisible[c.sel]);
    }
}

TEST_F(MainMenu, RightKeyReturnsToTheMonitor) {
    Press(KEY_RIGHT);
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_Monitor);
    EXPECT_EQ(screen_no, 0);
    EXPECT_EQ(device.state, DEVICE_MEASURING);
}

TEST_F(MainMenu, DataLoggerOffShowsItIsInactive) {
    for (int i = 1; i < 3; i++)
        Press(KEY_LEFT);
    Press(KEY_MIDDLE);
    HandleScreen();
    Picture shown = TakePicture();
    Picture want = Reference([] {
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(188));
        SoftKeys(0, 0, 37);
    });
    EXPECT_EQ(shown, want);
}

class RestrictedMainMenu : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sprache = 1;
        std::memset(i2c_int, 0, sizeof i2c_int);
        i2c_int[INT_OPTIONS] = INT_OPT_RESTRICTED;
        std::memcpy(access_codes.level12, "4826", 4);
        security = 0;
        device.state = DEVICE_MEASURING;
        HandleScreen();
    }
};

TEST_F(RestrictedMainMenu, AccessCodeDecides) {
    struct Case {
        const char* keys; // typed into the code field
        Screen_t after;
        int level;
    };
    const Case cases[] = {
        {"M M M M", Screen_Monitor, 0},
        // "4826": from the blank (index 15) down to the digits.
        {"R R R R R M R R R R R R R R R M R R R M R R R R R R R M", Screen_Main, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        security = 0;
        keys.type(std::string("-:100 ") + c.keys); // once the code screen is up
        PushScreen(Screen_Main);
        u32 t = timer_ticks;
        HandleScreen();                         // runs the code screen
        EXPECT_LT(timer_ticks - t, 10u * 1440); // left by the keys, not by the time-out
        HandleScreen();
        EXPECT_EQ(security, c.level);
        EXPECT_EQ(current_screen, c.after);
        EXPECT_EQ(device.state, c.after == Screen_Main ? DEVICE_MENU : DEVICE_MEASURING);
        PopAllScreens();
        HandleScreen();
    }
}

} // namespace
