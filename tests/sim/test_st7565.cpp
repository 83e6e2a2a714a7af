/*
 * Exercises the simulated ST7565 controller: how instruction bytes change its register-like state
 * and which of them notify the observer, where display data lands under segment reverse, common
 * reverse and start line, and how reads and read-modify-write address the picture. It also covers
 * the exports built on it: the ASCII dump, background colours and contrast darkening, PNG and BMP
 * files, and screenshot naming, counting, format choice and logging. StateOf and SetDots turn a
 * controller into comparable values, so each case lists only what should differ from a freshly
 * built controller. Fixtures derived from TempDir run inside a fresh temporary directory, so the
 * file names used are relative and removed afterwards.
 */
#include "LogCapture.h"
#include "SimDisplay.h"
#include "SimPanel.h"
#include "Sim_ST7565.h"
#include "sim_hooks.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Counts controller_properties_changed calls, so a case can state how many of its instructions
// notify.
struct CountingObserver : ST7565_Observer {
    int calls = 0;
    void controller_properties_changed() override { calls++; }
};

// Every register-like property of the controller by name, so a case can say
// what it expects to change and the rest is checked to stay at zero.
std::map<std::string, int> StateOf(const Sim_ST7565& c) {
    return {{"contrast", c.Contrast()},
            {"start_line", (int)c.StartLine()},
            {"page", c.Page()},
            {"column", c.Column()},
            {"display_on", c.DisplayOn()},
            {"reverse", c.ReverseDisplay()},
            {"all_on", c.AllPointsOn()},
            {"rmw", c.ReadModifyWrite()},
            {"seg_reverse", c.SegmentReverse()},
            {"com_reverse", c.CommonReverse()}};
}

// Every lit dot as (x, y), scanned row by row. The order is sorted by row as the cases expect, and
// an empty list means nothing was drawn.
std::vector<std::pair<unsigned, unsigned>> SetDots(const Sim_ST7565& c) {
    std::vector<std::pair<unsigned, unsigned>> dots;
    for (unsigned y = 0; y < c.Height(); y++)
        for (unsigned x = 0; x < c.Width(); x++)
            if (c.MatrixPixel(x, y))
                dots.emplace_back(x, y);
    return dots;
}

void Send(Sim_ST7565& c, const std::vector<uint8_t>& instructions) {
    for (uint8_t b : instructions)
        c.Instruction(b);
}

// Some worked values: 0xFF and 0xAF after 0x81 keep six bits, giving 63 and 0x2F. After 0xAC
// swallows 0x81, the 0x05 sets column 5. Nibbles 0x1A and 0x05 make column 0xA5 in either order.
// In the reset case, 0x81, 0xAF, 0xA5 and 0xA7 notify four times and 0xE2 once more.
TEST(St7565Instructions, DecodingInTheOrderOfTests) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::map<std::string, int> changed;
        int notifications;
    };
    const Case cases[] = {
        {"contrast value takes the next byte", {0x81, 0xFF}, {{"contrast", 63}}, 1},
        {"contrast byte is not decoded as display on", {0x81, 0xAF}, {{"contrast", 0x2F}}, 1},
        {"static indicator swallows the next byte", {0xAC, 0x81, 0x05}, {{"column", 5}}, 0},
        {"0xAD swallows as well", {0xAD, 0xAF}, {}, 0},
        {"display on", {0xAF}, {{"display_on", 1}}, 1},
        {"display off again", {0xAF, 0xAE}, {}, 2},
        {"start line", {0x48}, {{"start_line", 8}}, 0},
        {"start line uses six bits", {0x7F}, {{"start_line", 63}}, 0},
        {"page", {0xB2}, {{"page", 2}}, 0},
        {"page uses four bits", {0xBF}, {{"page", 15}}, 0},
        {"column high then low nibble", {0x1A, 0x05}, {{"column", 0xA5}}, 0},
        {"column low then high nibble", {0x05, 0x1A}, {{"column", 0xA5}}, 0},
        {"segment reverse on 0xA0", {0xA0}, {{"seg_reverse", 1}}, 0},
        {"segment normal on 0xA1", {0xA0, 0xA1}, {}, 0},
        {"reverse display", {0xA7}, {{"reverse", 1}}, 1},
        {"all points on", {0xA5}, {{"all_on", 1}}, 1},
        {"read-modify-write", {0xE0}, {{"rmw", 1}}, 0},
        {"common reverse on bit 3", {0xC8}, {{"com_reverse", 1}}, 0},
        {"common reverse ignores the low bits", {0xCF}, {{"com_reverse", 1}}, 0},
        {"common normal", {0xC8, 0xC7}, {}, 0},
        {"reset keeps contrast, power and all points on",
         {0x81, 0x20, 0xAF, 0xA5, 0xA7, 0xA0, 0xC8, 0x48, 0xB3, 0x12, 0x04, 0xE0, 0xE2},
         {{"contrast", 0x20}, {"display_on", 1}, {"all_on", 1}},
         4 + 1},
        {"ignored bytes",
         {0xA2, 0xA3, 0xE3, 0x20, 0x2F, 0x28, 0x80, 0xD3, 0xF0, 0xA8, 0x3C},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim_ST7565 dmc(132, 65);
        CountingObserver obs;
        dmc.SetObserver(&obs);
        Send(dmc, c.bytes);
        // The baseline is a fresh controller's state, so every property a case leaves out must
        // stay at its initial value.
        std::map<std::string, int> want = StateOf(Sim_ST7565(132, 65));
        for (const auto& kv : c.changed)
            want[kv.first] = kv.second;
        EXPECT_EQ(StateOf(dmc), want);
        EXPECT_EQ(obs.calls, c.notifications);
        // No instruction may light a dot.
        EXPECT_TRUE(SetDots(dmc).empty()) << "no instruction draws";
    }
}

