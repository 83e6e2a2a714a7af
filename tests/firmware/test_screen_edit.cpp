// The character editor driven by key sequences, the access-code screen and the
// service menu's exit question.
#include "ScreenHarness.h"
#include "SimI2C.h"
#include "SimOptions.h"
#include "cnv.h"
#include "com.h"
#include "ds.h"
#include "eep.h"
#include "sim_hooks.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Editor : public ScreenTest {
protected:
    int left_over = 0;
    void SetUp() override {
        ScreenTest::SetUp();
        sprache = 1;
    }
    // Runs the editor on `text` in a field of `length` with the given keys.
    u8 Edit(std::string& text, u8 length, const std::string& script) {
        char buf[20] = {};
        std::strncpy(buf, text.c_str(), sizeof buf - 1);
        keys.type(script);
        u8 r = SHScreen_Edit(151, buf, length);
        text = buf;
        left_over = keys.stop();
        return r;
    }
};

TEST_F(Editor, KeySequences) {
    struct Case {
        const char* what;
        const char* text;
        u8 length;
        const char* keys;
        const char* result; // the buffer when the cursor left the field
    };
    const Case cases[] = {
        {"left steps up, leaving past the end", "AB  ", 4, "L M M M M", "BB  "},
        {"right steps down, to the blank before the letters", "AB  ", 4, "R M M M M", " B  "},
        {"clamped at the first character", ".   ", 4, "R R R L M M M M", ".   "},
        {"clamped at the last character", "!   ", 4, "L L L L R M M M M", ".   "},
        {"after Z the national letters", "AZ  ", 4, "M L M M M", "A\x89  "},
        {"the cursor picks up the character under it", "A?B ", 4, "M R M M M", "A&B "},
        {"a blank under the cursor is index 15", "A B ", 4, "M L M M M", "AAB "},
        {"unknown characters become blanks, short text is padded", "a?", 4, "M M M M", " ?  "},
        {"a longer field", "ABCDEFGH", 8, "M M M M M M M R M", "ABCDEFGG"},
        {"left held repeats", "A   ", 4, "-:100 L:1100 M M M M", "C   "},
        {"right held repeats", "D   ", 4, "-:100 R:1100 M M M M", "B   "},
        {"middle held moves back; past the start leaves", "ABCD", 4, "M M -:100 M:800 L M:1100",
         "ACCD"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(Edit(text, c.length, c.keys), 0) << c.what;
        EXPECT_EQ(text, c.result) << c.what;
        EXPECT_EQ(left_over, 0) << c.what; // every key was needed
    }
}

TEST_F(Editor, TimeOutGivesTwo) {
    std::string text = "AB";
    u32 t = timer_ticks;
    EXPECT_EQ(Edit(text, 4, ""), 2);
    EXPECT_NEAR((timer_ticks - t) / 1440.0, 90, 1.5);
    EXPECT_EQ(text, "AB  ");
}

TEST_F(Editor, FieldShowsTheCursorAsUnderscoreWhileTheMiddleKeyIsDown) {
    // A 4-character field: font 34 centred on page 3; others: font 18 from
    // column 13 on page 4. Both under the framed title and above the soft keys.
    struct Case {
        const char* text;
        u8 length;
        const char* shown;
        char align;
        u8 x, page, font;
    };
    const Case cases[] = {
        {"AB  ", 4, "<_B  >", 'z', DSP_CENTER, 3, 34},
        {"ABCDEF", 6, "<_BCDEF>", 'l', 13, 4, 18},
    };
    for (const Case& c : cases) {
        Picture shown;
        keys.each_pass = [&] {
            if (shown.empty() && kbd.pressed == KEY_MIDDLE && kbd.time >= 400)
                shown = TakePicture();
        };
        std::string text = c.text;
        // Held shorter than a repeat: its release moves the cursor on.
        std::string script = "-:100 M:600";
        for (int i = 1; i < c.length; i++)
            script += " M";
        ASSERT_EQ(Edit(text, c.length, script), 0);
        keys.each_pass = nullptr;
        ASSERT_FALSE(shown.empty());
        Picture want = Reference([&] {
            SetFont(17);
            Head(151);
            PrintWithFont(c.align, c.x, c.page, c.font, c.shown);
            SoftKeys(4, 3, 6);
        });
        EXPECT_EQ(shown, want) << c.shown;
    }
}

// The date gives day * 100 + month = 1503; serial 7104509 gives 710 + 4509.
const u32 kMarch15th2026Noon = 1458043200UL;

// With the device memories on the bus, so that settings can be written and read.
class WithMemories : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sim_core.init();
        sim_i2c_create_devices();
        sprache = 1;
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        ScreenTest::TearDown();
    }
};

