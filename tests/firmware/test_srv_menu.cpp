// The menu tree driven by keys: the service menu's access code and exit
// question, the system menu's entries by access level, the system options
// (the language changes when the menu is left), the option menu's anti-lazy
// modes and the system information; the leaf screens of the system menu (time
// and date, inspection, EEPROM, reference voltage, serial number) and the
// logger settings.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "cnv.h"
#include "com.h"
#include "clk.h"
#include "eep.h"
#include "log.h"
#include "mon.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The internal record is written to the simulated memory in SetUp. That gives "NO restores" cases
// and the eep_int comparisons a known stored copy, and the level-12 code is "4826".
class Menus : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init();
        sim_i2c_create_devices();
        std::memset(i2c_int, 0, sizeof i2c_int);
        std::memset(srv_changes, 0, sizeof srv_changes);
        err_int = 0;
        device.errors = 0;
        sprache = 1;
        device.lel_standard = 0;
        // Exactly four bytes are copied, with no terminator.
        std::memcpy(access_codes.level12, "4826", 4);
        security = 0;
        device.state = DEVICE_MEASURING;
        ASSERT_EQ(Para_Intern_Write(), 0); // the memory holds this record
        HandleScreen();                    // the monitor
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }

    // Keys, one screen pass each (modal screens take theirs from the feeder).
    void Keys(const std::string& words) {
        for (char c : words) {
            if (c == ' ')
                continue;
            // Any character other than 'L' or 'M' presses the right key, so "R" works as written.
            Press(c == 'L' ? KEY_LEFT : c == 'M' ? KEY_MIDDLE : KEY_RIGHT);
            HandleScreen();
        }
    }
    // A key that opens a question, answered by the feeder's presses; the log
    // text starts empty so what the answer wrote can be looked for.
    void Answer(const std::string& answer, u8 key) {
        // Clearing the log first means contains() can only find text written by this answer.
        keys.text.clear();
        keys.type(answer);
        Press(key);
        keys.stop();
        HandleScreen();
    }
    // Presses that type a 4-character code into the blank code field.
    static std::string Typing(const char* code) {
        // The code field starts each character at alphabet index 15. Each "R" steps one index down
        // and each "L" one up, and "M" accepts. For example, a character at index 12 gives "R R R
        // M", and a space is forced to 15, so it gives "M" alone.
        std::string words = "-:100 "; // once the code screen is up
        for (const char* c = code; *c; c++) {
            int i = (int)(std::strchr(edit_alphabet, *c) - edit_alphabet);
            if (*c == ' ')
                i = 15;
            for (int n = i; n < 15; n++)
                words += "R ";
            for (int n = 15; n < i; n++)
                words += "L ";
            words += "M ";
        }
        return words;
    }
    // The service menu with the level-12 code.
    void OpenService() {
        // The presses are queued before the push because the code screen runs modally inside the
        // first pass. The second pass then draws the service menu.
        keys.type(Typing("4826"));
        PushScreen(Screen_Service);
        HandleScreen(); // the code screen runs inside this pass
        keys.stop();
        HandleScreen();
        ASSERT_EQ(current_screen, Screen_Service);
        ASSERT_EQ(security, 12);
    }
    // The system menu at `level`, and the entry on `line` (1 = "Bump test").
    void OpenSystemEntry(u8 level, int line) {
        // Entry n is reached with n-1 left presses, since each "L" moves one line down, and then
        // opened with "M".
        security = level;
        PushScreen(Screen_System);
        HandleScreen();
        for (int i = 1; i < line; i++)
            Keys("L");
        Keys("M");
    }
    // Copies the visible entry texts of stdmenu, StdMenuEntryCount() of them, for whole-list
    // comparisons.
    std::vector<std::string> Entries() const {
        std::vector<std::string> v;
        for (u8 i = 0; i < StdMenuEntryCount(); i++)
            v.push_back(stdmenu.entries[i]);
        return v;
    }
};

TEST_F(Menus, ServiceMenuAsksTheCode) {
    keys.type(Typing("1111"));
    PushScreen(Screen_Service);
    HandleScreen();
    keys.stop();
    HandleScreen();
    EXPECT_NE(current_screen, Screen_Service) << "a wrong code returns at once";

    // A stale change flag is planted before the correct code to show that entering the menu clears
    // srv_changes.
    srv_changes[2] = SRV_CHG_GASTAB; // left over: cleared on entry
    OpenService();
    EXPECT_FALSE(ServiceChanged());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"System", "Sensors"}));
}

