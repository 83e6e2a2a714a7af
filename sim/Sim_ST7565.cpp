/*
 * Emulates the controller byte by byte: Write sends each byte, by the A0 level, to Instruction or
 * to DisplayData. Instruction decodes commands into page, column, start line, reversal and display
 * flags. DisplayData stores eight vertical dots of one column into a one-bit matrix, bit x % 8 of
 * byte x / 8 of row y. SetPixel, GetPixel and Read share one placement rule. Property changes and
 * Redraw call the observer; dot writes do not. The matrix can be written out as text, PNG or BMP.
 */
#include "Sim_ST7565.h"

#include "AtomicFile.h"
#include "SimPng.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Sim_ST7565::Sim_ST7565(int width, int height) {
    DisplaySize(width, height);
}

void Sim_ST7565::DisplaySize(int w, int h) {
    width_ = (unsigned)std::max(w, 0);
    height_ = (unsigned)std::max(h, 0);
    // Rows are padded to whole bytes: width 132 gives 17 bytes, the last holding 4 dots.
    bytes_per_row_ = (width_ + 7) / 8;
    matrix_.assign((size_t)bytes_per_row_ * height_, 0);
}

void Sim_ST7565::Notify() {
    if (observer_)
        observer_->controller_properties_changed();
}

void Sim_ST7565::Redraw() {
    Notify();
}

void Sim_ST7565::Instruction(unsigned char b) {
    // Order matters: the two-byte commands take their second byte first.
    if (contrast_pending_) {
        // Only the low six bits count, so 0x7F gives 63.
        contrast_ = b & 0x3F;
        contrast_pending_ = 0;
        Notify();
    } else if (skip_pending_) {
        skip_pending_ = 0;
    } else if ((b & 0xFE) == 0xAE) {
        display_on_ = b & 1;
        Notify();
    } else if ((b & 0xC0) == 0x40) {
        start_line_ = b & 0x3F;
    } else if ((b & 0xF0) == 0xB0) {
        page_ = b & 0x0F;
    } else if ((b & 0xF0) == 0x10) {
        column_ = (uint8_t)((column_ & 0x0F) | ((b & 0x0F) << 4));
    } else if ((b & 0xF0) == 0x00) {
        // The column comes in two nibble commands in either order: 0x13 then 0x04 gives 0x34,
        // column 52.
        column_ = (uint8_t)((column_ & 0xF0) | (b & 0x0F));
    } else if ((b & 0xFE) == 0xA0) {
        // With no horizontal mirror, 0xA0 sets segment_reverse_ and 0xA1 clears it; the mirror
        // flips both. The mirror is read only here, so changing it takes effect at the firmware's
        // next 0xA0 or 0xA1.
        segment_reverse_ = (uint8_t)(((b & 1) == 0) != (mirror_horizontal_ != 0));
    } else if ((b & 0xFE) == 0xA6) {
        reverse_display_ = b & 1;
        Notify();
    } else if ((b & 0xFE) == 0xA4) {
        all_points_on_ = b & 1;
        Notify();
    } else if (b == 0xE0) {
        saved_column_ = column_;
        // Reads now leave the column in place, and 0xEE puts back the column held here, undoing
        // the advance of the writes in between.
        read_modify_write_ = 1;
    } else if (b == 0xEE) {
        column_ = saved_column_;
        read_modify_write_ = 0;
    } else if (b == 0xE2) {
        // The reset leaves the picture, the power state and the contrast alone.
        start_line_ = 0;
        segment_reverse_ = 0;
        common_reverse_ = 0;
        page_ = 0;
        column_ = 0;
        read_modify_write_ = 0;
        saved_column_ = 0;
        reverse_display_ = 0;
        Notify();
    } else if ((b & 0xF0) == 0xC0) {
        // 0xC8 sets common_reverse_ and 0xC0 clears it; the vertical mirror flips the choice,
        // again only when the command arrives.
        common_reverse_ = (uint8_t)(((b & 0x08) != 0) != (mirror_vertical_ != 0));
    } else if ((b & 0xF8) == 0x28 || (b & 0xF8) == 0x20) {
        // Power control and regulator ratio: nothing to emulate.
    } else if (b == 0x81) {
        contrast_pending_ = 1;
    } else if ((b & 0xFE) == 0xAC) {
        // Static indicator: its mode byte follows and is of no interest.
        skip_pending_ = 1;
    }
}

