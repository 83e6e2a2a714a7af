// The standard menu (visible lines, highlight, scroll bar and arrows), its key
// handling, and the soft-key bar in both orientations and three languages.
#include "ScreenHarness.h"
#include "cnv.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each value is one column byte of an 8-row display page. The arrows take columns 0 to 4 beside
// the first and last menu lines, and kBlank5 is what those columns hold when no arrow is due.
const std::vector<int> kUpArrow = {0x80, 0xE0, 0xF8, 0xE0, 0x80};
const std::vector<int> kDownArrow = {0x01, 0x07, 0x1F, 0x07, 0x01};
const std::vector<int> kBlank5 = {0, 0, 0, 0, 0};

// Each test starts from a cleared menu record with sprache 1, so text ids resolve to the English
// strings.
class StdMenuTest : public ScreenTest {
protected:
    // Owns the texts whose c_str() pointers go into stdmenu.entries, so they must live as long as
    // the menu is drawn.
    std::vector<std::string> names;

    void SetUp() override {
        ScreenTest::SetUp();
        sprache = 1;
        ClrStdMenu();
    }
    // The pointers are taken in a second loop, after every push_back, because a growing vector may
    // move its strings and leave earlier pointers dangling. Slots from n on keep what ClrStdMenu
    // left.
    void Fill(int n) {
        names.clear();
        for (int i = 1; i <= n; i++)
            names.push_back("Entry " + std::to_string(i));
        for (int i = 0; i < n; i++)
            stdmenu.entries[i] = names[i].c_str();
    }

    // The entry a menu line shows: its text from column 10, in a black bar
    // from column 7 to 129 when highlighted.
    static std::vector<int> Line(const std::string& text, unsigned page, bool highlighted) {
        // The reference is printed on a blank picture and cut to columns 7 to 129 of its page.
        // Inverting every byte gives the black bar with white text that a highlighted line shows.
        Picture p = Reference([&] {
            SetFont(17);
            Print('l', 10, page, text.c_str());
        });
        std::vector<int> v = Region(p, 7, 130, page, page + 1);
        if (highlighted)
            for (int& b : v)
                b ^= 0xFF;
        return v;
    }
};

// With 10 entries six lines show, and the selection is kept on the third line where it can be. For
// example, sel 5 puts entry 3 on top, so entries 1 and 2 are hidden above and 9 and 10 below, and
// both arrows show.
TEST_F(StdMenuTest, VisibleLinesAndArrowsOfTenEntries) {
    struct Case {
        s8 sel;
        int first; // entry on the first line
        bool up, down;
    };
    const Case cases[] = {{1, 1, false, true}, {5, 3, true, true}, {10, 5, true, false}};
    Fill(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sel " << (int)c.sel);
        ClrScr();
        StdMenu(0, c.sel);
        Picture shown = TakePicture();
        for (int k = 0; k < 6; k++) {
            int entry = c.first + k;
            EXPECT_EQ(Region(shown, 7, 130, k + 1, k + 2),
                      Line(names[entry - 1], k + 1, entry == c.sel))
                << "line " << k + 1;
        }
        // The up arrow marks hidden entries above (beside page 1) and the down arrow hidden
        // entries below (beside page 6).
        EXPECT_EQ(Region(shown, 0, 5, 1, 2), c.up ? kUpArrow : kBlank5);
        EXPECT_EQ(Region(shown, 0, 5, 6, 7), c.down ? kDownArrow : kBlank5);
    }
}

TEST_F(StdMenuTest, HeadIsAFramedTitleInFont19) {
    Fill(3);
    stdmenu.head = "Menu H2S";
    StdMenu(0, 1);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        SetFont(19);
        Print('=', DSP_CENTER, 0, "Menu H2S");
    });
    EXPECT_EQ(shown[0], want[0]);
}