// "L L M" opens the third entry, "Data logger". Which screen it gives depends only on
// INT_OPT_LOGGER.
TEST_F(Menus, MainMenuEntriesAndTheLoggerOption) {
    struct Case {
        u8 options;
        Screen_t opened;
    };
    const Case cases[] = {{0, Screen_LoggerInactive}, {INT_OPT_LOGGER, Screen_Logger}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.options);
        i2c_int[INT_OPTIONS] = c.options;
        PushScreen(Screen_Main);
        HandleScreen();
        EXPECT_EQ(device.state, DEVICE_MENU);
        EXPECT_STREQ(stdmenu.head, "Main menu");
        EXPECT_EQ(Entries(),
                  (std::vector<std::string>{"Location", "User", "Data logger", "Alarm clock",
                                            "Service", "AutoCal", "Options", "Pump"}));
        Keys("L L M");
        EXPECT_EQ(current_screen, c.opened);
        // The stack is dropped and one pass returns to the monitor, so each case starts from the
        // same place.
        PopAllScreens();
        HandleScreen();
    }
}

// With INT_OPT_RESTRICTED the code is asked on entering the main menu, and "Service" then opens
// without a second code.
TEST_F(Menus, RestrictedAccessAsksInTheMainMenuInstead) {
    i2c_int[INT_OPTIONS] = INT_OPT_RESTRICTED;
    keys.type(Typing("4826"));
    PushScreen(Screen_Main);
    HandleScreen();
    keys.stop();
    HandleScreen();
    ASSERT_EQ(current_screen, Screen_Main);
    Keys("L L L L M"); // "Service": no second code
    EXPECT_EQ(current_screen, Screen_Service);
}

// Contrast 8 is stored and then changed to 3 in RAM and marked. So the stored byte shows which way
// leaving went: 3 after a save, 8 after a restore or when nothing changed.
TEST_F(Menus, LeavingTheServiceMenu) {
    struct Case {
        const char* what;
        bool change;
        bool auto_save;
        const char* answer; // key for the exit question, "" when none is asked
        const char* logged;
        u8 stored_contrast;
    };
    const Case cases[] = {
        {"nothing changed: no question", false, false, "", nullptr, 8},
        {"YES saves", true, false, "R", "Saving internal data\n", 3},
        {"NO restores", true, false, "M", "Restoring internal data\n", 8},
        {"auto save: no question", true, true, "", "Saving internal data\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        i2c_int[INT_CONTRAST] = 8;
        i2c_int[INT_DEVICE_OPTIONS] = c.auto_save ? DEVOPT_AUTO_SAVE : 0;
        ASSERT_EQ(Para_Intern_Write(), 0);
        OpenService();
        if (c.change) {
            i2c_int[INT_CONTRAST] = 3;
            SrvMarkIntern();
        }
        // The right key leaves the service menu. With an empty answer no question comes up, and
        // the feeder presses nothing.
        Answer(c.answer, KEY_RIGHT);
        EXPECT_EQ(screen_no, 0) << "the whole stack drops";
        if (c.logged) {
            EXPECT_TRUE(keys.contains(c.logged)) << keys.text;
        }
        EXPECT_EQ(eep_int->data()[INT_CONTRAST], c.stored_contrast);
        EXPECT_FALSE(ServiceChanged());
    }
}

// The left answer to the exit question keeps the menu open and the change pending.
TEST_F(Menus, AbortStaysInTheServiceMenu) {
    OpenService();
    SrvMarkIntern();
    Answer("L", KEY_RIGHT);
    EXPECT_EQ(current_screen, Screen_Service);
    EXPECT_TRUE(ServiceChanged());
}

// Levels 12 and 41 give the nine base entries, and 42 and 52 add three more. The trailing space in
// "Serial number " is part of the entry text.
TEST_F(Menus, SystemMenuEntriesByAccessLevel) {
    const std::vector<std::string> base = {"Bump test",   "Calibration",    "Inspection (6m/12m)",
                                           "Time",        "System options", "Sensor select",
                                           "AutoCal-Air", "AutoCal-Gas",    "Information"};
    std::vector<std::string> service = base;
    service.insert(service.end(), {"EEPROM", "Reference voltage", "Serial number "});
    struct Case {
        u8 level;
        const std::vector<std::string>* entries;
    };
    const Case cases[] = {{12, &base}, {41, &base}, {42, &service}, {52, &service}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.level);
        security = c.level;
        PushScreen(Screen_System);
        HandleScreen();
        EXPECT_EQ(Entries(), *c.entries);
        Keys("R");
    }
}

