// Display driver: text in the eleven fonts, alignment, header bars, subscripts
// and the handling of characters and fonts the driver cannot draw.
#include "DisplayProbe.h"
#include "LogCapture.h"
#include "cnv.h"
#include "dsp.h"
#include "dsp_fonts.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<int>;

// Every test starts from the same display state: English strings, the display initialised,
// direction 1, normal (non-inverse) drawing and a cleared screen, so a test that changes inverse
// or direction does not leak into the next.
class DspText : public testing::Test {
protected:
    // Collects the firmware's log lines; tests clear log.text before a step whose exact messages
    // they compare.
    LogCapture log;
    void SetUp() override {
        // Head and Center look their strings up by number in this language, so the expected texts
        // "Main menu" and "User" depend on it.
        sprache = 1; // English
        LCDInit(0, 8);
        SetDisplayDirection(1);
        SetInverse(0);
        ClrScr();
    }
};

// What the proportional fonts write for a run of codes: each glyph followed by
// one blank column, on one page (font 17) or two (font 33).
Bytes Row7(const std::vector<u8>& codes) {
    Bytes v;
    for (u8 c : codes) {
        // font7p is indexed from code 0x20, so codes below 0x20 would read before the table; g[0]
        // is the glyph's width and g[1]..g[g[0]] are its column bytes.
        const u8* g = font7p[c - 0x20];
        v.insert(v.end(), g + 1, g + 1 + g[0]);
        // The blank spacing column; for '1' (width 3) this gives four bytes in all.
        v.push_back(0);
    }
    return v;
}

Bytes Row12(const std::vector<u8>& codes, int half) {
    Bytes v;
    for (u8 c : codes) {
        // rows holds the upper page's width bytes followed by the lower page's; half 0 selects the
        // first run and half 1 the second, e.g. width 7 gives rows[7..13] for half 1.
        const DynamicGlyph& g = font12pb_dynamic[c - 0x20];
        v.insert(v.end(), g.rows + half * g.width, g.rows + (half + 1) * g.width);
        v.push_back(0);
    }
    return v;
}

int Width7(u8 c) {
    // Width without the blank column that Print adds after each glyph.
    return font7p[c - 0x20][0];
}

TEST_F(DspText, RightAlignedNumbersEndAtTheirEdge) {
    // Digits are 5 columns wide, "1" only 3.
    struct Case {
        const char* text;
        int start;
    };
    // Right alignment ends the text at column 129: "20" takes 5+1+5+1 = 12 columns and starts at
    // 117, "12" takes 3+1+5+1 = 10 and starts at 119.
    const Case cases[] = {{"20", 117}, {"12", 119}};
    SetFont(17);
    for (const Case& c : cases) {
        ClrScr();
        Print('r', 129, 2, c.text);
        EXPECT_EQ(print_left, c.start) << c.text;
        Bytes want = Row7({(u8)c.text[0], (u8)c.text[1]});
        EXPECT_EQ(ShownBytes(c.start, 129, 2), want) << c.text;
        // Every dot on the screen lies inside the text's span on page 2 (rows 16 to 23), so
        // nothing was drawn outside it.
        EXPECT_EQ(DotsIn(0, 132, 0, 65), DotsIn(c.start, 129, 16, 24)) << c.text;
        // After a right-aligned print the cursor stays at the right edge, on the text's page.
        EXPECT_EQ(dmc.Column(), 129);
        EXPECT_EQ(dmc.Page(), 2);
    }
}

TEST_F(DspText, LeftAndCentredAlignment) {
    SetFont(17);
    Print('l', 10, 3, "AB");
    EXPECT_EQ(print_left, 10);
    EXPECT_EQ(ShownBytes(10, 10 + Pixlen("AB"), 3), Row7({'A', 'B'}));

    u16 w = Pixlen("Wide");
    // Centring starts at 66 minus half the width, rounded down by the integer division.
    Print('z', 66, 5, "Wide");
    EXPECT_EQ(print_left, 66 - w / 2);
    EXPECT_EQ(ShownBytes(print_left, print_left + w, 5), Row7({'W', 'i', 'd', 'e'}));
}

TEST_F(DspText, EmptyHeaderIsOneBarWithAGapAtTheCentre) {
    SetFont(17);
    PrintHeader("");
    // Expected row for an empty title: columns 0 and 1 blank, bars over 2..63, a three-column gap
    // at 64..66, bars over 67..129, and columns 130 and 131 blank, 132 columns in all.
    Bytes want = Repeat(0, 2);
    for (int x = 2; x <= 63; x++)
        want.push_back(0x14);
    want.insert(want.end(), {0, 0, 0});
    for (int x = 67; x <= 129; x++)
        want.push_back(0x14);
    want.insert(want.end(), {0, 0});
    EXPECT_EQ(ShownBytes(0, 132, 0), want);
}

