// The menu tree driven by keys: the service menu's access code and exit
// question, the system menu's entries by access level, the system options
// (the language changes when the menu is left), the option menu's anti-lazy
// modes and the system information.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "cnv.h"
#include "com.h"
#include "eep.h"
#include "mon.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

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
            Press(c == 'L' ? KEY_LEFT : c == 'M' ? KEY_MIDDLE : KEY_RIGHT);
            HandleScreen();
        }
    }
    // Presses that type a 4-character code into the blank code field.
    static std::string Typing(const char* code) {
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
        keys.type(Typing("4826"));
        PushScreen(Screen_Service);
        HandleScreen(); // the code screen runs inside this pass
        keys.stop();
        HandleScreen();
        ASSERT_EQ(current_screen, Screen_Service);
        ASSERT_EQ(security, 12);
    }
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

    srv_changes[2] = SRV_CHG_GASTAB; // left over: cleared on entry
    OpenService();
    EXPECT_FALSE(ServiceChanged());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"System", "Sensors"}));
}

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
        keys.text.clear();
        keys.type(c.answer);
        Press(KEY_RIGHT);
        keys.stop();
        HandleScreen();
        EXPECT_EQ(screen_no, 0) << "the whole stack drops";
        if (c.logged) {
            EXPECT_TRUE(keys.contains(c.logged)) << keys.text;
        }
        EXPECT_EQ(eep_int->data()[INT_CONTRAST], c.stored_contrast);
        EXPECT_FALSE(ServiceChanged());
    }
}

TEST_F(Menus, AbortStaysInTheServiceMenu) {
    OpenService();
    SrvMarkIntern();
    keys.type("L");
    Press(KEY_RIGHT);
    keys.stop();
    HandleScreen();
    EXPECT_EQ(current_screen, Screen_Service);
    EXPECT_TRUE(ServiceChanged());
}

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

} // namespace