// With err_int set, only entries 1, 2, 4 and 10 leave the system menu. An entry that stays counts
// as refused.
TEST_F(Menus, WithoutValidInternalDataOnlySomeEntriesOpen) {
    err_int = 1;
    // "Bump test", "Calibration", "Time" and "EEPROM" still open.
    const bool opens[12] = {true,  true,  false, true, false, false,
                            false, false, false, true, false, false};
    // Each line is tried from a fresh system menu at level 42, where all twelve entries exist.
    for (int line = 1; line <= 12; line++) {
        SCOPED_TRACE(line);
        OpenSystemEntry(42, line);
        EXPECT_EQ(current_screen != Screen_System, opens[line - 1]);
        PopAllScreens();
        HandleScreen();
    }
}

// Three middle presses step English (UK) through English (US) and Spanish to German. sprache only
// changes to 0 when the menu is left, and the parent menu is then redrawn in German.
TEST_F(Menus, SystemOptionsLanguageChangesOnLeaving) {
    OpenService();
    Keys("M"); // "System"
    ASSERT_EQ(current_screen, Screen_System);
    Keys("L L L L M"); // "System options"
    ASSERT_EQ(current_screen, Screen_SystemOptions);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Lang.", "Vibrator", "AL-Latching", "Auto save",
                                                   "Zoom display"}));
    EXPECT_STREQ(stdmenu.options[0], "English (UK)");
    Keys("M M M"); // English (US), Spanish, German
    EXPECT_STREQ(stdmenu.options[0], "German");
    EXPECT_EQ(sprache, 1) << "only when the menu is left";
    Keys("R");
    EXPECT_EQ(sprache, 0);
    EXPECT_EQ(current_screen, Screen_System);
    EXPECT_STREQ(stdmenu.head, "Systemmen\216") << "redrawn in German";
    EXPECT_TRUE(ServiceChanged());
}

// Each case starts with both option bytes cleared and checks only the bits under mask. The zoom
// line cycles Fix, Fix+ and 10s, storing field values 1, 2 and 0.
TEST_F(Menus, SystemOptionValues) {
    struct Case {
        const char* keys; // from the first line
        int line;
        const char* option;
        u8 ofs, mask, bits;
    };
    const Case cases[] = {
        {"L M", 2, "ON", INT_OPTIONS, INT_OPT_VIBRATOR, INT_OPT_VIBRATOR},
        {"L L M", 3, "OFF", INT_DEVICE_OPTIONS, DEVOPT_NON_LATCHING, DEVOPT_NON_LATCHING},
        {"L L L M", 4, "ON", INT_DEVICE_OPTIONS, DEVOPT_AUTO_SAVE, DEVOPT_AUTO_SAVE},
        {"L L L L M", 5, "Fix", INT_DEVICE_OPTIONS, ZOOM_DISPLAY_MASK, 1 << ZOOM_DISPLAY_SHIFT},
        {"L L L L M M", 5, "Fix+", INT_DEVICE_OPTIONS, ZOOM_DISPLAY_MASK, 2 << ZOOM_DISPLAY_SHIFT},
        {"L L L L M M M", 5, "10s", INT_DEVICE_OPTIONS, ZOOM_DISPLAY_MASK, 0},
        {"L L L L L M", 6, "Restricted", INT_OPTIONS, INT_OPT_RESTRICTED, INT_OPT_RESTRICTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        i2c_int[INT_OPTIONS] = 0;
        i2c_int[INT_DEVICE_OPTIONS] = 0;
        security = 42;
        PushScreen(Screen_SystemOptions);
        HandleScreen();
        Keys(c.keys);
        EXPECT_STREQ(stdmenu.options[c.line - 1], c.option);
        EXPECT_EQ(i2c_int[c.ofs] & c.mask, c.bits);
        Keys("R");
    }
}

// The first line cycles OFF, "1x" and " days". "1x" only sets anti_lazy_request to 1. " days" adds
// an "Anti-Lazy days" entry, for five entries, and sets DEVOPT_ANTI_LAZY in RAM and in memory once
// the menu is left.
TEST_F(Menus, OptionMenuAntiLazyModes) {
    struct Case {
        int presses; // middle presses on the first line, from "OFF"
        const char* shown;
        size_t entries;
        u8 option_bit;
        u8 request;
    };
    const Case cases[] = {
        {0, "OFF", 4, 0, 0}, {1, "1x", 4, 0, 1}, {2, " days", 5, DEVOPT_ANTI_LAZY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        anti_lazy_request = 0;
        i2c_int[INT_DEVICE_OPTIONS] = 0;
        PushScreen(Screen_Options);
        HandleScreen();
        for (int i = 0; i < c.presses; i++)
            Keys("M");
        EXPECT_STREQ(stdmenu.options[0], c.shown);
        EXPECT_EQ(Entries().size(), c.entries);
        if (c.entries == 5) {
            EXPECT_EQ(Entries()[1], "Anti-Lazy days");
        }
        Keys("R");
        EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS] & DEVOPT_ANTI_LAZY, c.option_bit);
        EXPECT_EQ(eep_int->data()[INT_DEVICE_OPTIONS] & DEVOPT_ANTI_LAZY, c.option_bit);
        EXPECT_EQ(anti_lazy_request, c.request);
    }
}