TEST_F(DspText, HeaderFramesTheTitleUpToColumn129) {
    SetFont(17);
    Head(155); // "Main menu"
    u16 w = Pixlen("Main menu");
    // The title is centred as Print 'z' does it, starting at 66 - w/2, and w includes the blank
    // after its last glyph.
    u8 start = (u8)(66 - w / 2);
    u8 end = (u8)(start + w);
    // The bar runs from column 2 up to two columns before the title, and those two are left blank.
    EXPECT_EQ(ShownBytes(2, start - 2, 0), Repeat(0x14, start - 4));
    EXPECT_EQ(ShownBytes(start - 2, start, 0), Repeat(0, 2));
    EXPECT_EQ(ShownBytes(start, end, 0), Row7({'M', 'a', 'i', 'n', ' ', 'm', 'e', 'n', 'u'}));
    // One more blank column follows the title's own trailing column, then the bar runs to column
    // 129 inclusive.
    EXPECT_EQ(ShownByte(end, 0), 0);
    EXPECT_EQ(ShownBytes(end + 1, 130, 0), Repeat(0x14, 129 - end));
    EXPECT_EQ(ShownBytes(130, 132, 0), Repeat(0, 2));
}

TEST_F(DspText, HeaderBarsAreComplementedInInverseMode) {
    SetFont(17);
    SetInverse(1);
    PrintHeader("");
    // Inverse mode complements every header column: the bar byte 0x14 becomes 0xEB and the gap
    // columns become 0xFF.
    EXPECT_EQ(ShownBytes(2, 64, 0), Repeat(0xEB, 62));
    EXPECT_EQ(ShownBytes(64, 67, 0), Repeat(0xFF, 3));
    EXPECT_EQ(ShownBytes(67, 130, 0), Repeat(0xEB, 63));
}

TEST_F(DspText, WideHeadersDropTheBarsThatNoLongerFit) {
    // The leading bar needs a start column above 4, the closing one an end
    // below 129.
    struct Case {
        std::string text;
        int width;
        int start;
    };
    const Case cases[] = {
        {std::string(20, '0') + "i", 122, 5},
        {std::string(20, '0') + "1", 124, 4},
        {std::string(21, '0'), 126, 3},
    };
    SetFont(17);
    for (const Case& c : cases) {
        ClrScr();
        // Columns 129..131 are filled with 0xFF before the header, so the expectations can tell
        // which of them the header overwrites.
        SetXY(129, 0);
        LCDFill(0xFF, 3); // shows what the header leaves alone
        // Twenty '0's at 6 columns each make 120, plus 2 for 'i' or 4 for '1'; twenty-one '0's
        // make 126. The centred starts are therefore 66-61 = 5, 66-62 = 4 and 66-63 = 3.
        ASSERT_EQ(Pixlen(c.text.c_str()), c.width);
        PrintHeader(c.text.c_str());
        EXPECT_EQ(print_left, c.start);
        int end = c.start + c.width;
        if (c.start > 4) {
            // With start 5: blanks at 0 and 1, a one-column bar at 2, then the two blank columns
            // before the title.
            EXPECT_EQ(ShownBytes(0, c.start, 0), (Bytes{0, 0, 0x14, 0, 0}));
        } else {
            EXPECT_EQ(DotsIn(0, c.start, 0, 8), 0) << c.width;
        }
        if (end < 129) {
            // Index 0 is the blank after the title, the bar runs up to column 129, and the last
            // two entries stay at the 0xFF written before.
            Bytes want = Repeat(0x14, 132 - end);
            want[0] = 0;
            want[131 - end] = want[130 - end] = 0xFF;
            EXPECT_EQ(ShownBytes(end, 132, 0), want) << c.width;
        } else {
            // With the end at 129 nothing is drawn from there on, so the 0xFF columns remain.
            EXPECT_EQ(ShownBytes(end, 132, 0), Repeat(0xFF, 132 - end)) << c.width;
        }
    }
}