// With both mirror settings on, the decoding is swapped: 0xA0 and 0xC8 leave the reverse flags
// clear, while 0xA1 and 0xC0 set them.
TEST(St7565Instructions, MirrorConfigurationSwapsTheReverseCommands) {
    Sim_ST7565 dmc(132, 65);
    dmc.MirrorHorizontalDirection(true);
    dmc.MirrorVerticalDirection(true);
    dmc.Instruction(0xA0);
    dmc.Instruction(0xC8);
    EXPECT_EQ(dmc.SegmentReverse(), 0);
    EXPECT_EQ(dmc.CommonReverse(), 0);
    dmc.Instruction(0xA1);
    dmc.Instruction(0xC0);
    EXPECT_EQ(dmc.SegmentReverse(), 1);
    EXPECT_EQ(dmc.CommonReverse(), 1);
}

TEST(St7565Instructions, A0LineChoosesInstructionOrData) {
    Sim_ST7565 dmc(132, 65);
    // With A0 low, data() goes to the instruction decoder; with A0 high it is display data.
    dmc.A0(0);
    dmc.data(0xAF);
    EXPECT_EQ(dmc.DisplayOn(), 1);
    dmc.A0(1);
    dmc.Write(0x01);
    EXPECT_TRUE(dmc.MatrixPixel(0, 0));
    EXPECT_EQ(dmc.Column(), 1);
    dmc.data(0xAE); // display data now, not display off
    EXPECT_EQ(dmc.DisplayOn(), 1);
}