bool Sim_ST7565::GetOffsetAndMask(unsigned x, unsigned y, bool reversal, unsigned* offset,
                                  uint8_t* mask) const {
    if (x >= width_ || y >= height_)
        return false;
    // Horizontal reversal is undone only on request; the start line below applies either way.
    unsigned xp = (reversal && segment_reverse_) ? width_ - 1 - x : x;
    unsigned yp = y;
    // The last row (icons) sits outside the 64-line window the start line rolls.
    if (y < 64) {
        if (reversal && common_reverse_)
            yp = 63 - y;
        if (start_line_ != 0) {
            yp += start_line_;
            if (yp > 63)
                yp -= 64;
        }
        if (yp >= height_)
            return false;
    }
    *offset = yp * bytes_per_row_ + xp / 8;
    *mask = (uint8_t)(1u << (xp % 8));
    return true;
}

void Sim_ST7565::SetPixel(unsigned x, unsigned y, bool on, bool reversal) {
    unsigned offset;
    uint8_t mask;
    if (!GetOffsetAndMask(x, y, reversal, &offset, &mask))
        return;
    if (on)
        matrix_[offset] |= mask;
    else
        matrix_[offset] &= (uint8_t)~mask;
}

bool Sim_ST7565::GetPixel(unsigned x, unsigned y, bool reversal) const {
    unsigned offset;
    uint8_t mask;
    if (!GetOffsetAndMask(x, y, reversal, &offset, &mask))
        return false;
    return (matrix_[offset] & mask) != 0;
}

bool Sim_ST7565::MatrixPixel(unsigned x, unsigned y) const {
    if (x >= width_ || y >= height_)
        return false;
    return (matrix_[y * bytes_per_row_ + x / 8] >> (x % 8)) & 1;
}

void Sim_ST7565::SetWord(unsigned x, unsigned page, unsigned char byte) {
    // No reversal, but the start line still rolls the rows; bit k goes to row page * 8 + k.
    for (unsigned k = 0; k < 8; k++)
        SetPixel(x, page * 8 + k, (byte >> k) & 1, false);
}

// The firmware's hot path: the column's byte and mask are found once per data
// byte instead of once per dot; the placement is that of SetPixel. The state
// is read into locals first, as the byte stores could alias it.
void Sim_ST7565::DisplayData(unsigned char b) {
    // The column advances even past the width, so excess bytes are dropped, not wrapped to the
    // next row; being eight bits, column_ wraps from 255 to 0.
    const unsigned x = column_++;
    const unsigned width = width_, height = height_, stride = bytes_per_row_;
    if (x >= width)
        return;
    const unsigned xp = segment_reverse_ ? width - 1 - x : x;
    const bool common_reverse = common_reverse_ != 0;
    const unsigned start_line = start_line_; // 0..63
    uint8_t* column = matrix_.data() + xp / 8;
    const uint8_t mask = (uint8_t)(1u << (xp % 8));
    unsigned y = page_ * 8u;
    // Page 7 (rows 56..63) still qualifies; the panel must have 64 rows so each rolled row exists.
    if (y + 8 <= 64 && height >= 64) {
        // A whole page inside the rolled window: eight rows one apart (mod 64).
        unsigned yp = ((common_reverse ? 63 - y : y) + start_line) & 63;
        const unsigned step = common_reverse ? 63 : 1;
        for (unsigned k = 0; k < 8; k++, yp = (yp + step) & 63) {
            uint8_t& cell = column[yp * stride];
            cell = (uint8_t)((cell & ~mask) | (((b >> k) & 1) ? mask : 0));
        }
        return;
    }
    // Dots are placed one at a time here; rows from 64 on are stored unrolled, and rows landing
    // outside the picture are skipped.
    for (unsigned k = 0; k < 8 && y < height; k++, y++) {
        unsigned yp = y;
        // The start line rolls the 64-line window: a sum below 127, wrapped once.
        if (y < 64)
            yp = ((common_reverse ? 63 - y : y) + start_line) & 63;
        if (yp >= height)
            continue;
        uint8_t& cell = column[yp * stride];
        cell = (uint8_t)((cell & ~mask) | (((b >> k) & 1) ? mask : 0));
    }
}