TEST_F(Menus, OptionAndLoggerMenusLeftByTheIdleTimeOutStoreWhatRuns) {
    // Keys in a menu, then no key until the idle time-out drops the stack: the
    // memory holds what the instrument runs with, as after leaving by the key.
    struct Case {
        const char* what;
        Screen_t menu;
        const char* keys;
        int ofs;
        u8 mask;
        u8 value;
    };
    const Case cases[] = {
        {"horn 0 dB", Screen_Options, "L M L L M", INT_ALARM_DISPLAY, 0xFF, 2},
        {"blip screen still open", Screen_Options, "L L L M R", INT_BLIP, 0xFF, 10},
        {"anti-lazy days", Screen_Options, "M M", INT_DEVICE_OPTIONS, DEVOPT_ANTI_LAZY,
         DEVOPT_ANTI_LAZY},
        {"logger stops when full", Screen_Logger, "M", INT_LOGGER_MODE, LOG_MODE_STOP_FULL,
         LOG_MODE_STOP_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All internal values are zeroed and stored, so any expected nonzero value in memory must
        // come from the write on the time-out.
        std::memset(i2c_int, 0, sizeof i2c_int);
        ASSERT_EQ(Para_Intern_Write(), 0);
        PushScreen(c.menu);
        HandleScreen();
        Keys(c.keys);
        keys.text.clear();
        // 92 s with no key is long enough for the idle time-out to drop the stack, as the ASSERT
        // below checks.
        RunFor(92);
        ASSERT_EQ(screen_no, 0);
        EXPECT_EQ(i2c_int[c.ofs] & c.mask, c.value) << "runs";
        EXPECT_EQ(eep_int->data()[c.ofs] & c.mask, c.value) << "stored";
        if (c.menu == Screen_Logger) {
            EXPECT_TRUE(keys.contains("LoggerInit: Next block\n")) << keys.text;
        }
    }
    // Leaving unchanged by the time-out writes nothing.
    PushScreen(Screen_Options);
    HandleScreen();
    // Set only in RAM after the last write, so it shows up in memory only if the time-out writes.
    i2c_int[INT_CONTRAST] = 17; // would reach the memory with any write
    RunFor(92);
    EXPECT_NE(eep_int->data()[INT_CONTRAST], 17);
}

// 7104509 is shown as "07104509", padded to eight digits. The HWVariant line with INT_VARIANT only
// appears from level 42.
TEST_F(Menus, SysinfoShowsTheSerialWithLeadingZeros) {
    IntSet32(INT_SERIAL, 7104509);
    i2c_int[INT_VARIANT] = 2;
    struct Case {
        u8 level;
        std::vector<std::string> entries;
    };
    const Case cases[] = {{0, {"Device", "Version", "Serial", "Battery"}},
                          {42, {"Device", "Version", "Serial", "Battery", "HWVariant"}}};
    for (const Case& c : cases) {
        security = c.level;
        PushScreen(Screen_Sysinfo);
        HandleScreen();
        EXPECT_EQ(Entries(), c.entries);
        EXPECT_STREQ(stdmenu.options[0], "K730");
        EXPECT_STREQ(stdmenu.options[1], "3.44");
        EXPECT_STREQ(stdmenu.options[2], "07104509");
        if (c.level >= 42) {
            EXPECT_STREQ(stdmenu.options[4], "2");
        }
        Keys("R");
    }
}

// Seconds since 1980 of a date and time of day.
u32 At(int y, int mo, int d, int h, int mi) {
    // Days since 1980-01-01 by the civil calendar.
    auto days = [](int yy, int mm, int dd) {
        // January and February count as months 13 and 14 of the year before, so a leap day falls
        // at the end of the counted year.
        yy -= mm <= 2;
        int era = yy / 400;
        int yoe = yy - era * 400;
        // Day of a year that starts on March 1. For example, March 1 gives (153*0+2)/5+0 = 0, and
        // February 29 gives (153*11+2)/5+28 = 365.
        int doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // 146097 is the number of days in 400 Gregorian years.
        return era * 146097 + doe;
    };
    // At(1980,1,1,0,0) is 0. A later date such as 1980-01-02 00:00 gives 86400.
    return (u32)(days(y, mo, d) - days(1980, 1, 1)) * 86400u + (u32)(h * 3600 + mi * 60);
}

// Fields in key order are hours, minutes, day, month and year. "M" starts editing, "L" or "R"
// steps down or up, and "M" ends. Each step wraps within its own field and carries into no other
// field, and a day past the month's end is cut to its last day.
TEST_F(Menus, TimeEditorStepsEachField) {
    struct Case {
        const char* what;
        u32 start;
        const char* keys; // from the hours field; M edits, M again ends
        u32 result;
    };
    const Case cases[] = {
        {"hours down across midnight", At(2026, 12, 13, 0, 30), "M L M", At(2026, 12, 13, 23, 30)},
        {"minutes up across the hour", At(2026, 12, 13, 10, 59), "L M R M",
         At(2026, 12, 13, 10, 0)},
        {"day up after the last", At(2026, 1, 31, 8, 0), "L L M R M", At(2026, 1, 1, 8, 0)},
        {"day down before the first", At(2024, 3, 1, 8, 0), "L L M L M", At(2024, 3, 31, 8, 0)},
        {"month down keeps the day in February", At(2024, 3, 31, 8, 0), "L L L M L M",
         At(2024, 2, 29, 8, 0)},
        {"year up from a leap day", At(2024, 2, 29, 8, 0), "L L L L M R M", At(2025, 2, 28, 8, 0)},
        {"the last year is kept", At(2099, 6, 1, 8, 0), "L L L L M R M", At(2099, 6, 1, 8, 0)},
        {"the field cursor wraps to the hours", At(2026, 5, 5, 8, 0), "L L L L L M R M",
         At(2026, 5, 5, 9, 0)},
    };
    // With RUN_NO_RTC_SYNC cleared, "Time" opens the editor instead of Screen_ClockDamaged.
    device.run_flags &= (u8)~RUN_NO_RTC_SYNC; // the clock chip works
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srv_changes[SRV_CHG_DEVICE] = 0;
        SetSeconds(c.start);
        OpenSystemEntry(12, 4);
        Keys(c.keys);
        u32 now = GetSeconds();
        EXPECT_GE(now, c.result);
        // One second of slack allows for the clock advancing during the passes.
        EXPECT_LE(now, c.result + 1) << "seconds are set to 0 with each step";
        EXPECT_TRUE(srv_changes[SRV_CHG_DEVICE] & SRV_CHG_TIME);
        // The first "R" leaves the editor and the second the system menu.
        Keys("R R"); // the time editor, the system menu
    }
}