TEST_F(StdMenuTest, ShortMenuLeavesLinesBlankAndHasALongThumb) {
    // 3 entries: thumb 32 / 3 = 10 rows from row MulDiv(index, 32, 3) of the
    // 32-row track on pages 2..5, whose end rows are always set. Bytes per page.
    struct Case {
        s8 sel;
        std::vector<int> track; // pages 2, 3, 4, 5
    };
    const Case cases[] = {
        {1, {0xFF, 0x03, 0x00, 0x80}},  // rows 0..9
        {2, {0x01, 0xF8, 0x1F, 0x80}},  // rows 11..20
        {3, {0x01, 0x00, 0xE0, 0xFF}},  // rows 21..30
        {-3, {0x01, 0x00, 0xE0, 0xFF}}, // the sign is ignored
    };
    // For example, sel 3 gives index 2 and start row 21, so the thumb covers rows 21 to 30. Row 31
    // is the always-set end row, so page 5 reads 0xFF.
    Fill(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sel " << (int)c.sel);
        ClrScr();
        Print('l', 20, 5, "leftover"); // a short menu blanks the lines it does not use
        StdMenu(0, c.sel);
        Picture shown = TakePicture();
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(Region(shown, 7, 130, k + 1, k + 2),
                      Line(names[k], k + 1, k + 1 == std::abs(c.sel)));
        // Pages 4 to 6 must be blank from column 7 to the edge, 125 columns each, which also
        // proves the leftover text on page 5 was erased.
        EXPECT_EQ(Region(shown, 7, DSP_COLUMNS, 4, 7), std::vector<int>(3 * 125, 0));
        // Columns 0 and 4 of each track page are always fully set; only columns 1 to 3 carry the
        // thumb and the end rows.
        for (int p = 0; p < 4; p++) {
            int b = c.track[p];
            EXPECT_EQ(Region(shown, 0, 5, p + 2, p + 3), (std::vector<int>{0xFF, b, b, b, 0xFF}))
                << "page " << p + 2;
        }
        // A short menu hides nothing, so neither arrow is drawn.
        EXPECT_EQ(Region(shown, 0, 5, 1, 2), kBlank5);
        EXPECT_EQ(Region(shown, 0, 5, 6, 7), kBlank5);
    }
}

