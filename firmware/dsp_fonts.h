// Glyph, icon and logo tables of the display driver, generated at build time
// from the pictures in data/display. Bit 0 of a column byte is its top row.
#pragma once

#include "types.h"

// A glyph of a variable-width font: `width` columns per page, the pages one
// after another, top page first.
struct DynamicGlyph {
    u8 width;
    const u8* rows;
};

// Clock digits: width, then 5 column bytes. "0".."9", ":", "-", "A", "M", "P", " ".
extern const u8 font3p[16][6];
// Codes 0x20..0xA7: width 1..5, then 5 column bytes.
extern const u8 font7p[136][6];
// Codes 0x20..0xA7 on two pages.
extern const DynamicGlyph font12pb_dynamic[136];
// "+" "," "-" "." "/" "0".."9" ":" ";" on five pages.
extern const DynamicGlyph font40xb_dynamic[17];
// Width (10), 16 bytes of the upper page, 16 of the lower.
extern const u8 font16icon[12][33];
extern const u8 StartLogo[8][132];
