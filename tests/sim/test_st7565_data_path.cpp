// The data write works a byte at a time on the picture; it must place every dot
// exactly where the per-dot path (SetPixel with reversal) puts it, in every
// orientation, start line and picture size, including the icon row and the
// rows and columns outside the picture.
#include "Sim_ST7565.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Orientation {
    bool segment_reverse;
    bool common_reverse;
    unsigned start_line;
};

void Orient(Sim_ST7565& c, const Orientation& o) {
    c.Instruction(o.segment_reverse ? 0xA0 : 0xA1);
    c.Instruction(o.common_reverse ? 0xC8 : 0xC0);
    c.Instruction((unsigned char)(0x40 | o.start_line));
}

// A picture with some dots set, so that both setting and clearing show.
void Prefill(Sim_ST7565& c) {
    for (unsigned y = 0; y < c.Height(); y++)
        for (unsigned x = 0; x < c.Width(); x++)
            c.SetPixel(x, y, (x * 7 + y * 3) % 5 == 0, false);
}

std::vector<uint8_t> Picture(const Sim_ST7565& c) {
    const uint8_t* m = c.GetMatrix();
    return std::vector<uint8_t>(m, m + c.BytesPerRow() * c.Height());
}

TEST(St7565DataPath, EveryByteLandsWhereItsDotsBelong) {
    const int sizes[][2] = {{132, 65}, {132, 64}, {20, 30}, {9, 70}};
    const unsigned start_lines[] = {0, 1, 7, 8, 56, 63};
    const unsigned char patterns[] = {0x00, 0xA5};
    for (const auto& size : sizes) {
        for (int seg = 0; seg < 2; seg++) {
            for (int com = 0; com < 2; com++) {
                for (unsigned sl : start_lines) {
                    Orientation o{seg != 0, com != 0, sl};
                    for (unsigned page = 0; page < 10; page++) {
                        for (unsigned char b : patterns) {
                            Sim_ST7565 fast(size[0], size[1]);
                            Sim_ST7565 dots(size[0], size[1]);
                            Prefill(fast);
                            Prefill(dots);
                            Orient(fast, o);
                            Orient(dots, o);
                            fast.Instruction((unsigned char)(0xB0 | page));
                            // Columns from 250 run past the picture and wrap at 256.
                            const unsigned first = 250;
                            fast.Instruction((unsigned char)(0x10 | (first >> 4)));
                            fast.Instruction((unsigned char)(first & 0x0F));
                            for (unsigned n = 0; n < 160; n++) {
                                unsigned char v = (unsigned char)(b ^ (n * 37));
                                fast.DisplayData(v);
                                unsigned x = (first + n) & 0xFF;
                                for (unsigned k = 0; k < 8; k++)
                                    dots.SetPixel(x, page * 8 + k, (v >> k) & 1, true);
                            }
                            std::string where =
                                std::to_string(size[0]) + "x" + std::to_string(size[1]) + " seg " +
                                std::to_string(seg) + " com " + std::to_string(com) + " start " +
                                std::to_string(sl) + " page " + std::to_string(page) + " byte " +
                                std::to_string(b);
                            ASSERT_EQ(Picture(fast), Picture(dots)) << where;
                            ASSERT_EQ(fast.Column(), (uint8_t)(first + 160)) << where;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