class AccessCode : public WithMemories {
protected:
    void SetUp() override {
        WithMemories::SetUp();
        std::memset(i2c_int, 0, sizeof i2c_int);
        IntSet32(INT_SERIAL, 7104509);
        sprache = 1;
        device.lel_standard = 0;
        SetSeconds(kMarch15th2026Noon);
        std::memcpy(access_codes.level12, "4826", 4);
        std::memcpy(access_codes.level22, "6284", 4);
        const u16 offsets[3] = {3232, 4242, 5252};
        for (int i = 0; i < 3; i++)
            access_codes.day_offset[i] = offsets[i];
        security = 0;
    }

    // From a service level the last code stays in the field: leaving it at
    // once enters that code again.
    void Enter(const char* code) {
        security = 42;
        std::memcpy(security_entry, code, 5);
        keys.type("M M M M");
        SHScreen_Securtiy();
    }

    // Presses that type `code` into a blank field: each position starts at
    // index 15 (the blank).
    static std::string Typing(const char* code) {
        std::string s;
        for (const char* p = code; *p; p++) {
            int i = (int)(std::strchr(edit_alphabet + 1, *p) - edit_alphabet);
            for (int k = 0; k < std::abs(i - 15); k++)
                s += i > 15 ? "L " : "R ";
            s += "M ";
        }
        return s;
    }

    bool Shows(u16 text_id) { return Shows(GetString(text_id)); }
    bool Shows(const char* text) {
        Picture shown = TakePicture();
        Picture want = Reference([&] { PrintWithFont('z', DSP_CENTER, 3, 33, text); });
        return shown == want;
    }
};

TEST_F(AccessCode, CodesAndTheirLevels) {
    struct Case {
        const char* code;
        int level;
    };
    const Case cases[] = {
        {"6722", 1}, // day code with the serial number
        {"4826", 12}, {"6284", 22}, {"4735", 32},
        {"5745", 42}, {"6755", 52},              // day codes with their constants
        {"4734", 0},  {"    ", 0},  {"KVTM", 0}, // the logger code needs level 1 first
    };
    for (const Case& c : cases) {
        Enter(c.code);
        EXPECT_EQ(security, c.level) << c.code;
        EXPECT_EQ(Shows(152), c.level == 0) << c.code << ": WRONG CODE!";
    }
    EXPECT_EQ(i2c_int[INT_OPTIONS] & INT_OPT_LOGGER, 0);
}

TEST_F(AccessCode, SettingCodesAreStoredAndLeaveNoAccess) {
    struct Case {
        const char* code;
        int language_index;
        int region;
        int options; // INT_OPTIONS afterwards, from 0x20 (real values)
    };
    const Case cases[] = {
        {"PLXA", 0, 0, 0x20}, {"PLXB", 1, 0, 0x20}, {"PLXC", 1, 1, 0x20},
        {"PLXD", 2, 0, 0x20}, {"WQJR", 1, 0, 0x00}, {"WQJS", 1, 0, 0x20},
    };
    for (const Case& c : cases) {
        sprache = 1;
        device.lel_standard = 0;
        i2c_int[INT_OPTIONS] = 0x20;
        Enter(c.code);
        EXPECT_EQ(security, 0) << c.code;
        EXPECT_EQ(sprache, c.language_index) << c.code;
        EXPECT_EQ(device.lel_standard, c.region) << c.code;
        EXPECT_EQ(i2c_int[INT_OPTIONS], c.options) << c.code;
        // Written to the device memory at once: language and region in byte 6.
        EXPECT_EQ(eep_int->data()[INT_LOCALE], c.language_index | c.region << 4) << c.code;
        EXPECT_EQ(eep_int->data()[INT_OPTIONS], c.options) << c.code;
        EXPECT_FALSE(Shows(152)) << c.code;
    }
}

TEST_F(AccessCode, CodesComeFromTheHostSettings) {
    sim_options.access.code[ACCESS_CODE_GERMAN] = "DE42";
    Enter("PLXA");
    EXPECT_EQ(sprache, 1);
    Enter("DE42");
    EXPECT_EQ(sprache, 0);
}

