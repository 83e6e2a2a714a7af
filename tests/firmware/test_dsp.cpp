// Display driver: controller set-up, cursor and the drawing primitives, checked
// on the emulated controller.
#include "DisplayProbe.h"
#include "LogCapture.h"
#include "dsp.h"
#include "dsp_fonts.h"
#include "ioavr.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from an initialised, upright, non-inverted and cleared display; LogCapture
// collects any log output.
class Dsp : public testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        LCDInit(0, 8);
        SetDisplayDirection(1);
        SetInverse(0);
        ClrScr();
    }
};

TEST_F(Dsp, InitTurnsTheDisplayOnWithTheContrastCapped) {
    struct Case {
        u8 contrast;
        int expected;
    };
    // Values up to 20 pass through unchanged; anything above falls back to 8, so 21 and 255 both
    // give 8.
    const Case cases[] = {{0, 0}, {8, 8}, {20, 20}, {21, 8}, {255, 8}};
    for (const Case& c : cases) {
        LCDInit(0, c.contrast);
        EXPECT_EQ(dmc.Contrast(), c.expected) << (int)c.contrast;
        EXPECT_EQ(dmc.DisplayOn(), 1);
        EXPECT_EQ(dmc.Page(), 0);
        EXPECT_EQ(dmc.SegmentReverse(), 0); // 0xA1: upright on this panel
        EXPECT_EQ(dmc.CommonReverse(), 0);
    }
}

TEST_F(Dsp, HardwareResetPulsesTheResetLine) {
    // Known port values beforehand show which bits LCDInit changes.
    PORTC = 0x30;
    DDRC = 0x02;
    DDRA = 0x00;
    int writes = PORTC.write_count;

    LCDInit(0, 8);
    EXPECT_EQ(PORTC.write_count, writes); // no pulse without the flag

    // With the flag set there are two writes: 0x30 with bit 0 low, then 0x31 with it high; DDRC
    // goes from 0x02 to 0xF3 and every DDRA pin becomes an output.
    LCDInit(1, 8);
    EXPECT_EQ(PORTC.write_count, writes + 2);
    EXPECT_EQ(PORTC.previous, 0x30); // reset held low in between
    EXPECT_EQ(PORTC.value, 0x31);
    EXPECT_EQ(DDRC.value, 0xF3);
    EXPECT_EQ(DDRA.value, 0xFF);
}

TEST_F(Dsp, ContrastAboveTwentyFallsBackToEight) {
    struct Case {
        u8 level;
        int expected;
    };
    const Case cases[] = {{20, 20}, {21, 8}, {0, 0}, {7, 7}, {200, 8}};
    for (const Case& c : cases) {
        SetContrast(c.level);
        EXPECT_EQ(dmc.Contrast(), c.expected) << (int)c.level;
    }
}

TEST_F(Dsp, DirectionTwoTogglesAndTwiceComesBack) {
    EXPECT_EQ(SetDisplayDirection(2), 0);
    EXPECT_EQ(GetDisplayDirection(), 0);
    EXPECT_EQ(dmc.StartLine(), 56u);
    EXPECT_EQ(dmc.SegmentReverse(), 1);
    EXPECT_EQ(dmc.CommonReverse(), 1);

    EXPECT_EQ(SetDisplayDirection(2), 1);
    EXPECT_EQ(GetDisplayDirection(), 1);
    EXPECT_EQ(dmc.StartLine(), 0u);
    EXPECT_EQ(dmc.SegmentReverse(), 0);
    EXPECT_EQ(dmc.CommonReverse(), 0);
}

TEST_F(Dsp, CursorCommandsReachTheController) {
    // SetXY updates both the controller and the driver's own copy in dsp.column and dsp.page.
    SetXY(0x9A, 5);
    EXPECT_EQ(dmc.Column(), 0x9A);
    EXPECT_EQ(dmc.Page(), 5);
    EXPECT_EQ(dsp.column, 0x9A);
    EXPECT_EQ(dsp.page, 5);

    SetXYNextRow();
    EXPECT_EQ(dmc.Column(), 0x9A);
    EXPECT_EQ(dmc.Page(), 6);

    SetX(3);
    EXPECT_EQ(dmc.Column(), 3);
    EXPECT_EQ(dmc.Page(), 6);
    SetY(1);
    EXPECT_EQ(dmc.Column(), 3);
    EXPECT_EQ(dmc.Page(), 1);
}