TEST_F(DspText, DigitsAfterALetterBecomeSubscripts) {
    struct Case {
        const char* text;
        std::vector<u8> codes;
    };
    const Case cases[] = {
        {"O2", {'O', 0x81}},
        {"2O", {'2', 'O'}},
        {"H2S", {'H', 0x81, 'S'}},
        {"C10H22", {'C', 0x80, 0x7F, 'H', 0x81, 0x81}},
        {"2 O2", {'2', ' ', 'O', 0x81}},
        {"O-2", {'O', '-', '2'}},
    };
    // In these cases the subscript code is 0x7F plus the digit ('0' is 0x7F, '1' 0x80, '2' 0x81).
    // A digit converts after a letter or after another subscript digit; at the start, after a
    // space or after '-' it stays plain.
    for (const Case& c : cases) {
        ClrScr();
        // Fonts 0x23 and 0x13 differ from 0x21 and 0x11 only in bit 1, and only they convert; 0x23
        // draws two pages (the Row12 halves on pages 2 and 3), 0x13 draws one.
        SetFont(0x23);
        Print('l', 0, 2, c.text);
        Bytes up = Row12(c.codes, 0), low = Row12(c.codes, 1);
        EXPECT_EQ(ShownBytes(0, (unsigned)up.size(), 2), up) << c.text;
        EXPECT_EQ(ShownBytes(0, (unsigned)low.size(), 3), low) << c.text;
        // Pixlen measures the converted codes as well, so alignment uses the subscript widths.
        EXPECT_EQ(Pixlen(c.text), up.size()) << c.text;

        ClrScr();
        SetFont(0x13);
        Print('l', 0, 2, c.text);
        Bytes row = Row7(c.codes);
        EXPECT_EQ(ShownBytes(0, (unsigned)row.size(), 2), row) << c.text;
        EXPECT_EQ(Pixlen(c.text), row.size()) << c.text;
    }
}

TEST_F(DspText, PlainFontsKeepDigitsAsTheyAre) {
    SetFont(0x21);
    Print('l', 0, 0, "O2");
    EXPECT_EQ(ShownBytes(0, (unsigned)Row12({'O', '2'}, 0).size(), 0), Row12({'O', '2'}, 0));
    SetFont(0x11);
    Print('l', 0, 4, "O2");
    EXPECT_EQ(ShownBytes(0, (unsigned)Row7({'O', '2'}).size(), 4), Row7({'O', '2'}));
}

TEST_F(DspText, LineBreaksMoveByTheFontHeightAndRealign) {
    SetFont(33);
    // Font 33 is two pages high, so the second line starts on page 1+2 = 3, and each line is
    // centred on its own width.
    Print('z', 66, 1, "MMMM\nI");
    u16 w2 = Pixlen("I");
    EXPECT_EQ(print_left, 66 - w2 / 2);
    EXPECT_EQ(ShownBytes(print_left, print_left + w2, 3), Row12({'I'}, 0));
    EXPECT_EQ(ShownBytes(print_left, print_left + w2, 4), Row12({'I'}, 1));
    // The cursor ends after the last line, on that line's upper page.
    EXPECT_EQ(dmc.Column(), print_left + w2); // end of the last line
    EXPECT_EQ(dmc.Page(), 3);
    u16 w1 = Pixlen("MMMM");
    EXPECT_EQ(ShownBytes(66 - w1 / 2, 66 - w1 / 2 + w1, 1), Row12({'M', 'M', 'M', 'M'}, 0));

    ClrScr();
    SetFont(17);
    // Font 17 advances one page per line: "A" on page 0, "BC" on 1, the empty line leaves page 2
    // (rows 16..23) blank, and "D" lands on 3; each line is right-aligned to column 100 on its
    // own.
    Print('r', 100, 0, "A\nBC\n\nD");
    EXPECT_EQ(ShownBytes(100 - Pixlen("A"), 100, 0), Row7({'A'}));
    EXPECT_EQ(ShownBytes(100 - Pixlen("BC"), 100, 1), Row7({'B', 'C'}));
    EXPECT_EQ(DotsIn(0, 132, 16, 24), 0);
    EXPECT_EQ(ShownBytes(100 - Pixlen("D"), 100, 3), Row7({'D'}));
}

TEST_F(DspText, NullTextDrawsNothingAndKeepsTheCursor) {
    SetFont(17);
    SetXY(12, 3);
    // A null text draws nothing and leaves the cursor where SetXY put it, not at (40, 5).
    Print('l', 40, 5, nullptr);
    EXPECT_EQ(DotsIn(0, 132, 0, 65), 0);
    EXPECT_EQ(dsp.column, 12);
    EXPECT_EQ(dsp.page, 3);
    EXPECT_EQ(Pixlen(nullptr), 0);
}