TEST_F(StdMenuTest, ScrollBarEdgeCounts) {
    struct Case {
        u8 count, index;
        std::vector<int> track;
    };
    const Case cases[] = {
        {1, 0, {0xFF, 0xFF, 0xFF, 0xFF}},   // one entry fills the track
        {32, 31, {0x01, 0x00, 0x00, 0x80}}, // one row, at the very end
        {40, 20, {0x01, 0x00, 0x00, 0x80}}, // more than 32: only the track ends
        {0, 0, {0x01, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        ClrScr();
        // ScrollBar is called on its own here, and WrittenBytes checks what was sent to the
        // display. A count of 0 still draws the bare track.
        ScrollBar(c.count, c.index, 0);
        for (int p = 0; p < 4; p++) {
            int b = c.track[p];
            EXPECT_EQ(WrittenBytes(0, 5, p + 2), (std::vector<int>{0xFF, b, b, b, 0xFF}))
                << (int)c.count << "/" << (int)c.index << " page " << p + 2;
        }
    }
}

// The highlighted line is built as an inverse erase from column 7 to 130, then the entry text from
// column 10 and the option right-aligned at column 127. The comparison starts at column 5, past
// the scroll track.
TEST_F(StdMenuTest, OptionIsRightAlignedOnTheLine) {
    Fill(2);
    stdmenu.options[1] = "ON";
    StdMenu(0, 2);
    Picture shown = TakePicture();
    Picture want = Reference([] {
        SetInverse(1);
        Erase(7, 2, 130);
        SetFont(17);
        Print('l', 10, 2, "Entry 2");
        Print('r', 127, 2, "ON");
    });
    EXPECT_EQ(Region(shown, 5, DSP_COLUMNS, 2, 3), Region(want, 5, DSP_COLUMNS, 2, 3));
}

TEST_F(StdMenuTest, FirstVisibleEntry) {
    struct Case {
        s16 sel, count;
        int top;
    };
    const Case cases[] = {{1, 10, 0},  {3, 10, 0},  {4, 10, 1}, {5, 10, 2}, {9, 10, 4},
                          {10, 10, 4}, {1, 3, 0},   {3, 3, 0},  {6, 6, 0},  {4, 7, 1},
                          {7, 7, 1},   {15, 15, 9}, {8, 15, 5}, {0, 10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TopMenuLine(c.sel, c.count), c.top) << c.sel << " of " << c.count;
}

// StdMenuEntryCount counts up to the first null slot. Clearing slot 1 therefore leaves a count of
// 1 even though slot 2 is still set, and a full record counts 15.
TEST_F(StdMenuTest, EntriesFromTextIdsStopAtTheFirstNull) {
    const u16 ids[] = {156, 157, 158};
    StdEntries(ids, 3);
    StdOpt(1, 228);
    StdEntry(15, 161); // beyond the record: ignored
    StdOpt(15, 161);
    EXPECT_EQ(StdMenuEntryCount(), 3);
    EXPECT_STREQ(stdmenu.entries[2], "Data logger");
    EXPECT_STREQ(stdmenu.options[1], "Standard");
    stdmenu.entries[1] = nullptr;
    EXPECT_EQ(StdMenuEntryCount(), 1);
    for (int i = 0; i < STDMENU_ENTRIES; i++)
        stdmenu.entries[i] = "x";
    EXPECT_EQ(StdMenuEntryCount(), 15);
    ClrStdMenu();
    EXPECT_EQ(StdMenuEntryCount(), 0);
    // ClrStdMenu also puts the menu font back to 17.
    EXPECT_EQ(stdmenu.font, 17);
}

// A screen beneath the menu, so that the right key has somewhere to go.
void Below(u8) {}
// MenuScreen is pushed over Below, so a pop returns to Below at depth 0.
void MenuScreen(u8) {}

// HandleStdMenu acts only on key releases. For example, sel 4 of 4 wraps to 1, while 9 of 10 steps
// to 10; a step also asks for a redraw. A released right key pops the screen without a redraw, a
// released middle key leaves sel for the caller, and a key still held changes nothing.
TEST_F(StdMenuTest, LeftKeyStepsAndWrapsRightKeyPops) {
    struct Case {
        u8 key;
        s8 sel;
        u8 count; // 0: the entries of the record (4 here)
        int sel_after;
        int depth_after;
        int redraw_after;
    };
    const Case cases[] = {
        {KEY_LEFT_UP, 1, 0, 2, 1, 1},  {KEY_LEFT_UP, 4, 0, 1, 1, 1}, // wraps past the 4 entries
        {KEY_LEFT_UP, 3, 3, 1, 1, 1},  {KEY_LEFT_UP, 9, 10, 10, 1, 1},
        {KEY_RIGHT_UP, 2, 0, 2, 0, 0}, {KEY_MIDDLE_UP, 2, 0, 2, 1, 0}, // the caller acts on it
        {KEY_LEFT, 2, 0, 2, 1, 0},                                     // held: nothing yet
    };
    Fill(4);
    for (const Case& c : cases) {
        // Each case rebuilds the stack from empty so that depth 1 before the call is certain.
        PopAllScreens();
        current_screen = Below;
        PushScreen(MenuScreen);
        redraw = 0;
        key = c.key;
        int sel = HandleStdMenu(c.sel, c.count);
        SCOPED_TRACE(testing::Message() << "key " << (int)c.key << " sel " << (int)c.sel);
        EXPECT_EQ(sel, c.sel_after);
        EXPECT_EQ(screen_no, c.depth_after);
        EXPECT_EQ(redraw, c.redraw_after);
    }
    // key is global and would otherwise reach later tests.
    key = 0;
}

class SoftKeyTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        sprache = 1;
    }

    struct Tab {
        int x; // first column of the tab
        std::string label;
    };

    // A tab: caps, the label in font 20 from x + 3, caps after it; a line of
    // w + 1 dots on the display's last row from x + 2.
    static void ExpectTab(const Picture& shown, const Tab& t, bool upright) {
        SCOPED_TRACE(t.label);
        SetFont(20);
        // The label width is measured in font 20, the tab font, and fixes where the closing caps
        // and the line end.
        int w = Pixlen(t.label.c_str());
        Picture text = Reference([&] {
            SetFont(20);
            Print('l', (u8)(t.x + 3), 7, t.label.c_str());
        });
        // The rotated display's caps are the upright bytes shifted down one bit; 0xFF stays
        // unchanged.
        std::vector<int> before =
            upright ? std::vector<int>{0x38, 0xFE, 0xFF} : std::vector<int>{0x1C, 0x7F, 0xFF};
        std::vector<int> after =
            upright ? std::vector<int>{0xFE, 0x38} : std::vector<int>{0x7F, 0x1C};
        EXPECT_EQ(Region(shown, t.x, t.x + 3, 7, 8), before);
        EXPECT_EQ(Region(shown, t.x + 3, t.x + 3 + w, 7, 8),
                  Region(text, t.x + 3, t.x + 3 + w, 7, 8));
        EXPECT_EQ(Region(shown, t.x + 3 + w, t.x + 5 + w, 7, 8), after);
        // Page 8 holds only the display's last row, in bit 0.
        for (int x = t.x + 2; x <= t.x + 2 + w; x++)
            EXPECT_EQ(shown[8][x] & 1, 1) << "line at " << x;
    }
};

// Font 33 is set before the call and checked after it, to show SoftKeys keeps the caller's font.
// The count of line dots proves the old text on the bottom rows was erased.
TEST_F(SoftKeyTest, ThreeTabsUpright) {
    SetFont(33);
    ClrScr();
    SetFont(17);
    Print('l', 0, 7, "old soft keys");
    SetFont(33);
    SoftKeys(1, 20, 35);
    EXPECT_EQ(dsp.font, 33); // the caller's font is kept
    Picture shown = TakePicture();
    SetFont(20);
    int wm = Pixlen("SELECT"), wr = Pixlen("DETECT");
    ExpectTab(shown, {0, "_@@_"}, true);
    ExpectTab(shown, {(127 - wm) / 2, "SELECT"}, true);
    ExpectTab(shown, {127 - wr, "DETECT"}, true);
    // Nothing else on the bottom rows: the line under each tab only.
    int w1 = Pixlen("_@@_");
    int line_dots = 0;
    for (int x = 0; x < DSP_COLUMNS; x++)
        line_dots += shown[8][x] & 1;
    EXPECT_EQ(line_dots, (w1 + 1) + (wm + 1) + (wr + 1));
}

// On the rotated display the left and right labels trade places: id 37 goes to the left slot and
// id 1 to the right.
TEST_F(SoftKeyTest, RotatedDisplaySwapsTheOuterLabels) {
    SetDisplayDirection(0);
    ClrScr();
    SoftKeys(1, 20, 37);
    Picture shown = TakePicture();
    SetFont(20);
    int wm = Pixlen("SELECT"), wr = Pixlen("_@@_");
    ExpectTab(shown, {0, "EXIT"}, false);
    ExpectTab(shown, {(127 - wm) / 2, "SELECT"}, false);
    ExpectTab(shown, {127 - wr, "_@@_"}, false);
}

// Slot 0 draws nothing: both bottom pages left of the middle tab, and page 7 right of it, stay
// blank.
TEST_F(SoftKeyTest, EmptySlotsDrawNothing) {
    SoftKeys(0, 29, 0);
    Picture shown = TakePicture();
    SetFont(20);
    int w = Pixlen("RESET");
    int x = (127 - w) / 2;
    ExpectTab(shown, {x, "RESET"}, true);
    EXPECT_EQ(Region(shown, 0, x, 7, 9), std::vector<int>(2 * x, 0));
    EXPECT_EQ(Region(shown, x + 5 + w, DSP_COLUMNS, 7, 8),
              std::vector<int>(DSP_COLUMNS - x - 5 - w, 0));
}

TEST_F(SoftKeyTest, LabelsByLanguage) {
    struct Case {
        u8 language_index; // sprache: 0 German, 1 English, 2 Spanish
        u8 id;
        const char* label; // null: no label
    };
    // A null label means no label exists: id 0, and id 41 past the English table. Language 5 has
    // no table and falls back to English. The ZUR string is split so that the hex escape cannot
    // take in the following C, which is a hex digit.
    const Case cases[] = {
        {1, 0, nullptr},
        {1, 1, "_@@_"},
        {1, 16, "TEST"},
        {1, 17, "Talm"},
        {1, 37, "EXIT"},
        {1, 40, "PUMP"},
        {1, 41, nullptr},
        {0, 4, "ABC@@"},
        {0, 20, "WAHL"},
        {0, 21, "\x89NDERN"},
        {0, 34, "L\x8ASCHEN"},
        {0, 37,
         "ZUR\x8B"
         "CK"},
        {0, 40, "PUMPE"},
        {2, 19, "EB"},
        {2, 26, "EMP"},
        {2, 36, "PROX"},
        {2, 24, "SI"},
        {5, 37, "EXIT"}, // no table: English
    };
    for (const Case& c : cases) {
        sprache = c.language_index;
        const char* got = SoftKeyLabel(c.id);
        if (c.label)
            EXPECT_STREQ(got, c.label) << (int)c.language_index << "/" << (int)c.id;
        else
            EXPECT_EQ(got, nullptr) << (int)c.id;
    }
}

} // namespace