TEST(St7565Addressing, DataPlacementInBothOrientations) {
    struct Case {
        const char* what;
        std::vector<uint8_t> setup;
        std::vector<std::pair<unsigned, unsigned>> dots; // of data byte 0x81, sorted by row
    };
    const Case cases[] = {
        {"normal", {0xA1, 0xC0, 0x40, 0xB2, 0x10, 0x05}, {{5, 16}, {5, 23}}},
        {"segment reverse mirrors columns", {0xA0, 0xB0, 0x10, 0x00}, {{131, 0}, {131, 7}}},
        {"common reverse mirrors rows", {0xC8, 0xB0}, {{0, 56}, {0, 63}}},
        {"start line 8 rolls rows", {0x48, 0xB7}, {{0, 0}, {0, 7}}},
        {"row 64 is never shifted", {0x48, 0xB8}, {{0, 64}}},
        {"row 64 is never reversed", {0xC8, 0x48, 0xB8}, {{0, 64}}},
        {"rotated", {0xA0, 0xC8, 0x78, 0xB0}, {{131, 48}, {131, 55}}},
        {"beyond the last column", {0x18, 0x04}, {}},
        {"beyond the last row", {0xB9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim_ST7565 dmc(132, 65);
        Send(dmc, c.setup);
        uint8_t column = dmc.Column();
        dmc.DisplayData(0x81);
        EXPECT_EQ(SetDots(dmc), c.dots);
        EXPECT_EQ(dmc.Column(), (uint8_t)(column + 1)) << "the column advances regardless";
    }
}

TEST(St7565Addressing, ColumnWrapsAt256) {
    Sim_ST7565 dmc(132, 65);
    // Column 0xFF, so the next data byte wraps the 8-bit column to 0. The 0xFF itself falls
    // outside the 132 columns and lights nothing.
    Send(dmc, {0x1F, 0x0F});
    dmc.DisplayData(0xFF);
    EXPECT_EQ(dmc.Column(), 0);
    dmc.DisplayData(0x01);
    EXPECT_TRUE(dmc.MatrixPixel(0, 0));
    EXPECT_EQ(SetDots(dmc).size(), 1u);
}

TEST(St7565Addressing, ReadBackNormalAndRotated) {
    Sim_ST7565 dmc(132, 65);
    // This selects page 2, column 5. Outside read-modify-write, a read returns the byte at the
    // current address and advances the column, from 5 to 6.
    Send(dmc, {0xA1, 0xC0, 0xB2, 0x10, 0x05});
    dmc.DisplayData(0x01);
    EXPECT_TRUE(dmc.MatrixPixel(5, 16));
    Send(dmc, {0x10, 0x05});
    EXPECT_EQ(dmc.Read(), 0x01);
    EXPECT_EQ(dmc.Column(), 6);

    // Rotated: a read returns what was written at the same address, although
    // the dots sit mirrored in the picture.
    Sim_ST7565 rot(132, 65);
    Send(rot, {0xA0, 0xC8, 0x78, 0xB0, 0x10, 0x00});
    rot.DisplayData(0x81);
    EXPECT_TRUE(rot.MatrixPixel(131, 48));
    EXPECT_TRUE(rot.MatrixPixel(131, 55));
    Send(rot, {0x10, 0x00});
    EXPECT_EQ(rot.Read(), 0x81);
    // Page 7, column 131 was never written and reads 0.
    Send(rot, {0xB7, 0x18, 0x03});
    EXPECT_EQ(rot.Read(), 0x00);
}

// Under rotation, the code reads 0x0F in read-modify-write mode and writes its complement back at
// the same column. After 0xEE returns to column 4, that address reads 0xF0.
TEST(St7565Addressing, ReadModifyWriteInvertsInPlaceWhenRotated) {
    Sim_ST7565 rot(132, 65);
    Send(rot, {0xA0, 0xC8, 0x78, 0xB1, 0x10, 0x04});
    rot.DisplayData(0x0F);
    Send(rot, {0x10, 0x04, 0xE0});
    unsigned char b = rot.Read();
    rot.DisplayData((unsigned char)~b);
    Send(rot, {0xEE, 0x10, 0x04});
    EXPECT_EQ(rot.Read(), 0xF0);
}

TEST(St7565Addressing, ReadOutsideThePictureIsZero) {
    Sim_ST7565 dmc(132, 65);
    // Every dot is lit first, so any zero bit that reads back comes from outside the picture.
    for (unsigned y = 0; y < 65; y++)
        for (unsigned x = 0; x < 132; x++)
            dmc.SetPixel(x, y, true, false);
    Send(dmc, {0xB8, 0x10, 0x00});
    EXPECT_EQ(dmc.Read(), 0x01) << "only row 64 of page 8 exists";
    Send(dmc, {0xB0, 0x18, 0x04});
    EXPECT_EQ(dmc.Read(), 0x00) << "column 132";
    EXPECT_FALSE(dmc.GetPixel(132, 0, false));
    EXPECT_FALSE(dmc.GetPixel(0, 65, false));
}

// Trace: 0x0F goes to page 1, column 7. In read-modify-write mode, 0xF0 overwrites column 7 and
// 0x01 goes to column 8. After 0xEE, plain reads walk columns 7 and 8 and leave the column at 9.
TEST(St7565Addressing, ReadModifyWrite) {
    Sim_ST7565 dmc(132, 65);
    Send(dmc, {0xB1, 0x10, 0x07});
    dmc.DisplayData(0x0F);
    Send(dmc, {0x10, 0x07, 0xE0});
    EXPECT_EQ(dmc.Read(), 0x0F);
    EXPECT_EQ(dmc.Read(), 0x0F) << "a read leaves the column";
    EXPECT_EQ(dmc.Column(), 7);
    dmc.DisplayData(0xF0);
    dmc.DisplayData(0x01);
    EXPECT_EQ(dmc.Column(), 9) << "a write advances it";
    dmc.Instruction(0xEE);
    EXPECT_EQ(dmc.Column(), 7) << "0xEE restores the column saved at 0xE0";
    EXPECT_EQ(dmc.ReadModifyWrite(), 0);
    EXPECT_EQ(dmc.Read(), 0xF0);
    EXPECT_EQ(dmc.Read(), 0x01);
    EXPECT_EQ(dmc.Column(), 9);
}

TEST(St7565Addressing, ResetKeepsThePicture) {
    Sim_ST7565 dmc(132, 65);
    // Page 3, column 0x20. The byte 0xAA sets bits 1, 3, 5 and 7, which makes four dots.
    Send(dmc, {0xB3, 0x12, 0x00});
    dmc.DisplayData(0xAA);
    auto before = SetDots(dmc);
    dmc.Instruction(0xE2);
    EXPECT_EQ(SetDots(dmc), before);
    EXPECT_EQ(before.size(), 4u);
}

TEST(St7565Addressing, SetWordShiftsButNeverReverses) {
    Sim_ST7565 dmc(132, 65);
    Send(dmc, {0xA0, 0xC8, 0x48});
    dmc.SetWord(3, 7, 0x80);
    dmc.SetWord(4, 8, 0x01);
    std::vector<std::pair<unsigned, unsigned>> want = {{3, 7}, {4, 64}};
    EXPECT_EQ(SetDots(dmc), want);
}

TEST(St7565Addressing, DisplaySizeReplacesThePicture) {
    Sim_ST7565 dmc(132, 65);
    dmc.SetPixel(0, 0, true, false);
    dmc.DisplaySize(20, 10);
    // 20 columns take three bytes per row, and the old dot is gone.
    EXPECT_EQ(dmc.BytesPerRow(), 3u);
    EXPECT_TRUE(SetDots(dmc).empty());
    dmc.SetPixel(19, 9, true, false);
    // x = 20 is outside the new 20-column picture, so only one dot is set.
    dmc.SetPixel(20, 9, true, false);
    EXPECT_EQ(SetDots(dmc).size(), 1u);
}

TEST(St7565Host, HooksDriveTheSharedControllerAndNotify) {
    CountingObserver obs;
    dmc.SetObserver(&obs);
    // The hooks act on the global dmc: 0xB1, 0x12 and 0x03 select page 1, column 0x23. Data 0x05
    // then lights bits 0 and 2, which are rows 8 and 10.
    sim_dsp_idata(0xB1);
    sim_dsp_idata(0x12);
    sim_dsp_idata(0x03);
    EXPECT_EQ(obs.calls, 0);
    sim_dsp_dispdata(0x05);
    EXPECT_EQ(obs.calls, 1) << "every data byte redraws";
    EXPECT_TRUE(dmc.MatrixPixel(0x23, 8));
    EXPECT_TRUE(dmc.MatrixPixel(0x23, 10));
    // Setting the low nibble 3 again moves back to column 0x23 for the read, since the write
    // advanced the column.
    sim_dsp_idata(0x03);
    EXPECT_EQ(sim_dsp_readdata(), 0x05);
    // The observer is local but dmc is shared, so it must be detached before obs goes out of
    // scope.
    dmc.SetObserver(nullptr);
}

TEST(St7565Dump, OneLinePerRowWithTheStartLineShift) {
    Sim_ST7565 dmc(6, 65);
    dmc.SetWord(2, 1, 0x01); // matrix row 8
    dmc.SetWord(5, 8, 0x01); // row 64
    std::string plain = DumpASCIIText(&dmc);
    // Each of the 65 rows is six characters plus a newline.
    ASSERT_EQ(plain.size(), 65u * 7);
    EXPECT_EQ(plain.substr(8 * 7, 7), "  #   \n");
    EXPECT_EQ(plain.substr(64 * 7, 7), "     #\n");

    dmc.Instruction(0x48);
    std::string shifted = DumpASCIIText(&dmc);
    EXPECT_EQ(shifted.substr(0, 7), "  #   \n") << "row 0 shows row 8";
    EXPECT_EQ(shifted.substr(64 * 7, 7), "     #\n");
    EXPECT_EQ(std::count(shifted.begin(), shifted.end(), '#'), 2);
}

TEST(DmdColours, BackgroundTableAndContrastDarkening) {
    struct Case {
        int value;
        DmdRgb rgb;
    };
    const Case table[] = {{1, {0, 255, 0}}, {2, {255, 128, 0}}, {3, {255, 0, 0}},
                          {4, {0, 128, 0}}, {5, {255, 50, 0}},  {0, {150, 150, 150}}};
    DmdBackground bg;
    EXPECT_EQ(bg.rgb(), (DmdRgb{150, 150, 150}));
    // set returns whether the value changed, so setting the current value again returns false.
    EXPECT_FALSE(bg.set(0)) << "the initial value again";
    for (const Case& c : table) {
        EXPECT_TRUE(bg.set(c.value));
        EXPECT_EQ(bg.rgb(), c.rgb) << c.value;
        EXPECT_FALSE(bg.set(c.value));
    }
    bg.set(3);
    EXPECT_TRUE(bg.set(9)) << "unknown values still redraw";
    // Value 9 is not in the table: the colour stays red from the earlier 3, but value() reports 9.
    EXPECT_EQ(bg.rgb(), (DmdRgb{255, 0, 0}));
    EXPECT_EQ(bg.value(), 9);

    struct Dark {
        int contrast;
        DmdRgb in, out;
    };
    // The cases fit subtracting 20 per contrast step above 12, at most 150, with each channel
    // clamped at 0. Contrast 18 takes off 120, turning 255 into 135. Contrast 20 and 63 both take
    // off 150, turning 255 into 105.
    const Dark dark[] = {
        {12, {150, 150, 150}, {150, 150, 150}}, {13, {150, 150, 20}, {130, 130, 0}},
        {18, {255, 128, 0}, {135, 8, 0}},       {20, {255, 150, 151}, {105, 0, 1}},
        {63, {255, 128, 0}, {105, 0, 0}},
    };
    for (const Dark& d : dark)
        EXPECT_EQ(DmdDarken(d.in, d.contrast), d.out) << d.contrast;
}

// The file read back through libpng.
struct PngFile {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<std::vector<uint8_t>> rows;

    // Three bytes per pixel, which holds for the 8-bit RGB files the tests check.
    DmdRgb at(unsigned x, unsigned y) const {
        const uint8_t* p = &rows[y][3 * x];
        return {p[0], p[1], p[2]};
    }
};

// libpng reports errors by longjmp back to the setjmp point, which frees both structs, closes the
// file and returns false. Rows are read one at a time into buffers of png_get_rowbytes bytes.
bool ReadPng(const std::string& path, PngFile* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->colour_type,
                 &out->interlace, nullptr, nullptr);
    out->rows.assign(out->height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& r : out->rows)
        png_read_row(png, r.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

class TempDir : public testing::Test {
protected:
    // mkdtemp replaces the X's with a unique name and creates the directory. The test then changes
    // into it, so relative file names land there.
    void SetUp() override {
        char tmpl[] = "/tmp/st7565_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // This returns to the saved directory before deleting the temporary one, together with all
        // it holds.
        EXPECT_EQ(chdir(old_cwd), 0);
        EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }
    bool exists(const std::string& name) const { return access(name.c_str(), F_OK) == 0; }
    std::string dir;
    char old_cwd[4096] = {};
};

using St7565Png = TempDir;

// A picture with dots at both corners, to see the edges land where they belong.
Sim_ST7565 Corners() {
    Sim_ST7565 dmc(132, 65);
    dmc.SetPixel(0, 0, true, false);
    dmc.SetPixel(131, 64, true, false);
    return dmc;
}

// Each dot becomes 2 × 2 pixels, so 132 × 65 dots give 264 × 130. The dot at (131, 64) covers
// pixels 262–263 × 128–129. Clear pixels are white without a background, or background 2's colour
// with one.
TEST_F(St7565Png, UnframedTwoByTwoDotsOnWhiteOrBackground) {
    Sim_ST7565 dmc = Corners();
    DmdBackground bg;
    bg.set(2);
    struct Case {
        const DmdBackground* background;
        DmdRgb clear;
    };
    const Case cases[] = {{nullptr, {255, 255, 255}}, {&bg, {255, 128, 0}}};
    for (const Case& c : cases) {
        ASSERT_EQ(SavePNG(&dmc, "plain.png", false, c.background), 0);
        PngFile png;
        ASSERT_TRUE(ReadPng("plain.png", &png));
        EXPECT_EQ(png.width, 264u);
        EXPECT_EQ(png.height, 130u);
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
        const DmdRgb black{0, 0, 0};
        for (unsigned y : {0u, 1u})
            for (unsigned x : {0u, 1u}) {
                EXPECT_EQ(png.at(x, y), black);
                EXPECT_EQ(png.at(262 + x, 128 + y), black);
            }
        EXPECT_EQ(png.at(2, 0), c.clear);
        EXPECT_EQ(png.at(0, 2), c.clear);
        EXPECT_EQ(png.at(261, 129), c.clear);
        EXPECT_EQ(png.at(130, 64), c.clear);
    }
}

// Framing adds a 2-pixel black border and a 2-pixel white margin on each side: 264 + 8 = 272 and
// 130 + 8 = 138. The dot at (0, 0) therefore starts at pixel 4, the dot at (131, 64) covers pixels
// 266–267 of rows 132–133, and clear pixels are white whatever the background is.
TEST_F(St7565Png, FramedHasBorderAndMarginAndIgnoresTheBackground) {
    Sim_ST7565 dmc = Corners();
    DmdBackground bg;
    bg.set(3);
    ASSERT_EQ(SavePNG(&dmc, "framed.png", true, &bg), 0);
    PngFile png;
    ASSERT_TRUE(ReadPng("framed.png", &png));
    ASSERT_EQ(png.width, 272u);
    ASSERT_EQ(png.height, 138u);

    // One letter per image pixel: B black, W white.
    auto row = [&](unsigned y) {
        std::string s;
        for (unsigned x = 0; x < png.width; x++) {
            DmdRgb c = png.at(x, y);
            s += c == DmdRgb{0, 0, 0} ? 'B' : c == DmdRgb{255, 255, 255} ? 'W' : '?';
        }
        return s;
    };
    const std::string all_black(272, 'B');
    const std::string margin = "BB" + std::string(268, 'W') + "BB";
    const std::string top_dot = "BBWWBB" + std::string(264, 'W') + "BB";
    const std::string bottom_dot = "BB" + std::string(264, 'W') + "BBWWBB";
    // Rows without a dot look the same as the margin rows.
    const std::string empty = margin;
    EXPECT_EQ(row(0), all_black);
    EXPECT_EQ(row(1), all_black);
    EXPECT_EQ(row(2), margin);
    EXPECT_EQ(row(3), margin);
    EXPECT_EQ(row(4), top_dot);
    EXPECT_EQ(row(5), top_dot);
    EXPECT_EQ(row(6), empty);
    EXPECT_EQ(row(131), empty);
    EXPECT_EQ(row(132), bottom_dot);
    EXPECT_EQ(row(133), bottom_dot);
    EXPECT_EQ(row(134), margin);
    EXPECT_EQ(row(135), margin);
    EXPECT_EQ(row(136), all_black);
    EXPECT_EQ(row(137), all_black);
}

TEST_F(St7565Png, ErrorsAndNoPartialFiles) {
    Sim_ST7565 dmc(132, 65);
    // A missing parent directory makes both savers return -1.
    EXPECT_EQ(SavePNG(&dmc, "missing/dir/x.png", false, nullptr), -1);
    EXPECT_EQ(SaveBMP(&dmc, "missing/dir/x.bmp", false), -1);
    // A directory of that name: the file cannot be created there either.
    ASSERT_EQ(mkdir("taken", 0777), 0);
    EXPECT_EQ(SavePNG(&dmc, "taken", false, nullptr), -1);
    EXPECT_EQ(SaveBMP(&dmc, "taken", false), -1);
    ASSERT_EQ(SavePNG(&dmc, "a.png", false, nullptr), 0);
    ASSERT_EQ(SaveBMP(&dmc, "a.bmp", false), 0);
    // Only the finished files (and the directory) are left behind.
    EXPECT_EQ(std::system("test $(ls | wc -l) -eq 3"), 0);
}

// Reads size bytes at offset at as a little-endian number, folding from the last byte down. For
// example, bytes 0x36, 0x00 give 0x0036 = 54.
uint32_t Le(const std::string& b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--)
        v = (v << 8) | (uint8_t)b[at + i];
    return v;
}

using St7565Bmp = TempDir;

TEST_F(St7565Bmp, HeaderFieldsAndBottomUpPaddedRows) {
    struct Case {
        bool framed;
        uint32_t width, height, row_size;
    };
    // 5 x 3 dots: 10 pixels make 30 bytes a row, padded to 32; framed 18 -> 54 -> 56.
    const Case cases[] = {{false, 10, 6, 32}, {true, 18, 14, 56}};
    Sim_ST7565 dmc(5, 3);
    dmc.SetPixel(0, 0, true, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framed ? "framed" : "unframed");
        ASSERT_EQ(SaveBMP(&dmc, "shot.bmp", c.framed), 0);
        std::ifstream in("shot.bmp", std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file is a 54-byte header (a 14-byte file header plus a 40-byte info header) followed
        // by row_size × height bytes of pixels.
        const uint32_t data = c.row_size * c.height;
        ASSERT_EQ(b.size(), 54 + data);
        EXPECT_EQ(b.substr(0, 2), "BM");
        // The checked fields are file size, reserved 0, pixel offset 54, info size 40, width,
        // height, one plane, 24 bits, no compression and image size. The last 16 header bytes are
        // all zero.
        EXPECT_EQ(Le(b, 2, 4), b.size());
        EXPECT_EQ(Le(b, 6, 4), 0u);
        EXPECT_EQ(Le(b, 10, 4), 54u);
        EXPECT_EQ(Le(b, 14, 4), 40u);
        EXPECT_EQ(Le(b, 18, 4), c.width);
        EXPECT_EQ(Le(b, 22, 4), c.height);
        EXPECT_EQ(Le(b, 26, 2), 1u);
        EXPECT_EQ(Le(b, 28, 2), 24u);
        EXPECT_EQ(Le(b, 30, 4), 0u);
        EXPECT_EQ(Le(b, 34, 4), data);
        EXPECT_EQ(b.substr(38, 16), std::string(16, '\0'));

        // The top image row is stored last; its padding is zero.
        auto pixel = [&](uint32_t x, uint32_t y_from_top) {
            // Rows are stored bottom-up, so the top row sits at file row height − 1.
            size_t at = 54 + (size_t)(c.height - 1 - y_from_top) * c.row_size + 3 * x;
            return Le(b, at, 3);
        };
        const uint32_t first = c.framed ? 4 : 0; // the dot after border and margin
        EXPECT_EQ(pixel(first, first), 0u);
        EXPECT_EQ(pixel(first + 1, first + 1), 0u);
        EXPECT_EQ(pixel(first + 2, first), 0xFFFFFFu);
        EXPECT_EQ(pixel(first, first + 2), 0xFFFFFFu);
        // Padding is 32 − 30 = 2 bytes unframed and 56 − 54 = 2 bytes framed.
        for (uint32_t y = 0; y < c.height; y++) {
            size_t pad = 54 + (size_t)y * c.row_size + 3 * c.width;
            EXPECT_EQ(b.substr(pad, c.row_size - 3 * c.width), std::string(2, '\0'));
        }
        if (c.framed) {
            // Framed corners: pixel (0, 0) is border black, and (2, 2) is margin white.
            EXPECT_EQ(pixel(0, 0), 0u);
            EXPECT_EQ(pixel(2, 2), 0xFFFFFFu);
            EXPECT_EQ(pixel(c.width - 1, c.height - 1), 0u);
        }
    }
}

class Screenshots : public TempDir {
protected:
    // Settings and the backlight colour are reset, and one dot is lit on the shared dmc, which
    // keeps its picture across tests.
    void SetUp() override {
        TempDir::SetUp();
        sim_shot_settings = SimShotSettings();
        sim_panel.bl_color = 0;
        dmc.SetPixel(10, 10, true, false);
    }
    // For example, n = 7 with "_auto_Menu" gives Shot_007_auto_Menu.png.
    std::string Numbered(int n, const char* suffix) {
        char name[64];
        std::snprintf(name, sizeof name, "Shot_%03d%s.png", n, suffix);
        return name;
    }
    LogCapture log;
};

// One counter feeds every kind of shot. The trace: manual n, auto n + 1 for the name, auto n + 2
// for the copy's address, then the saved PNG n + 3, which leaves the counter at n + 4.
TEST_F(Screenshots, ManualAndAutomaticShareOneCounter) {
    int n = sim_shot_counter();
    screenshot(nullptr); // as the button
    EXPECT_TRUE(exists(Numbered(n, "")));

    static const char name[] = "Menu";
    screenshot(name);
    EXPECT_EQ(sim_shot_counter(), n + 1) << "auto shot is off";

    sim_shot_settings.auto_shot = true;
    screenshot(name);
    EXPECT_TRUE(exists(Numbered(n + 1, "_auto_Menu")));
    screenshot(name);
    EXPECT_EQ(sim_shot_counter(), n + 2) << "once per name";

    // Names are told apart by address, not by text.
    std::string copy = name;
    screenshot(copy.c_str());
    EXPECT_TRUE(exists(Numbered(n + 2, "_auto_Menu")));

    std::string file;
    EXPECT_EQ(sim_save_screenshot_as_png(&file), 0);
    EXPECT_EQ(file, Numbered(n + 3, ""));
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(sim_shot_counter(), n + 4);
    EXPECT_TRUE(log.text.empty()) << log.text;
}

TEST_F(Screenshots, BackgroundOnlyForManualUnframedShots) {
    // Background 3 is red in the DmdBackground table.
    sim_panel.bl_color = 3;
    sim_shot_settings.auto_shot = true;
    static const char name[] = "Alarm";
    struct Case {
        bool printable;
        bool manual;
        unsigned width;
        DmdRgb clear;
    };
    // Only the manual unframed shot uses the background. The automatic shot stays white, and the
    // printable one is framed, 272 wide, and white.
    const Case cases[] = {
        {false, true, 264, {255, 0, 0}},
        {false, false, 264, {255, 255, 255}},
        {true, true, 272, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        sim_shot_settings.printable = c.printable;
        std::string file;
        if (c.manual) {
            ASSERT_EQ(sim_save_screenshot_as_png(&file), 0);
        } else {
            file = Numbered(sim_shot_counter(), "_auto_Alarm");
            screenshot(name);
        }
        PngFile png;
        ASSERT_TRUE(ReadPng(file, &png)) << file;
        EXPECT_EQ(png.width, c.width) << file;
        EXPECT_EQ(png.at(png.width / 2, png.height / 2), c.clear) << file;
    }
}

// A chosen name ending in .bmp gets the BMP picture, any other name a PNG.
TEST_F(Screenshots, ChosenNameGivesTheFormat) {
    auto read = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The reference is an unframed BMP of the same picture, and a .bmp name must produce the same
    // bytes.
    ASSERT_EQ(SaveBMP(&dmc, "ref.bmp", false), 0);
    const std::string bmp = read("ref.bmp");
    struct Case {
        const char* path;
        bool bmp;
    };
    const Case cases[] = {
        {"x.bmp", true}, {"X.BMP", true}, {"x.png", false}, {"bmp", false}, {"x.bmp.png", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim_save_screenshot_to(c.path), 0) << c.path;
        const std::string b = read(c.path);
        if (c.bmp)
            EXPECT_EQ(b, bmp) << c.path;
        else
            EXPECT_EQ(b.substr(0, 4), "\x89PNG") << c.path;
    }
}

TEST_F(Screenshots, FailuresAreLogged) {
    // A failed save returns -1 and logs that code.
    EXPECT_EQ(sim_save_screenshot_to("no/such/dir/x.png"), -1);
    EXPECT_TRUE(log.contains("Screen shot: error code -1\n")) << log.text;
}

} // namespace