// Reads go through the same reversal as writes, so read-modify-write (the
// driver's Invert and SetPoint) finds its own bytes in every orientation.
unsigned char Sim_ST7565::Read() {
    unsigned char b = 0;
    for (unsigned k = 0; k < 8; k++)
        if (GetPixel(column_, page_ * 8u + k, true))
            b |= (unsigned char)(1u << k);
    // Held in read-modify-write mode so the following write lands on the byte just read.
    if (!read_modify_write_)
        column_++;
    return b;
}

void Sim_ST7565::Write(unsigned char b) {
    if (a0_)
        DisplayData(b);
    else
        Instruction(b);
}

bool DmdBackground::set(int bl_color) {
    static const DmdRgb table[] = {{150, 150, 150}, {0, 255, 0}, {255, 128, 0},
                                   {255, 0, 0},     {0, 128, 0}, {255, 50, 0}};
    // value_ starts at 0 with table[0]'s grey, so set(0) as the first call returns false.
    if (bl_color == value_)
        return false;
    value_ = bl_color;
    if (bl_color >= 0 && bl_color < (int)(sizeof table / sizeof table[0]))
        rgb_ = table[bl_color];
    return true;
}

DmdRgb DmdDarken(DmdRgb c, int contrast) {
    if (contrast <= 12)
        return c;
    // From contrast 13 each step subtracts 20 more from every channel, capped at 150 from contrast
    // 20: contrast 15 subtracts 60, turning grey 150 into 90 and a channel of 50 into 0.
    int t = std::min(20 * contrast - 240, 150);
    auto dim = [t](uint8_t v) { return (uint8_t)(v > t ? v - t : 0); };
    return {dim(c.r), dim(c.g), dim(c.b)};
}

std::string DumpASCIIText(const Sim_ST7565* dmc) {
    std::string text;
    text.reserve((size_t)(dmc->Width() + 1) * dmc->Height());
    for (unsigned y = 0; y < dmc->Height(); y++) {
        for (unsigned x = 0; x < dmc->Width(); x++)
            text += dmc->GetPixel(x, y, false) ? '#' : ' ';
        text += '\n';
    }
    return text;
}

void DumpASCII(const Sim_ST7565* dmc) {
    std::fputs(DumpASCIIText(dmc).c_str(), stdout);
    std::fflush(stdout);
}