// After the time is set in the menu, the clock chip still holds the old time. The minutely clock
// read must not pull that old time back, and "YES" on leaving the service menu must write the new
// one.
TEST_F(Menus, TimeSetInTheMenuOutlivesTheMinutelyClockRead) {
    device.run_flags &= (u8)~RUN_NO_RTC_SYNC;
    u32 chip = At(2026, 12, 13, 10, 0);
    ASSERT_EQ(ClockWrite(chip), 0);
    SetSeconds(chip);
    OpenService();
    Keys("M L L L M"); // "System", "Time"
    ASSERT_NE(current_screen, Screen_System);
    Keys("M R M R"); // an hour later; back in the system menu
    u32 set = GetSeconds();
    ASSERT_GE(set, chip + 3600);
    // 70 s of main-loop passes (within the idle time-out): the clock chip
    // still holds the old time.
    keys.text.clear();
    // 1440 ticks per second, as this loop counts them. The signed difference keeps the loop
    // correct if timer_ticks wraps.
    u32 end = timer_ticks + 70 * 1440;
    while ((s32)(end - timer_ticks) > 0) {
        HandleBasicTasks();
        HandleScreen();
    }
    // The operating-minutes log line proves the minutely work, clock read included, ran at least
    // once.
    ASSERT_TRUE(keys.contains("operating_minutes")) << "the minutely work ran";
    EXPECT_GE(GetSeconds(), set + 69);
    EXPECT_LE(GetSeconds(), set + 71);

    // "YES" writes the time that was set.
    Keys("R"); // the service menu
    ASSERT_EQ(current_screen, Screen_Service);
    Answer("R", KEY_RIGHT);
    EXPECT_TRUE(keys.contains("Saving time\n")) << keys.text;
    u32 stored = 0;
    ASSERT_EQ(ClockRead(&stored), 0);
    EXPECT_GE(stored, set + 69);
    // The upper bound allows for the passes taken by the exit question and the save.
    EXPECT_LE(stored, set + 73);
}