TEST_F(Dsp, ScrollStepsThroughTheStartLines) {
    // Scroll subtracts from the start line, so 9 - 5 = 4; with 0 the start line stays at 9.
    SetStartLine(9);
    Scroll(0);
    EXPECT_EQ(dmc.StartLine(), 9u); // nothing sent
    Scroll(5);
    EXPECT_EQ(dmc.StartLine(), 4u);
}

TEST_F(Dsp, ClearingFillsAllNinePagesAndHomesTheCursor) {
    struct Case {
        void (*clear)();
        u8 inverse;
        int expected;
    };
    const Case cases[] = {
        {ClrScr, 0, 0x00}, {ClrScr, 1, 0xFF}, {ClrBlack, 0, 0xFF}, {ClrBlack, 1, 0x00}};
    for (const Case& c : cases) {
        SetInverse(c.inverse);
        SetXY(40, 3);
        c.clear();
        // 132 columns by 65 rows: eight full pages plus one row of the ninth. In inverse mode
        // ClrScr sets every dot and ClrBlack clears them.
        int want_dots = c.expected ? 132 * 65 : 0;
        EXPECT_EQ(DotsIn(0, 132, 0, 65), want_dots) << (int)c.inverse;
        EXPECT_EQ(dmc.Column(), 0);
        EXPECT_EQ(dsp.column, 0);
    }
}

// Inverse mode complements both calls: 0x0F is drawn as 0xF0 and 0x01 as 0xFE. Columns 10 to 16
// receive 2 + 3 + 1 + 1 bytes, and column 17 stays 0.
TEST_F(Dsp, FillAndBltFollowTheInverseMode) {
    const u8 bytes[] = {0x01, 0x80, 0x3C};
    SetXY(10, 2);
    LCDFill(0x0F, 2);
    LCDBlt(bytes, 3);
    SetInverse(1);
    LCDFill(0x0F, 1);
    LCDBlt(bytes, 1);
    EXPECT_EQ(ShownBytes(10, 17, 2), (std::vector<int>{0x0F, 0x0F, 0x01, 0x80, 0x3C, 0xF0, 0xFE}));
    EXPECT_EQ(ShownByte(17, 2), 0);
}

// SetPoint sets bit y % 8 in page y / 8: row 35 is bit 3 of page 4, so 0x81 becomes 0x89, and row
// 63 is bit 7 of page 7. The result is 2 + 1 + 1 = 4 dots, with read-modify-write mode off again
// afterwards.
TEST_F(Dsp, SetPointAddsOneDotToTheByte) {
    SetXY(50, 4);
    LCDFill(0x81, 1);
    SetPoint(50, 4 * 8 + 3);
    SetPoint(0, 63);
    EXPECT_EQ(ShownByte(50, 4), 0x89);
    EXPECT_EQ(ShownByte(0, 7), 0x80);
    EXPECT_EQ(DotsIn(0, 132, 0, 65), 4);
    EXPECT_EQ(dmc.ReadModifyWrite(), 0);
}

TEST_F(Dsp, InvertComplementsInPlaceExceptInInverseMode) {
    SetXY(20, 1);
    LCDFill(0x0F, 4);
    // The end column is exclusive, so only columns 21 and 22 of the four filled ones (20 to 23)
    // flip from 0x0F to 0xF0.
    Invert(21, 1, 23);
    EXPECT_EQ(ShownBytes(19, 25, 1), (std::vector<int>{0x00, 0x0F, 0xF0, 0xF0, 0x0F, 0x00}));
    EXPECT_EQ(dmc.ReadModifyWrite(), 0);
    EXPECT_EQ(dmc.Column(), 21); // read-modify-write ends at its start column

    SetInverse(1);
    // In inverse mode Invert leaves the bytes unchanged.
    Invert(20, 1, 24);
    EXPECT_EQ(ShownBytes(19, 25, 1), (std::vector<int>{0x00, 0x0F, 0xF0, 0xF0, 0x0F, 0x00}));
}

