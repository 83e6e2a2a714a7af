// Sheets of every glyph, icon and the start logo as drawn on the emulated
// display, saved as PNG (2 x 2 pixels per dot) under dsp_pictures/ in the
// working directory for a look by eye. Each sheet also checks that every
// glyph arrived whole: the dots on the screen are exactly the dots of the
// glyphs laid out, none clipped at an edge or drawn over another.
#include "DisplayProbe.h"
#include "LogCapture.h"
#include "cnv.h"
#include "dsp.h"
#include "dsp_fonts.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* kDir = "dsp_pictures";

class DspPictures : public testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        sprache = 1;
        std::filesystem::create_directories(kDir);
        LCDInit(0, 8);
        SetDisplayDirection(1);
        SetInverse(0);
        ClrScr();
    }
    void TearDown() override { EXPECT_EQ(log.text, ""); }
};

// Framed, black on white.
void Save(const std::string& name) {
    std::string path = std::string(kDir) + "/" + name + ".png";
    EXPECT_EQ(SavePNG(&dmc, path.c_str(), true, nullptr), 0) << path;
}

int Bits(int b) {
    int n = 0;
    for (; b; b >>= 1)
        n += b & 1;
    return n;
}

int Ink(const u8* bytes, int n) {
    int dots = 0;
    for (int i = 0; i < n; i++)
        dots += Bits(bytes[i]);
    return dots;
}

// Dots a glyph of one of the charset fonts (16, 17, 33, 81) puts on screen.
int GlyphInk(u8 font, u8 index) {
    switch (font) {
    case 16:
        return Ink(font3p[index] + 1, font3p[index][0]);
    case 17:
        return Ink(font7p[index] + 1, font7p[index][0]);
    case 33:
        return Ink(font12pb_dynamic[index].rows, 2 * font12pb_dynamic[index].width);
    default:
        return Ink(font40xb_dynamic[index].rows, 5 * font40xb_dynamic[index].width);
    }
}

// Lays the characters out line by line from the top, as many sheets as
// needed; a caption in font 16 or 17 on the last page names the sheet.
void CharsetSheets(const std::string& name, u8 font, const std::vector<std::pair<u8, u8>>& chars,
                   u8 gap) {
    const u8 pages = font >> 4;
    size_t next = 0;
    int sheet = 0;
    while (next < chars.size()) {
        ClrScr();
        int ink = 0;
        u8 x = 0, page = 0;
        for (; next < chars.size(); next++) {
            u8 code = chars[next].first;
            SetFont(font);
            u8 width = (u8)Pixlen(std::string(1, (char)code).c_str());
            if (x + width > 132) {
                x = 0;
                page = (u8)(page + pages);
            }
            if (page + pages > 7)
                break;
            SetXY(x, page);
            ASSERT_EQ(PrintChar(code, font), width) << (int)code;
            ink += GlyphInk(font, chars[next].second);
            x = (u8)(x + width + gap);
        }
        EXPECT_EQ(DotsIn(0, 132, 0, 56), ink) << name << " " << sheet;
        SetFont(17);
        std::string caption = name + " " + std::to_string(++sheet);
        Print('r', 131, 7, caption.c_str());
        Save(name + "_" + std::to_string(sheet));
    }
}

std::vector<std::pair<u8, u8>> Range(int first, int last, int base) {
    std::vector<std::pair<u8, u8>> v;
    for (int c = first; c <= last; c++)
        v.push_back({(u8)c, (u8)(c - base)});
    return v;
}

TEST_F(DspPictures, SmallDigits) {
    const char codes[] = "0123456789:-AMP ";
    std::vector<std::pair<u8, u8>> chars;
    for (u8 i = 0; i < 16; i++)
        chars.push_back({(u8)codes[i], i});
    CharsetSheets("font3p", 16, chars, 2);
}

TEST_F(DspPictures, SevenPixelFont) {
    CharsetSheets("font7p", 17, Range(0x20, 0xA7, 0x20), 1);
}

TEST_F(DspPictures, BoldFont) {
    CharsetSheets("font12pb", 33, Range(0x20, 0xA7, 0x20), 1);
}

TEST_F(DspPictures, BigDigits) {
    // Digits first, so that the sheets read like readouts.
    std::vector<std::pair<u8, u8>> chars = Range('0', '9', 0x2B);
    for (auto c : Range(0x2B, 0x2F, 0x2B))
        chars.push_back(c);
    chars.push_back({':', ':' - 0x2B});
    chars.push_back({';', ';' - 0x2B});
    CharsetSheets("font40xb", 81, chars, 0);
}

// Every font id with a sample line, as screens use them.
TEST_F(DspPictures, FontIds) {
    struct Line {
        u8 font;
        u8 page;
        const char* text;
    };
    const Line sheets[][6] = {
        {{16, 0, "12:34 AM - 5:06 PM"},
         {17, 1,
          "Font 17: Gas "
          "\x89\x8A\x8B\x8C\x8D\x8E"
          " \x94\x95 \x8F{|"},
         {18, 2, "Font 18: 0123 il"},
         {19, 3, "Font 19: CH4 H2S CO2"},
         {20, 4, " Font 20: bar "},
         {33, 5, "Bold 33: O2 H2S"}},
        {{34, 0, "34: 12.5 il"},
         {35, 2, "35: CO2 NH3"},
         {36, 4, "Font 36 below"},
         {33, 6, "\x89rger \x96\x97\x98\x99\x9A\x9B"}},
        {{65, 0, "65: Ag12"}, {17, 5, "Font 65 stretches 33"}},
    };
    int n = 0;
    for (const auto& sheet : sheets) {
        ClrScr();
        for (const Line& l : sheet)
            if (l.text)
                PrintWithFont('l', 0, l.page, l.font, l.text);
        Save("font_ids_" + std::to_string(++n));
    }
}

TEST_F(DspPictures, Icons) {
    SetFont(16);
    for (u8 n = 0; n < 12; n++) {
        u8 x = (u8)(n * 11);
        SetXY(x, 1);
        PrintIcon16(n);
        Print('l', x, 3, std::to_string(n).c_str());
    }
    for (u8 n = 0; n < 12; n++) { // again, inverted, as a blink phase shows them
        SetXY((u8)(n * 11), 5);
        PrintIcon16(n);
        Invert((u8)(n * 11), 5, (u8)(n * 11 + 10));
        Invert((u8)(n * 11), 6, (u8)(n * 11 + 10));
    }
    EXPECT_EQ(DotsIn(0, 132, 8, 24) + DotsIn(0, 132, 40, 56), 12 * 10 * 16);
    Save("icons");
}

TEST_F(DspPictures, StartLogoAndSplash) {
    ShowLogo();
    Save("startlogo");
    SetFont(17);
    Print('r', 132, 0, "V3.44");
    Print('r', 132, 1, LanguageCodes());
    Save("splash");
}

} // namespace