TEST_F(Menus, TimeEditorShowsTheDateOfTheRegion) {
    // The date as its label says, the month by its name.
    struct Case {
        u8 language;
        u8 region;
        int year;
        const char* label;
        const char* date;
    };
    // The date pattern follows the region and its letters follow the language. Region 1 puts the
    // month first, and the month is shown by its name.
    const Case cases[] = {{1, 0, 2026, "DD.MMM.YYYY", "05.Dec.2026"},
                          {1, 1, 2026, "MMM/DD/YYYY", "Dec/05/2026"},
                          {1, 0, 2085, "DD.MMM.YYYY", "05.Dec.2085"},
                          {0, 0, 2026, "TT.MMM.JJJJ", "05.Dez.2026"},
                          {2, 0, 2026, "DD.MMM.AAAA", "05.Dic.2026"}};
    device.run_flags &= (u8)~RUN_NO_RTC_SYNC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        sprache = c.language;
        device.lel_standard = c.region;
        // Adding 30 s keeps the seconds nonzero while only minutes are shown.
        SetSeconds(At(c.year, 12, 5, 14, 7) + 30);
        OpenSystemEntry(12, 4);
        Picture shown = TakePicture();
        Picture head = Reference([] {
            SetFont(17);
            Head(190);
        });
        EXPECT_EQ(shown[0], head[0]) << "\"Time menu\"";
        Picture label = Reference([&] { PrintWithFont('l', 4, 4, 17, c.label); });
        EXPECT_EQ(Region(shown, 0, 128, 4, 5), Region(label, 0, 128, 4, 5));
        Picture date = Reference([&] { PrintWithFont('z', DSP_CENTER, 5, 34, c.date); });
        EXPECT_EQ(Region(shown, 0, 128, 5, 7), Region(date, 0, 128, 5, 7));
        EXPECT_FALSE(ServiceChanged()) << "looking changes nothing";
        Keys("R R");
    }
    sprache = 1;
    device.lel_standard = 0;
}

// The fixture leaves RUN_NO_RTC_SYNC set, so "Time" opens Screen_ClockDamaged. The right key
// returns to the system menu.
TEST_F(Menus, TimeNeedsTheClockChip) {
    ASSERT_TRUE(device.run_flags & RUN_NO_RTC_SYNC);
    OpenSystemEntry(12, 4);
    EXPECT_EQ(current_screen, Screen_ClockDamaged);
    Keys("R");
    EXPECT_EQ(current_screen, Screen_System);
}

// Starting from an overdue date, each middle press sets the next inspection from today,
// alternating 365 and 182 days. The first press clears DEV_FLAG_INSPECTION and marks the internal
// data changed.
TEST_F(Menus, InspectionAlternatesTwelveAndSixMonthsFromToday) {
    const u32 day = 86400;
    u32 today = At(2026, 12, 13, 9, 0);
    SetSeconds(today);
    IntSet32(INT_NEXT_INSPECTION, today - 10 * day); // overdue
    device.flags |= DEV_FLAG_INSPECTION;
    OpenSystemEntry(12, 3);
    Picture shown = TakePicture();
    Picture text = Reference([] { PrintWithFont('z', DSP_CENTER, 2, 17, "Next date:"); });
    EXPECT_EQ(shown[2], text[2]);

    const u32 expected[] = {365 * day, 182 * day, 365 * day};
    for (u32 ahead : expected) {
        SCOPED_TRACE(ahead / day);
        Keys("M");
        shown = TakePicture();
        u32 next = IntGet32(INT_NEXT_INSPECTION);
        EXPECT_GE(next, today + ahead);
        // Two seconds of slack allow for the clock advancing during the passes.
        EXPECT_LE(next, today + ahead + 2);
        char d[CLK_DATE_SIZE + 2];
        Days2Datestr(Seconds2Days(next), d);
        Picture date = Reference([&] { PrintWithFont('z', DSP_CENTER, 3, 33, d); });
        EXPECT_EQ(Region(shown, 0, 128, 3, 5), Region(date, 0, 128, 3, 5));
    }
    EXPECT_FALSE(device.flags & DEV_FLAG_INSPECTION);
    EXPECT_TRUE(srv_changes[SRV_CHG_DEVICE] & SRV_CHG_INTERN);
    Keys("R");
    EXPECT_EQ(current_screen, Screen_System);
}

