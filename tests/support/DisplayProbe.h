// Reads the emulated display back as column bytes, the way the firmware
// writes them (upright orientation, start line 0).
#pragma once

#include "SimDisplay.h"

#include <vector>

// Bit 0 is the top row of the page.
inline int ShownByte(unsigned x, unsigned page) {
    int b = 0;
    for (unsigned k = 0; k < 8; k++)
        if (dmc.GetPixel(x, page * 8 + k, false))
            b |= 1 << k;
    return b;
}

// Columns x0..x1-1 of one page.
inline std::vector<int> ShownBytes(unsigned x0, unsigned x1, unsigned page) {
    std::vector<int> v;
    for (unsigned x = x0; x < x1; x++)
        v.push_back(ShownByte(x, page));
    return v;
}

inline std::vector<int> Repeat(int byte, unsigned n) {
    return std::vector<int>(n, byte);
}

// Set dots in columns x0..x1-1 and rows y0..y1-1.
inline int DotsIn(unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
    int n = 0;
    for (unsigned y = y0; y < y1; y++)
        for (unsigned x = x0; x < x1; x++)
            n += dmc.GetPixel(x, y, false);
    return n;
}