TEST_F(Dsp, EraseFamilyBlanksExactlyItsArea) {
    struct Case {
        void (*erase)(u8, u8, u8);
        u8 x0, x1;
        unsigned pages;
    };
    const Case cases[] = {
        {Erase, 10, 20, 1}, {Erase2, 10, 20, 2}, {Erase5, 10, 20, 5},
        {Erase, 20, 20, 0}, {Erase2, 20, 10, 0}, {Erase5, 30, 10, 0},
    };
    for (const Case& c : cases) {
        ClrBlack();
        c.erase(c.x0, 1, c.x1);
        // Clears (x1 - x0) columns over 1, 2 or 5 pages from page 1 (Erase2 over 10..20 gives 10 ×
        // 8 × 2 = 160 dots); an empty or reversed range clears nothing.
        int cleared = c.x1 > c.x0 ? (c.x1 - c.x0) * 8 * (int)c.pages : 0;
        EXPECT_EQ(DotsIn(0, 132, 0, 65), 132 * 65 - cleared) << (int)c.pages;
        if (cleared) {
            EXPECT_EQ(DotsIn(c.x0, c.x1, 8, 8 * (1 + c.pages)), 0);
        }
        if (c.erase != Erase) {
            EXPECT_EQ(dmc.Page(), 1); // back on the first page
        }
    }
}

TEST_F(Dsp, EraseIcon16BlanksTwoPagesAtTheCursor) {
    ClrBlack();
    SetXY(3, 5);
    // Clears ten columns from column 3 on pages 5 and 6 (rows 40 to 55), which is 10 × 16 = 160
    // dots.
    EraseIcon16(10);
    EXPECT_EQ(DotsIn(3, 13, 40, 56), 0);
    EXPECT_EQ(DotsIn(0, 132, 0, 65), 132 * 65 - 160);
}

// Each icon entry holds a width byte of 10, upper-page bytes from index 1 and lower-page bytes
// from index 17; ten columns are drawn per page, the neighbours stay blank and the cursor ends on
// the lower page.
TEST_F(Dsp, IconsDrawUpperThenLowerPage) {
    for (u8 n = 0; n < 12; n++) {
        ClrScr();
        SetXY(7, 1);
        PrintIcon16(n);
        EXPECT_EQ(dmc.Page(), 2) << (int)n;
        for (unsigned i = 0; i < 10; i++) {
            EXPECT_EQ(ShownByte(7 + i, 1), font16icon[n][1 + i]) << (int)n << " " << i;
            EXPECT_EQ(ShownByte(7 + i, 2), font16icon[n][17 + i]) << (int)n << " " << i;
        }
        EXPECT_EQ(ShownByte(6, 1) | ShownByte(17, 1) | ShownByte(6, 2) | ShownByte(17, 2), 0);
    }
    ClrScr();
    PrintIcon16(12); // beyond the table: nothing
    EXPECT_EQ(DotsIn(0, 132, 0, 65), 0);
}

TEST_F(Dsp, LogoFillsEightPagesAndBlanksTheNinth) {
    ClrBlack();
    // The logo overwrites pages 0 to 7 in full, while ShowLogo clears the 65th row that ClrBlack
    // had set.
    ShowLogo();
    for (unsigned page = 0; page < 8; page++)
        for (unsigned x = 0; x < 132; x++)
            ASSERT_EQ(ShownByte(x, page), StartLogo[page][x]) << x << "," << page;
    EXPECT_EQ(DotsIn(0, 132, 64, 65), 0);
}

TEST_F(Dsp, IconsAndLogoAreNotBlank) {
    for (int n = 0; n < 12; n++) {
        EXPECT_EQ(font16icon[n][0], 10) << n;
        int ink = 0;
        for (int i = 1; i < 33; i++)
            ink |= font16icon[n][i];
        EXPECT_NE(ink, 0) << n;
    }
    int ink = 0;
    for (const auto& page : StartLogo)
        for (u8 b : page)
            ink += b != 0;
    // More than one page width of non-zero bytes, so the logo cannot be one stray line.
    EXPECT_GT(ink, 132);
}

} // namespace
