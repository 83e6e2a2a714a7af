// The text the display shows, as the firmware's own driver prints, erases,
// inverts and draws over it.
#include "SimScreenText.h"
#include "dsp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A named drawing made through the display driver, with the text lines it must leave, from top to
// bottom.
struct DrawCase {
    const char* name;
    std::function<void()> draw;
    Lines lines;
};

// Lets gtest name a failing case by its description rather than by its bytes.
void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class ScreenText : public testing::TestWithParam<DrawCase> {};

TEST_P(ScreenText, FollowsWhatIsDrawn) {
    // Each case starts from an initialised, cleared display, so text from the case before cannot
    // leak in.
    LCDInit(1, 8);
    SetDisplayDirection(1);
    ClrScr();
    GetParam().draw();
    // The whole list is compared, so an extra or missing line fails as surely as a wrong one.
    EXPECT_EQ(sim_screen_text.lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ScreenText,
    testing::Values(DrawCase{"lines top to bottom in column order",
                             [] {
                                 // Printed out of order: lines come out by page, with Self test on
                                 // page 0 first, and within page 3 by column, H2S at 0 before ppm
                                 // at 131.
                                 PrintWithFont('r', 131, 3, 0x11, "ppm");
                                 PrintWithFont('l', 0, 3, 0x11, "H2S");
                                 PrintWithFont('z', 66, 0, 0x11, "Self test");
                             },
                             {"Self test", "H2S ppm"}},
                    DrawCase{"line breaks go to the next text line",
                             [] { PrintWithFont('z', 66, 2, 0x21, "NEXT\nCALIBRATION"); },
                             {"NEXT", "CALIBRATION"}},
                    DrawCase{"big digits on five pages",
                             [] { PrintWithFont('r', 100, 1, 0x51, "20.9"); },
                             {"20.9"}},
                    DrawCase{"national letters and marks read as they show",
                             [] {
                                 // The escapes are split into separate literals because a hex
                                 // escape would otherwise take in following letters that are hex
                                 // digits, such as the b and e of ber.
                                 PrintWithFont('l', 0, 0, 0x11,
                                               "Ger\x8C"
                                               "t \x8B"
                                               "ber \x7C \x7B");
                                 PrintWithFont('l', 0, 1, 0x11, "\x99\xA4\xA7");
                             },
                             {"Gerät Über ✓ ✗", "Łóż"}},
                    DrawCase{"a cleared screen has no text",
                             [] {
                                 PrintWithFont('l', 0, 0, 0x11, "gone");
                                 // Clearing after printing must leave no lines at all.
                                 ClrScr();
                             },
                             {}},
                    DrawCase{"erasing takes the characters under it",
                             [] {
                                 PrintWithFont('l', 0, 4, 0x11, "ALARM 1");
                                 // The erased width is the pixel length of ALARM, so only the
                                 // blank and the 1 remain, and the blank is dropped.
                                 Erase(0, 4, (u8)Pixlen("ALARM"));
                             },
                             {"1"}},
                    DrawCase{"a two-page font is erased from its lower page too",
                             [] {
                                 // AB is erased by 20 columns on page 3 alone, which the two-page
                                 // font also covers; CD at column 90 lies outside the erased span.
                                 PrintWithFont('l', 0, 2, 0x21, "AB");
                                 PrintWithFont('l', 90, 2, 0x21, "CD");
                                 Erase(0, 3, 20);
                             },
                             {"CD"}},
                    DrawCase{"printing over replaces the text",
                             [] {
                                 // Printing at the same place replaces the earlier characters
                                 // rather than adding to them.
                                 PrintWithFont('l', 10, 5, 0x11, "12");
                                 PrintWithFont('l', 10, 5, 0x11, "34");
                             },
                             {"34"}},
                    DrawCase{"inverting a line keeps its text",
                             [] {
                                 PrintWithFont('l', 0, 6, 0x11, "Menu");
                                 // Inverting all 131 columns of page 6 keeps the recorded text.
                                 Invert(0, 6, 131);
                             },
                             {"Menu"}},
                    DrawCase{"blanks are squeezed to one",
                             [] { PrintWithFont('l', 0, 7, 0x11, "  a   b  "); },
                             {"a b"}}));

// Feeds the text model directly: each letter of the word goes four columns after the last on page
// 2.
TEST(ScreenTextSearch, FindsTextOnOneLine) {
    SimScreenText t;
    const char* word = "Low battery";
    for (int i = 0; word[i]; i++)
        t.printed((uint8_t)word[i], 0x11, (uint8_t)(4 * i), 2, 4);
    EXPECT_TRUE(t.contains("battery"));
    EXPECT_TRUE(t.contains("Low   battery")); // blanks as the screen has them
    // A single character past what is shown is enough to fail the search.
    EXPECT_FALSE(t.contains("Low battery!"));
    // Writing at column 0 of page 2 removes the character printed there, the L.
    t.written(0, 2); // the "L"
    EXPECT_EQ(t.text(), "ow battery\n");
    // clear leaves no text at all, not even the line break.
    t.clear();
    EXPECT_EQ(t.text(), "");
}

} // namespace