TEST_F(AccessCode, DayCodeLevelKeepsItsFieldBlankAndOpensTheLoggerCode) {
    security = 1;
    std::memcpy(security_entry, "4826", 5);
    keys.type("M M M M"); // blank field, nothing typed
    SHScreen_Securtiy();
    EXPECT_STREQ(security_entry, "    ");
    EXPECT_EQ(security, 1);
    EXPECT_FALSE(Shows(152));

    keys.type(Typing("KVTM"));
    SHScreen_Securtiy();
    EXPECT_STREQ(security_entry, "KVTM");
    EXPECT_EQ(security, 0);
    EXPECT_EQ(i2c_int[INT_OPTIONS] & INT_OPT_LOGGER, INT_OPT_LOGGER);
    const u8 channels[12] = {0, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, std::memcmp(i2c_int + INT_LOGGER_CHANNELS, channels, 12));
    EXPECT_EQ(eep_int->data()[INT_OPTIONS] & INT_OPT_LOGGER, INT_OPT_LOGGER);
}

TEST_F(AccessCode, ServiceLevelsStartFromZero) {
    // Below 42 the field is blanked and the level dropped (1 survives).
    security = 22;
    std::memcpy(security_entry, "6284", 5);
    keys.type("M M M M");
    SHScreen_Securtiy();
    EXPECT_EQ(security, 0);
    EXPECT_TRUE(Shows(152));
}

TEST_F(AccessCode, TimeOutChangesNothingMore) {
    security = 42;
    std::memcpy(security_entry, "4826", 5);
    SHScreen_Securtiy(); // no key: the editor times out with the code in it
    EXPECT_EQ(security, 0);
    EXPECT_FALSE(Shows(152));
}

TEST_F(AccessCode, DebugCodeTogglesTheDockingDebugOutput) {
    Enter("ZMFY");
    EXPECT_EQ(GetDsDebug(), 1);
    EXPECT_EQ(security, 0);
    EXPECT_TRUE(Shows("DS debug ON")); // and no WRONG CODE! after it
    Enter("ZMFY");
    EXPECT_EQ(GetDsDebug(), 0);
    EXPECT_TRUE(Shows("DS debug OFF"));
}

TEST_F(AccessCode, TypingACodeFromBlank) {
    keys.type(Typing("4826"));
    SHScreen_Securtiy();
    EXPECT_STREQ(security_entry, "4826");
    EXPECT_EQ(security, 12);
}

class ExitQuestion : public WithMemories {
protected:
    void SetUp() override {
        WithMemories::SetUp();
        srv_changes[SRV_CHG_DEVICE] = SRV_CHG_INTERN;
    }
};

TEST_F(ExitQuestion, KeysDecide) {
    struct Case {
        const char* key;
        int result;
        bool restored;
    };
    const Case cases[] = {{"L", 0, false}, {"M", 1, true}, {"R", 1, false}};
    Picture want = Reference([] {
        SetFont(17);
        Head(153);
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(154));
        SoftKeys(25, 23, 24);
    });
    for (const Case& c : cases) {
        keys.text.clear();
        sprache = 1; // restoring reads the language back from the blank memory
        srv_changes[SRV_CHG_DEVICE] = SRV_CHG_INTERN;
        Picture shown;
        keys.each_pass = [&] {
            if (shown.empty())
                shown = TakePicture();
        };
        keys.type(c.key); // taken on the second pass, after the question is drawn
        EXPECT_EQ(SHScreen_Exit(), c.result) << c.key;
        EXPECT_EQ(keys.contains("Restoring internal data\n"), c.restored) << c.key;
        EXPECT_EQ(shown, want) << c.key;
    }
}

TEST_F(ExitQuestion, FailedRestoreShowsMemoryError) {
    sim_i2c_bus.detachAll(); // the saved copies cannot be read back
    keys.type("M");
    EXPECT_EQ(SHScreen_Exit(), 1);
    EXPECT_TRUE(keys.contains("Restoring internal data\n"));
    // The page stays on the display until the screen below redraws; in the
    // language the failed restore left.
    Picture shown = TakePicture();
    Picture error = Reference([] {
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(102)); // "Memory error"
    });
    EXPECT_EQ(Region(shown, 0, DSP_COLUMNS, 2, 4), Region(error, 0, DSP_COLUMNS, 2, 4));
}

TEST_F(ExitQuestion, TimeOutGivesTwo) {
    EXPECT_EQ(SHScreen_Exit(), 2);
    EXPECT_FALSE(keys.contains("Restoring"));
}

} // namespace