TEST_F(Menus, ReferenceVoltageStaysWhereStartUpAcceptsIt) {
    struct Case {
        u16 start;
        const char* keys;
        u16 result;
        const char* shown;
    };
    // Each right press adds 1 mV and each left press takes 1 mV. At 2500 the right key and at 2380
    // the left key leave the value, though the change flag is still expected in every case.
    const Case cases[] = {
        {2440, "R", 2441, "2441 mV"},
        {2440, "L L", 2438, "2438 mV"},
        {2500, "R", 2500, "2500 mV"},
        {2380, "L", 2380, "2380 mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        srv_changes[SRV_CHG_DEVICE] = 0;
        IntSet16(INT_UREF, c.start);
        OpenSystemEntry(42, 11);
        Keys(c.keys);
        EXPECT_EQ(IntGet16(INT_UREF), c.result);
        EXPECT_TRUE(srv_changes[SRV_CHG_DEVICE] & SRV_CHG_INTERN);
        Picture shown = TakePicture();
        Picture value = Reference([&] { PrintWithFont('z', DSP_CENTER, 3, 33, c.shown); });
        EXPECT_EQ(Region(shown, 0, 128, 3, 5), Region(value, 0, 128, 3, 5));
        // The middle key leaves the value editor and returns to the system menu.
        Keys("M"); // leaves
        EXPECT_EQ(current_screen, Screen_System);
        Keys("R");
    }
}

TEST_F(Menus, SerialNumberEditor) {
    struct Case {
        const char* what;
        u32 start;
        const char* keys; // in the editor: M next digit, R the next higher digit
        u32 result;
        bool changed;
    };
    // Eight middle presses pass over the eight digits, and "R" raises the digit under the cursor.
    // A serial shown with a leading zero, like 07104509, becomes 17104509 when that first digit is
    // raised.
    const Case cases[] = {
        {"last digit raised", 12345678, "M M M M M M M R M", 12345679, true},
        {"leading zeros", 7104509, "R M M M M M M M M", 17104509, true},
        {"unchanged", 12345678, "M M M M M M M M", 12345678, false},
        // Nine digits show as their last eight; passing through keeps them.
        {"a longer number kept", 123456789, "M M M M M M M M", 123456789, false},
        {"a blank is no number", 12345678, "L L M M M M M M M M", 12345678, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srv_changes[SRV_CHG_DEVICE] = 0;
        IntSet32(INT_SERIAL, c.start);
        security = 42;
        PushScreen(Screen_System);
        HandleScreen();
        for (int i = 1; i < 12; i++)
            Keys("L"); // to "Serial number "
        keys.type(std::string("-:100 ") + c.keys);
        Press(KEY_MIDDLE);
        // The editor runs modally inside this pass, taking its keys from the feeder.
        HandleScreen(); // the editor runs inside this pass
        EXPECT_EQ(keys.stop(), 0);
        HandleScreen();
        EXPECT_EQ(current_screen, Screen_System);
        EXPECT_EQ(IntGet32(INT_SERIAL), c.result);
        EXPECT_EQ((srv_changes[SRV_CHG_DEVICE] & SRV_CHG_INTERN) != 0, c.changed);
        Keys("R");
    }
}

TEST_F(Menus, EepromMenuResetsAfterTheQuestion) {
    struct Case {
        const char* what;
        int line;
        const char* answer;
        const char* logged; // nullptr: nothing reset
    };
    const Case cases[] = {
        {"device data, NO", 1, "L", nullptr},
        {"device data, YES", 1, "R", "EEPROM reset 1: 0\n"},
        {"texts, YES", 3, "R", "EEPROM reset 3: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device.flags = 0;
        i2c_int[INT_CONTRAST] = 3;
        ASSERT_EQ(Para_Intern_Write(), 0);
        // A location text is stored in slot 5 so the "texts" reset can be seen clearing it.
        char text[TEXT_SIZE + 1] = "Shaft 7";
        ASSERT_EQ(Para_Text_Write(5, text), 0);
        OpenSystemEntry(42, 10);
        EXPECT_STREQ(stdmenu.head, "EEPROM MENU");
        EXPECT_EQ(Entries(), (std::vector<std::string>{"DEVICE", "Alarms", "Location"}));
        for (int i = 1; i < c.line; i++)
            Keys("L");
        Answer(c.answer, KEY_MIDDLE);
        EXPECT_STREQ(stdmenu.head, "EEPROM MENU") << "back in the menu";
        bool reset = c.logged != nullptr;
        if (reset) {
            EXPECT_TRUE(keys.contains(c.logged)) << keys.text;
        } else {
            EXPECT_FALSE(keys.contains("EEPROM reset")) << keys.text;
        }
        // Any reset sets DEV_FLAG_RESTART. The device-data reset also puts contrast back to 8, in
        // RAM and in memory.
        EXPECT_EQ((device.flags & DEV_FLAG_RESTART) != 0, reset) << "the sensors start anew";
        bool device_reset = reset && c.line == 1;
        EXPECT_EQ(i2c_int[INT_CONTRAST], device_reset ? 8 : 3);
        EXPECT_EQ(eep_int->data()[INT_CONTRAST], device_reset ? 8 : 3);
        char stored[TEXT_SIZE + 1] = {};
        ASSERT_EQ(Para_Text_Read(5, stored), 0);
        // rfind with position 0 is a prefix test: the text survives unless the third line was
        // reset.
        EXPECT_EQ(std::string(stored).rfind("Shaft 7", 0) == 0, !(reset && c.line == 3));
        Keys("R R");
    }
}

TEST_F(Menus, LoggerSettings) {
    struct Case {
        const char* keys; // from the first line ("Full")
        u8 mode;
        u16 interval;
        int line;
        const char* option;
    };
    // "ON" on the "Full" line adds LOG_MODE_STOP_FULL to the current mode. The mode line cycles
    // Peak, Average and Instant, and one interval press steps 60 s to 120 s.
    const Case cases[] = {
        {"M", LOG_MODE_LAST | LOG_MODE_STOP_FULL, 60, 1, "ON"},
        {"L M", LOG_MODE_PEAK, 60, 2, "Peak"},
        {"L M M", LOG_MODE_AVERAGE, 60, 2, "Average"},
        {"L M M M", LOG_MODE_LAST, 60, 2, "Instant"},
        {"L L M", LOG_MODE_LAST, 120, 3, "120 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        i2c_int[INT_LOGGER_MODE] = LOG_MODE_LAST;
        IntSet16(INT_LOGGER_INTERVAL, 60);
        ASSERT_EQ(Para_Intern_Write(), 0);
        PushScreen(Screen_Logger);
        HandleScreen();
        EXPECT_EQ(Entries(), (std::vector<std::string>{"Full", "Mode", "Interval", "Clear data?"}));
        EXPECT_STREQ(stdmenu.options[0], "OFF");
        EXPECT_STREQ(stdmenu.options[1], "Instant");
        EXPECT_STREQ(stdmenu.options[2], "60 s");
        Keys(c.keys);
        EXPECT_STREQ(stdmenu.options[c.line - 1], c.option);
        keys.text.clear();
        Keys("R");
        EXPECT_NE(current_screen, Screen_Logger);
        EXPECT_EQ(eep_int->data()[INT_LOGGER_MODE], c.mode) << "stored on leaving";
        // Rebuilds the 16-bit interval low byte first. << binds tighter than |, so the high byte
        // is shifted before the two are joined.
        EXPECT_EQ(eep_int->data()[INT_LOGGER_INTERVAL] | eep_int->data()[INT_LOGGER_INTERVAL + 1]
                                                             << 8,
                  c.interval);
        EXPECT_TRUE(keys.contains("LoggerInit: Next block\n")) << keys.text;
    }
}

// From 3600 s the interval wraps to 1 s, and two more presses show 5 s. Entering and leaving
// without a change then writes nothing to memory and logs no LoggerInit.
TEST_F(Menus, LoggerIntervalWrapsAndLeavingUnchangedWritesNothing) {
    IntSet16(INT_LOGGER_INTERVAL, 3600);
    PushScreen(Screen_Logger);
    HandleScreen();
    Keys("L L M");
    EXPECT_STREQ(stdmenu.options[2], "1 s");
    Keys("M M");
    EXPECT_STREQ(stdmenu.options[2], "5 s");
    Keys("R");

    ASSERT_EQ(Para_Intern_Write(), 0);
    PushScreen(Screen_Logger);
    HandleScreen();
    i2c_int[INT_CONTRAST] = 17; // would reach the memory with any write
    keys.text.clear();
    Keys("L L R");
    EXPECT_NE(eep_int->data()[INT_CONTRAST], 17);
    EXPECT_FALSE(keys.contains("LoggerInit")) << keys.text;
}

TEST_F(Menus, LoggerClearAsksFirst) {
    struct Case {
        const char* answer;
        bool cleared;
    };
    // The left answer keeps the data, while the right one logs the clear. Both return to the
    // logger menu.
    const Case cases[] = {{"L", false}, {"R", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        PushScreen(Screen_Logger);
        HandleScreen();
        Keys("L L L");
        Answer(c.answer, KEY_MIDDLE);
        EXPECT_EQ(current_screen, Screen_Logger);
        EXPECT_EQ(keys.contains("LoggerInit: Clear\n"), c.cleared) << keys.text;
        Keys("R");
    }
}

} // namespace