TEST_F(DspText, ShortcutsPrintAtTheCursorOrTheCentre) {
    SetFont(33);
    SetXY(5, 6);
    // Print_ draws at the current cursor, (5, 6) here, in the current font.
    Print_("A");
    EXPECT_EQ(ShownBytes(5, 5 + Pixlen("A"), 6), Row12({'A'}, 0));

    PrintWithFont('l', 0, 0, 17, "B");
    // The font given to PrintWithFont remains the current font afterwards.
    EXPECT_EQ(dsp.font, 17);
    EXPECT_EQ(ShownBytes(0, Pixlen("B"), 0), Row7({'B'}));

    // Centres string 157 on page 2 in the current font, which is 17 after the previous call.
    Center(2, 157); // "User"
    u16 w = Pixlen("User");
    EXPECT_EQ(print_left, 66 - w / 2);
    EXPECT_EQ(ShownBytes(print_left, print_left + w, 2), Row7({'U', 's', 'e', 'r'}));
}

TEST_F(DspText, LineCount) {
    struct Case {
        const char* text;
        int lines;
    };
    // Each newline starts one more line, so a trailing newline counts a second, empty line; empty
    // text and null both count as one line.
    const Case cases[] = {{"", 1},   {"abc", 1},  {"a\nb\nc", 3},
                          {"\n", 2}, {"ab\n", 2}, {nullptr, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CountLines(c.text), c.lines) << (c.text ? c.text : "(null)");
}

TEST_F(DspText, PixlenSumsTheFirstLineModulo256) {
    struct Case {
        u8 font;
        std::string text;
        int width;
    };
    // Worked widths: font 17 "1\n2222" stops at the newline (3+1 = 4); font 18 cells are 6 wide
    // and font 34 cells 10; font 81 uses the big table from code 0x2B, with '1' 28+1, '.' 7+1, ','
    // 25+1, ':' 21+1 and '/' 25+1; thirty font-34 cells make 300, which wraps to 44.
    const Case cases[] = {
        {17, "20", 12},
        {17, "12", 10},
        {17, "", 0},
        {17, "1\n2222", 4},
        {16, "12:30", 18},
        {16, "AM", 10},
        {16, "- P", 10},
        {18, "i1W", 18},
        {34, "i1W", 30},
        {20, "1", 4},
        {36, "1", 4},
        {65, "1", font12pb_dynamic['1' - 0x20].width + 1},
        {81, "1.5", 29 + 8 + 29},
        {81, ",:/", 26 + 22 + 26},
        {16, "1x", 5},                      // illegal: 1 pixel
        {17, "A\x01", Width7('A') + 1 + 1}, // illegal: 1 pixel
        {0x15, "abc", 3},                   // unknown font: 1 per character
        {34, std::string(30, 'x'), 300 - 256},
    };
    for (const Case& c : cases) {
        SetFont(c.font);
        EXPECT_EQ(Pixlen(c.text.c_str()), c.width) << (int)c.font << " '" << c.text << "'";
    }
}

TEST_F(DspText, IllegalCharactersAreLoggedAndSkipped) {
    struct Case {
        u8 font;
        u8 code;
    };
    const Case cases[] = {{16, 'x'},  {16, '.'}, {17, 0x1F}, {17, 0xA8},
                          {33, 0xFF}, {81, 'A'}, {81, '*'},  {81, '<'}};
    // Each case pairs a font with a code it has no glyph for. PrintChar returns an advance of 0,
    // logs the code and font in decimal, and draws nothing.
    for (const Case& c : cases) {
        log.text.clear();
        SetXY(10, 2);
        EXPECT_EQ(PrintChar(c.code, c.font), 0) << (int)c.font << " " << (int)c.code;
        EXPECT_EQ(log.text, "*** Illegal character #" + std::to_string(c.code) + " in font " +
                                std::to_string(c.font) + "\n");
        EXPECT_EQ(DotsIn(0, 132, 0, 65), 0);
    }

    // Print counts the illegal one as 1 pixel for alignment but draws nothing.
    log.text.clear();
    SetFont(17);
    // The literal is split so that "\x01" is not read together with the following "B" as the
    // single hex escape \x01B.
    Print('l', 0, 0,
          "A\x01"
          "B");
    EXPECT_TRUE(log.contains("*** Illegal character #1 in font 17\n"));
    // A and B end up adjacent: the illegal code drew nothing and did not move the cursor, although
    // Pixlen counts it as one column.
    EXPECT_EQ(ShownBytes(0, Pixlen("AB"), 0), Row7({'A', 'B'}));
}

TEST_F(DspText, UnknownFontsAreLoggedAndDrawNothing) {
    // Every character printed in an unknown font is logged once, so "ab" gives two lines.
    for (u8 font : {0x00, 0x15, 0x25, 0x42, 0xFF}) {
        log.text.clear();
        EXPECT_EQ(PrintChar('A', font), 0);
        EXPECT_EQ(log.text, "*** Unknown font " + std::to_string(font) + "\n");
    }
    log.text.clear();
    SetFont(0x15);
    Print('l', 0, 0, "ab");
    EXPECT_EQ(log.text, "*** Unknown font 21\n*** Unknown font 21\n");
    EXPECT_EQ(DotsIn(0, 132, 0, 65), 0);
}

TEST_F(DspText, SmallDigitsRunMIntoItsAdvance) {
    // ClrBlack sets every dot, so a column the glyph writes as blank shows as 0 and a column it
    // does not touch stays 0xFF.
    ClrBlack();
    SetXY(0, 0);
    EXPECT_EQ(PrintChar('M', 16), 6);
    // font3p entries hold a width byte followed by columns; index 13 is 'M' here, index 1 is '1'
    // and index 10 is ':'.
    Bytes m(font3p[13] + 1, font3p[13] + 6);
    // In font 16 'M' advances 6 but writes only its 5 glyph columns, so the sixth keeps the black
    // 0xFF; '1' and ':' do write a blank 0 column after their glyph.
    EXPECT_EQ(ShownBytes(0, 6, 0), (Bytes{m[0], m[1], m[2], m[3], m[4], 0xFF}));
    SetXY(10, 0);
    EXPECT_EQ(PrintChar('1', 16), 4);
    EXPECT_EQ(ShownBytes(10, 14, 0), (Bytes{font3p[1][1], font3p[1][2], font3p[1][3], 0}));
    SetXY(20, 0);
    EXPECT_EQ(PrintChar(':', 16), 2);
    EXPECT_EQ(ShownBytes(20, 22, 0), (Bytes{font3p[10][1], 0}));
}

TEST_F(DspText, FixedCellsOfTheSmallFont) {
    struct Case {
        u8 code;
        bool narrow;
    };
    for (Case c : {Case{'i', true}, Case{'1', true}, Case{'W', false}, Case{'c', false}}) {
        ClrBlack();
        SetXY(30, 1);
        // Font 18 draws a fixed 6-column cell. A glyph narrower than 4 gets one blank column, its
        // 3 columns and two blanks; a wider one takes 5 columns and one blank. Column 36 keeps
        // 0xFF, so exactly six columns are written.
        EXPECT_EQ(PrintChar(c.code, 18), 6);
        const u8* g = font7p[c.code - 0x20];
        ASSERT_EQ(g[0] < 4, c.narrow) << c.code;
        Bytes want =
            c.narrow ? Bytes{0, g[1], g[2], g[3], 0, 0} : Bytes{g[1], g[2], g[3], g[4], g[5], 0};
        EXPECT_EQ(ShownBytes(30, 36, 1), want) << c.code;
        EXPECT_EQ(ShownByte(36, 1), 0xFF);
    }
}

TEST_F(DspText, BarFontIsWhiteOnBlackAndShiftedWhenUpright) {
    struct Case {
        u8 direction;
        u8 inverse;
    };
    const Case cases[] = {{1, 0}, {0, 0}, {1, 1}};
    const u8* g = font7p['E' - 0x20];
    for (const Case& c : cases) {
        dsp.direction = c.direction; // the rendering only; the controller stays upright
        SetInverse(c.inverse);
        ClrScr();
        SetXY(0, 0);
        // Font 20 advances by the glyph width plus one.
        EXPECT_EQ(PrintChar('E', 20), g[0] + 1);
        Bytes want;
        for (int i = 0; i < g[0]; i++) {
            // Upright (direction 1) shifts each column byte left by one, e.g. 0x3E becomes 0x7C.
            // Normal mode then complements it to white on black (0x83); inverse mode leaves it as
            // it is.
            u8 b = c.direction == 1 ? (u8)(g[1 + i] << 1) : g[1 + i];
            want.push_back(c.inverse ? b : (u8)~b);
        }
        // The spacing column is black (0xFF) in normal mode and 0x00 in inverse mode.
        want.push_back(c.inverse ? 0x00 : 0xFF);
        EXPECT_EQ(ShownBytes(0, g[0] + 1, 0), want) << (int)c.direction << (int)c.inverse;
    }
}

TEST_F(DspText, LowFontBlanksTheUpperPage) {
    ClrBlack();
    SetXY(50, 2);
    const u8* g = font7p['A' - 0x20];
    // Font 36 draws the glyph on the lower of its two pages and writes blanks over the same
    // columns of the upper page; the column after them is left black.
    EXPECT_EQ(PrintChar('A', 36), g[0] + 1);
    EXPECT_EQ(ShownBytes(50, 51 + g[0], 2), Repeat(0, g[0] + 1));
    EXPECT_EQ(ShownBytes(50, 51 + g[0], 3), Row7({'A'}));
    EXPECT_EQ(ShownByte(51 + g[0], 2), 0xFF);
}

TEST_F(DspText, BoldFixedCellsCentreTheGlyph) {
    for (u8 code : {(u8)'i', (u8)'A', (u8)'M', (u8)'W'}) {
        const DynamicGlyph& g = font12pb_dynamic[code - 0x20];
        ASSERT_LT(g.width, 10);
        // The 10-column cell centres the glyph: width 7 gives (10-7)/2 = 1 blank column before it
        // and 2 after, on both pages.
        int before = (10 - g.width) / 2;
        ClrBlack();
        SetXY(20, 4);
        EXPECT_EQ(PrintChar(code, 34), 10);
        for (int half = 0; half < 2; half++) {
            Bytes want = Repeat(0, before);
            want.insert(want.end(), g.rows + half * g.width, g.rows + (half + 1) * g.width);
            want.resize(10, 0);
            EXPECT_EQ(ShownBytes(20, 30, 4 + half), want) << code;
            EXPECT_EQ(ShownByte(30, 4 + half), 0xFF);
        }
    }
}

TEST_F(DspText, DoubleHeightStretchesEveryBit) {
    struct Case {
        u8 byte;
        u8 high;
        int expected;
    };
    const Case cases[] = {{0x00, 0, 0x00}, {0x01, 0, 0x03}, {0x80, 1, 0xC0}, {0xA5, 0, 0x33},
                          {0xA5, 1, 0xCC}, {0xFF, 1, 0xFF}, {0x0F, 1, 0x00}};
    // DoubleScale takes the low nibble (high 0) or the high nibble (high 1) and doubles each bit:
    // 0xA5's low nibble 0101 gives 0x33, its high nibble 1010 gives 0xCC, and 0x0F has an empty
    // high nibble, so it gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(DoubleScale(c.byte, c.high), c.expected) << (int)c.byte << " " << (int)c.high;

    // Every column of the 16-row glyph becomes 32 rows: dot r at rows 2r and 2r+1.
    const DynamicGlyph& g = font12pb_dynamic['B' - 0x20];
    SetXY(40, 2);
    // Font 65 draws the 12pb glyph at double height from page 2, so dot row r becomes screen rows
    // 16+2r and 17+2r.
    EXPECT_EQ(PrintChar('B', 65), g.width + 1);
    for (unsigned x = 0; x < g.width; x++)
        for (unsigned r = 0; r < 16; r++) {
            bool dot = (g.rows[(r / 8) * g.width + x] >> (r % 8)) & 1;
            EXPECT_EQ(dmc.GetPixel(40 + x, 16 + 2 * r, false), dot) << x << "," << r;
            EXPECT_EQ(dmc.GetPixel(40 + x, 17 + 2 * r, false), dot) << x << "," << r;
        }
    // The spacing column is blank over all 32 rows.
    EXPECT_EQ(DotsIn(40 + g.width, 41 + g.width, 16, 48), 0);
}

TEST_F(DspText, ZeroWidthGlyphLeavesOneBlankColumnPerRow) {
    // Code 0x7D has an empty glyph in the 12pb table.
    ASSERT_EQ(font12pb_dynamic[0x7D - 0x20].width, 0);
    ClrBlack();
    SetXY(10, 1);
    // It still advances one column and blanks it over the 32 rows of pages 1..4 (rows 8..39),
    // while the neighbouring columns keep all 32 black dots.
    EXPECT_EQ(PrintChar(0x7D, 65), 1);
    EXPECT_EQ(DotsIn(10, 11, 8, 40), 0);
    EXPECT_EQ(DotsIn(11, 12, 8, 40), 32);
    EXPECT_EQ(DotsIn(9, 10, 8, 40), 32);
}

TEST_F(DspText, BigDigitsFillFivePagesWithSeparators) {
    for (u8 inverse : {0, 1}) {
        // The big table starts at code 0x2B. Font 81 writes five pages of glyph rows from the
        // cursor's page on, plus one blank column, and complements all of it in inverse mode.
        const DynamicGlyph& g = font40xb_dynamic['7' - 0x2B];
        SetInverse(inverse);
        ClrScr();
        SetXY(30, 2);
        EXPECT_EQ(PrintChar('7', 81), g.width + 1);
        for (unsigned r = 0; r < 5; r++) {
            Bytes want(g.rows + r * g.width, g.rows + (r + 1) * g.width);
            want.push_back(0);
            if (inverse)
                for (int& b : want)
                    b ^= 0xFF;
            EXPECT_EQ(ShownBytes(30, 31 + g.width, 2 + r), want) << r;
        }
    }
}

TEST_F(DspText, InverseTextIsComplementedWithItsSpacing) {
    SetInverse(1);
    ClrScr();
    SetFont(17);
    Print('l', 0, 1, "Hi");
    Bytes want = Row7({'H', 'i'});
    // Inverse mode complements the spacing columns too, not only the glyph columns.
    for (int& b : want)
        b ^= 0xFF;
    EXPECT_EQ(ShownBytes(0, (unsigned)want.size(), 1), want);
}

TEST_F(DspText, GlyphTablesFollowTheGeometry) {
    for (int c = '0'; c <= '9'; c++)
        EXPECT_EQ(font7p[c - 0x20][0], c == '1' ? 3 : 5) << (char)c;
    for (int c = 0x7F; c <= 0x88; c++) {
        // Codes 0x7F..0x88 are the subscript digits, 3 columns wide in font7p and 5 in the 12pb
        // table.
        EXPECT_EQ(font7p[c - 0x20][0], 3) << c;
        EXPECT_EQ(font12pb_dynamic[c - 0x20].width, 5) << c;
    }
    const int big[17] = {27, 25, 22, 7, 25, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 21, 21};
    // Widths of the big font's 17 glyphs, from code 0x2B onward.
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(font40xb_dynamic[i].width, big[i]) << (char)(i + 0x2B);

    // The bottom row of each line stays clear: lines do not touch, and the
    // bar font can shift its glyphs down by one row without losing any.
    for (int i = 0; i < 136; i++) {
        // The 136 entries cover codes 0x20 to 0xA7. The font7p check reads five columns whatever
        // the glyph's width; the 12pb check reads only the lower-page bytes.
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(font7p[i][1 + x] & 0x80, 0) << i + 0x20;
        const DynamicGlyph& g = font12pb_dynamic[i];
        for (int x = 0; x < g.width; x++)
            EXPECT_EQ(g.rows[g.width + x] & 0x80, 0) << i + 0x20;
    }
    // Every character of the set can be drawn.
    for (int c = 0x21; c <= 0xA7; c++) {
        // 0x7D has an empty glyph, and 0x7E is left out as well.
        if (c == 0x7D || c == 0x7E)
            continue;
        int ink7 = 0, ink12 = 0;
        for (int x = 0; x < 5; x++)
            ink7 |= font7p[c - 0x20][1 + x];
        const DynamicGlyph& g = font12pb_dynamic[c - 0x20];
        for (int x = 0; x < 2 * g.width; x++)
            ink12 |= g.rows[x];
        EXPECT_NE(ink7, 0) << c;
        EXPECT_NE(ink12, 0) << c;
    }
}

// One character as drawn at the top left, as rows of '#' and '.', cut to the
// dots it set.
std::vector<std::string> Drawn(u8 font, char c) {
    // The scan covers (font >> 4) pages, e.g. 5 pages (40 rows) for font 81, and the first 40
    // columns. If nothing is drawn, x0 stays above x1 and the result is empty.
    ClrScr();
    const char text[2] = {c, 0};
    PrintWithFont('l', 0, 0, font, text);
    int x0 = 999, x1 = -1, y0 = 999, y1 = -1;
    for (int y = 0; y < (font >> 4) * 8; y++)
        for (int x = 0; x < 40; x++)
            if (dmc.GetPixel(x, y, false)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    std::vector<std::string> rows;
    for (int y = y0; y <= y1; y++) {
        std::string r;
        for (int x = x0; x <= x1; x++)
            r += dmc.GetPixel(x, y, false) ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

// Clear areas that do not reach the edge of the glyph's box.
int Holes(std::vector<std::string> g) {
    // Takes the picture by value, so the marks never reach the caller's copy.
    const int h = (int)g.size(), w = h ? (int)g[0].size() : 0;
    std::vector<std::pair<int, int>> todo;
    // An explicit-stack, four-neighbour flood fill that turns connected '.' dots into 'o'.
    auto fill = [&](int x, int y) {
        todo.push_back({x, y});
        while (!todo.empty()) {
            auto [cx, cy] = todo.back();
            todo.pop_back();
            if (cx < 0 || cy < 0 || cx >= w || cy >= h || g[cy][cx] != '.')
                continue;
            g[cy][cx] = 'o';
            todo.insert(todo.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
        }
    };
    // Every clear dot connected to the box's border is marked first, so only enclosed areas remain
    // as '.'.
    for (int x = 0; x < w; x++)
        fill(x, 0), fill(x, h - 1);
    for (int y = 0; y < h; y++)
        fill(0, y), fill(w - 1, y);
    int holes = 0;
    // Each remaining '.' starts a new hole and is flooded at once, so a hole is counted once
    // however many dots it has.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (g[y][x] == '.')
                holes++, fill(x, y);
    return holes;
}

TEST_F(DspText, BigFontDrawsCommaAndSlashAsLessThanAndPercent) {
    // "," of the battery view: a point at the left, half-way down, opening to
    // the right. "/": a percent sign, a slash between two rings.
    std::vector<std::string> lt = Drawn(81, ',');
    ASSERT_GE(lt.size(), 20u);
    // The middle row decides the point and the opening; the right column must have ink in its top
    // quarter and in its bottom quarter, but not at the middle.
    const size_t mid = lt.size() / 2, right = lt[0].size() - 1;
    std::string left_column, right_column;
    for (const std::string& r : lt)
        left_column += r[0], right_column += r[right];
    EXPECT_EQ(left_column[0], '.');
    EXPECT_EQ(left_column[lt.size() - 1], '.');
    EXPECT_EQ(left_column[mid], '#');
    EXPECT_LT(right_column.find('#'), lt.size() / 4);
    EXPECT_GT(right_column.rfind('#'), lt.size() * 3 / 4);
    EXPECT_EQ(right_column[mid], '.');
    // A percent sign gives two enclosed rings; the slash between them encloses nothing.
    EXPECT_EQ(Holes(Drawn(81, '/')), 2);
}

TEST_F(DspText, UnderRangeMarkIsTheDownArrowOfTheOverRangeMark) {
    // The monitor's range marks: over range "^^^^" (fonts 17, 34) or "::::"
    // (81); under range four backslashes or ";;;;". The under-range glyph is
    // the over-range arrow turned upside down.
    struct Case {
        u8 font;
        char over, under;
    };
    const Case cases[] = {{17, '^', '\\'}, {34, '^', '\\'}, {81, ':', ';'}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.font);
        std::vector<std::string> up = Drawn(c.font, c.over);
        std::vector<std::string> down = Drawn(c.font, c.under);
        ASSERT_FALSE(up.empty());
        // An arrow: symmetric, widest near its point.
        size_t widest = 0, width = 0;
        for (size_t y = 0; y < up.size(); y++) {
            // Every row reads the same reversed, so the arrow is symmetric left to right.
            EXPECT_EQ(up[y], std::string(up[y].rbegin(), up[y].rend())) << y;
            size_t n = (size_t)std::count(up[y].begin(), up[y].end(), '#');
            if (n > width)
                width = n, widest = y;
        }
        // The widest row lies in the upper half, so the point is at the top.
        EXPECT_LT(widest, up.size() / 2);
        // Flipping the up arrow's rows top to bottom must give exactly the down arrow.
        EXPECT_EQ(down, std::vector<std::string>(up.rbegin(), up.rend()));
    }
    // In the small font it is the soft keys' down arrow.
    EXPECT_EQ(Drawn(17, '\\'), Drawn(17, '@'));
}

TEST_F(DspText, CapitalUmlautsStandTallerThanSmallOnes) {
    // The small font has one row above the small letters: a capital umlaut
    // fills it under its dots, a small one keeps it clear ("ÄNDERN", "ZURÜCK").
    struct Case {
        u8 capital, small;
    };
    // The capitals 0x89..0x8B pair with the small letters 0x8C..0x8E.
    const Case cases[] = {{0x89, 0x8C}, {0x8A, 0x8D}, {0x8B, 0x8E}};
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.capital);
        std::vector<std::string> big = Drawn(17, (char)c.capital);
        std::vector<std::string> small = Drawn(17, (char)c.small);
        // A capital umlaut is 7 rows high from its dots down and has ink in row 1; the small
        // letter's row 1 stays clear.
        EXPECT_EQ(big.size(), 7u);
        EXPECT_NE(big[1].find('#'), std::string::npos);
        EXPECT_EQ(small[1].find('#'), std::string::npos);
    }
}

} // namespace