namespace {

// The picture as an RGB image, 2 x 2 pixels per dot, framed with a black border
// and a white margin of one dot each.
struct RgbImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

RgbImage Render(const Sim_ST7565* dmc, bool framed, DmdRgb clear) {
    // Two extra dots on each side: 128 x 64 framed makes 132 x 68 dots, a 264 x 136 image.
    const unsigned f = framed ? 4 : 0;
    const unsigned dots_w = dmc->Width() + f;
    const unsigned dots_h = dmc->Height() + f;
    RgbImage img;
    img.width = 2 * dots_w;
    img.height = 2 * dots_h;
    img.rgb.resize((size_t)img.width * img.height * 3);
    const DmdRgb black{0, 0, 0};
    const DmdRgb white{255, 255, 255};
    for (unsigned dy = 0; dy < dots_h; dy++) {
        for (unsigned dx = 0; dx < dots_w; dx++) {
            DmdRgb c;
            if (framed) {
                unsigned edge = std::min({dx, dy, dots_w - 1 - dx, dots_h - 1 - dy});
                if (edge == 0)
                    c = black;
                else if (edge == 1)
                    c = white;
                else
                    c = dmc->MatrixPixel(dx - 2, dy - 2) ? black : white;
            } else {
                c = dmc->MatrixPixel(dx, dy) ? black : clear;
            }
            for (unsigned sy = 0; sy < 2; sy++) {
                // Dot (dx, dy) fills image rows 2dy and 2dy+1, columns 2dx and 2dx+1, three bytes
                // a pixel.
                uint8_t* p = &img.rgb[((size_t)(2 * dy + sy) * img.width + 2 * dx) * 3];
                for (unsigned sx = 0; sx < 2; sx++, p += 3) {
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                }
            }
        }
    }
    return img;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = (uint8_t)v;
    out[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// -1 with the reason when the file is refused or cannot be written.
int WriteWhole(const char* path, const std::vector<uint8_t>& bytes, std::string* reason) {
    std::string error;
    if (!path || !orn::writeFileAtomically(path, bytes.data(), bytes.size(), error)) {
        // A null path gives its own reason; otherwise the writer's error text is passed on.
        if (reason)
            *reason = path ? error : "no file name";
        return -1;
    }
    return 0;
}

} // namespace

int SavePNG(const Sim_ST7565* dmc, const char* path, bool framed, const DmdBackground* background,
            std::string* reason) {
    DmdRgb clear{255, 255, 255};
    // Framed images ignore the background and keep white.
    if (background && !framed)
        clear = background->rgb();
    RgbImage img = Render(dmc, framed, clear);
    return SaveRgbPNG(path, img.width, img.height, img.rgb, reason);
}

int SaveRgbPNG(const char* path, unsigned width, unsigned height, const std::vector<uint8_t>& rgb,
               std::string* reason) {
    // Checked before encoding: a mismatch returns -4 without touching the file.
    if ((size_t)width * height * 3 != rgb.size()) {
        if (reason)
            *reason = "picture size does not match its data";
        return -4;
    }
    std::vector<uint8_t> png;
    int rc = sim_encode_png(rgb.data(), width, height, png);
    if (rc != 0) {
        if (reason)
            *reason = "PNG encoder error";
        return rc;
    }
    return WriteWhole(path, png, reason);
}

int SaveBMP(const Sim_ST7565* dmc, const char* path, bool framed, std::string* reason) {
    RgbImage img = Render(dmc, framed, DmdRgb{255, 255, 255});
    // Rows are padded to four bytes: a width of 101 dots is 202 pixels, 606 bytes, padded to 608.
    const uint32_t row_size = (img.width * 3 + 3) & ~3u;
    const uint32_t data_size = row_size * img.height;
    // 54-byte header, 14 for the file and 40 for the info; the zero fill leaves compression none
    // and the row padding zero.
    std::vector<uint8_t> out(54 + (size_t)data_size, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, (uint32_t)out.size());
    Put32(out, 10, 54);
    Put32(out, 14, 40);
    Put32(out, 18, img.width);
    Put32(out, 22, img.height);
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, data_size);
    for (unsigned y = 0; y < img.height; y++) {
        // A positive height means rows bottom up, so output row 0 takes the last image row.
        const uint8_t* src = &img.rgb[(size_t)(img.height - 1 - y) * img.width * 3];
        uint8_t* dst = &out[54 + (size_t)y * row_size];
        for (unsigned x = 0; x < img.width; x++) {
            // Pixels are stored blue, green, red.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }

    return WriteWhole(path, out, reason);
}
