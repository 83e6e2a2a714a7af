/*
 * Drives the display controller through the sim hooks. Command bytes go out through LCDInst and
 * picture bytes through LCDData, which complements every byte while dsp.inverse is set. The cursor
 * is mirrored in dsp.column and dsp.page, which only SetX and SetY change; data writes leave
 * dsp.column alone, so SetXYNextRow and the multi-page glyphs return to the column last set. Print
 * measures each line with LineWidth (CharWidth per character) to place it, then draws it with
 * PrintChar, where GlyphIndex, GlyphWidth and Advance pick glyph and step for the font chosen by
 * SetFont. subset_leader_char links consecutive characters and is reset at the start of every
 * measured and drawn line, so measuring and drawing agree.
 */
#include "dsp.h"

#include "dsp_fonts.h"
#include "ioavr.h"
#include "sim_hooks.h"
#include "string_db.h"

// subset_leader_char is the last character that started a formula run; see GlyphIndex.
dsp_t dsp = {0, 0, 0x11, 1, 0};
u8 print_left;
u8 subset_leader_char;

// Two thin horizontal lines either side of a framed title.
#define BAR_PATTERN 0x14
#define BAR_RIGHT 129

static const u8 scalemap[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};

// ---------------------------------------------------------------------------
// Controller primitives

void LCDInst(u8 cmd) {
    sim_dsp_idata(cmd);
}

void LCDData(u8 byte) {
    sim_dsp_dispdata(dsp.inverse ? (u8)~byte : byte);
}

u8 LCDRead() {
    return sim_dsp_readdata();
}

u8 LCDStatus() {
    return 0;
}

// ---------------------------------------------------------------------------
// Cursor and mode

void SetX(u8 x) {
    // The column goes to the controller as two commands, first the low four bits and then the
    // higher bits.
    dsp.column = x;
    LCDInst((u8)(0x00 | (x & 15)));
    LCDInst((u8)(0x10 | (x >> 4)));
}

void SetY(u8 page) {
    dsp.page = page;
    LCDInst((u8)(0xB0 | page));
}

void SetXY(u8 x, u8 page) {
    SetX(x);
    SetY(page);
}

void SetXYNextRow() {
    SetXY(dsp.column, (u8)(dsp.page + 1));
}

void SetFont(u8 id) {
    dsp.font = id;
}

void SetInverse(u8 flag) {
    dsp.inverse = flag;
}

void SetStartLine(u8 line) {
    LCDInst((u8)(0x40 | line));
}

void SetContrast(u8 level) {
    LCDInst(0x81);
    // Levels above 20 fall back to 8; for example, 25 sets 8. LCDInit uses the same rule.
    LCDInst(level <= 20 ? level : 8);
}

u8 SetDisplayDirection(u8 direction) {
    // A direction of 2 toggles the current one; the direction actually set is returned.
    if (direction == 2)
        direction = dsp.direction ? 0 : 1;
    dsp.direction = direction;
    if (direction) {
        SetStartLine(0);
        LCDInst(0xA1);
        LCDInst(0xC0);
    } else {
        // Upside down: columns and commons reversed, and the picture starts at
        // line 56 so that the unused page 8 stays out of view.
        SetStartLine(56);
        LCDInst(0xA0);
        LCDInst(0xC8);
    }
    return direction;
}

u8 GetDisplayDirection() {
    return dsp.direction;
}

void Scroll(u8 n) {
    for (u8 i = 0; i < n; i++)
        SetStartLine(i);
}

void LCDInit(u8 hw_reset, u8 contrast) {
    // PORTC bit 0 is held low while the port directions are set and then released. Without
    // hw_reset only the controller commands below are sent.
    if (hw_reset) {
        PORTC &= (u8)~0x01;
        DDRC |= 0xF1;
        DDRA = 0xFF;
        PORTC |= 0x01;
    }
    LCDInst(0xE2); // reset
    LCDInst(0xA1); // column order reversed
    LCDInst(0xC0); // common order normal
    LCDInst(0xA3); // bias 1/7
    LCDInst(0x2F); // booster, regulator and follower on
    LCDInst(0x26); // regulator resistor ratio 6
    LCDInst(0x81); // electronic volume
    LCDInst(contrast <= 20 ? contrast : 8);
    LCDInst(0xAF); // display on
    // The last command sets page 0, but dsp.page is not updated.
    LCDInst(0xB0);
}

// ---------------------------------------------------------------------------
// Drawing

void LCDFill(u8 byte, u8 n) {
    while (n--)
        LCDData(byte);
}

void LCDBlt(const u8* bytes, u8 n) {
    while (n--)
        LCDData(*bytes++);
}

void SetPoint(u8 x, u8 y) {
    // Pixel y lies on page y / 8 at bit y % 8; for example, y = 19 sets bit 3 on page 2.
    SetXY(x, (u8)(y >> 3));
    LCDInst(0xE0);
    LCDRead(); // dummy read after the address change
    u8 b = LCDRead();
    // The byte is written through sim_dsp_dispdata, not LCDData, so inverse mode does not
    // complement it and only the one bit is added.
    sim_dsp_dispdata((u8)(b | (1u << (y & 7))));
    LCDInst(0xEE);
}

void Erase(u8 x0, u8 page, u8 x1) {
    // An empty range returns before the cursor is moved.
    if (x0 >= x1)
        return;
    SetXY(x0, page);
    LCDFill(0, (u8)(x1 - x0));
}

// Blanks `pages` pages from `page` on and comes back to the first.
static void ErasePages(u8 x0, u8 page, u8 x1, u8 pages) {
    if (x0 < x1) {
        for (u8 i = 0; i < pages; i++) {
            SetXY(x0, (u8)(page + i));
            LCDFill(0, (u8)(x1 - x0));
        }
    }
    // Only the page command is sent here; dsp.column keeps x0 from the last SetXY, even when the
    // range was empty.
    SetY(page);
}

void Erase2(u8 x0, u8 page, u8 x1) {
    ErasePages(x0, page, x1, 2);
}

void Erase5(u8 x0, u8 page, u8 x1) {
    ErasePages(x0, page, x1, 5);
}

void EraseIcon16(u8 width) {
    LCDFill(0, width);
    // SetXYNextRow goes back to the column last set, because the fill above does not change
    // dsp.column.
    SetXYNextRow();
    LCDFill(0, width);
}

static void FillScreen(u8 byte) {
    for (u8 page = 0; page < DSP_PAGES; page++) {
        // Each page is addressed anew, and the cursor ends at the top left.
        SetXY(0, page);
        LCDFill(byte, DSP_COLUMNS);
    }
    SetXY(0, 0);
}

void ClrScr() {
    FillScreen(0x00);
}

void ClrBlack() {
    FillScreen(0xFF);
}

void Invert(u8 x0, u8 page, u8 x1) {
    SetXY(x0, page);
    LCDInst(0xE0);
    for (u8 x = x0; x < x1; x++) {
        LCDRead(); // dummy read
        // LCDData complements again in inverse mode: the byte stays as it was.
        LCDData((u8)~LCDRead());
    }
    LCDInst(0xEE);
}

void PrintIcon16(u8 n) {
    // An icon number past the table is ignored.
    if (n >= sizeof font16icon / sizeof font16icon[0])
        return;
    const u8* icon = font16icon[n];
    // The first byte is the width. The upper row starts at byte 1 and the lower row at byte 17, so
    // a row holds at most 16 columns.
    u8 width = icon[0];
    LCDBlt(icon + 1, width);
    SetXYNextRow();
    LCDBlt(icon + 17, width);
}

void ShowLogo() {
    for (u8 page = 0; page < 8; page++) {
        SetXY(0, page);
        LCDBlt(StartLogo[page], DSP_COLUMNS);
    }
    // Page 8 is blanked so the unused page holds nothing.
    SetXY(0, 8);
    LCDFill(0, DSP_COLUMNS);
}

// ---------------------------------------------------------------------------
// Text

u8 DoubleScale(u8 byte, u8 high) {
    // The high or low nibble of the byte selects a scalemap entry.
    return scalemap[high ? byte >> 4 : byte & 15];
}

static u8 IsLetter(u8 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static u8 KnownFont(u8 font) {
    switch (font) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x41:
    case 0x51:
        return 1;
    }
    return 0;
}

// Glyph index of a character in a known font; 0xFF (logged) when the font has
// no glyph for it. Formula fonts turn digits after a letter into subscripts.
static u8 GlyphIndex(u8 c, u8 font) {
    u8 index;
    u8 last;
    switch (font) {
    case 0x10:
        switch (c) {
        case '-':
            index = 11;
            break;
        case 'A':
            index = 12;
            break;
        case 'M':
            index = 13;
            break;
        case 'P':
            index = 14;
            break;
        case ' ':
            index = 15;
            break;
        default:
            // Digits map to 0-9 and ':' to 10. Characters below '0' wrap to large values and fail
            // the range check, as do letters other than A, M and P.
            index = (u8)(c - 0x30);
            break;
        }
        last = 15;
        break;
    case 0x51:
        // Characters from '+' on map to indices 0 to 16; anything below '+' wraps and is rejected.
        index = (u8)(c - 0x2B);
        last = 16;
        break;
    case 0x13:
    case 0x23:
        // A digit is shifted only while the leader is a letter, and the shifted digit does not
        // replace the leader. In "CO2" the leader stays 'O', so '2' is shifted; in "H12" both
        // digits are shifted.
        if (c >= '0' && c <= '9' && IsLetter(subset_leader_char))
            c = (u8)(c + 0x4F);
        else
            subset_leader_char = c;
        index = (u8)(c - 0x20);
        last = 135;
        break;
    default:
        index = (u8)(c - 0x20);
        last = 135;
        break;
    }
    // Rejected characters return 0xFF; PrintChar then draws nothing and CharWidth counts 1.
    if (index > last) {
        sim_log("*** Illegal character #%d in font %d\n", c, font);
        return 0xFF;
    }
    return index;
}

// Columns of a glyph (without its spacing).
static u8 GlyphWidth(u8 index, u8 font) {
    switch (font) {
    case 0x10:
        return font3p[index][0];
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x41:
        return font12pb_dynamic[index].width;
    case 0x51:
        return font40xb_dynamic[index].width;
    default:
        return font7p[index][0];
    }
}

static u8 Advance(u8 index, u8 font) {
    switch (font) {
    case 0x10:
        // Digits and the other glyphs step 4 columns, "M" steps 6, and ':' and ' ' step 2.
        if (index == 10 || index == 15) // ":" and " "
            return 2;
        return index == 13 ? 6 : 4; // "M"
    case 0x12:
        // Fixed steps for 0x12 and 0x22 match the padding PrintChar draws around each glyph.
        return 6;
    case 0x22:
        return 10;
    default:
        return (u8)(GlyphWidth(index, font) + 1);
    }
}

// What Print and Pixlen count for a character: 1 pixel when it cannot be drawn.
static u8 CharWidth(u8 c, u8 font) {
    // The measured width can exceed the printed one by 1 for each character that cannot be drawn,
    // because PrintChar advances 0 for such a character.
    if (!KnownFont(font))
        return 1;
    u8 index = GlyphIndex(c, font);
    if (index == 0xFF)
        return 1;
    return Advance(index, font);
}

static void Blank(u8 n) {
    LCDFill(0, n);
}

u8 PrintChar(u8 c, u8 font) {
    if (!KnownFont(font)) {
        sim_log("*** Unknown font %d\n", font);
        return 0;
    }
    u8 index = GlyphIndex(c, font);
    if (index == 0xFF)
        return 0;
    u8 width = GlyphWidth(index, font);
    // The start column and page are saved, because multi-page glyphs return to them with SetXY.
    u8 column = dsp.column;
    u8 page = dsp.page;

    switch (font) {
    case 0x10:
        LCDBlt(font3p[index] + 1, width);
        if (index != 13) // "M" runs into its advance
            Blank(1);
        break;
    case 0x11:
    case 0x13:
        LCDBlt(font7p[index] + 1, width);
        Blank(1);
        break;
    case 0x12:
        // Narrow glyphs are centred in a 6-column cell: 1 blank, 3 columns, 2 blanks. Wider ones
        // draw 5 columns and 1 blank.
        if (width < 4) {
            Blank(1);
            LCDBlt(font7p[index] + 1, 3);
            Blank(2);
        } else {
            LCDBlt(font7p[index] + 1, 5);
            Blank(1);
        }
        break;
    case 0x14:
        // A black cell in normal mode: the complement goes through LCDData,
        // which complements once more in inverse mode. The shift leaves a
        // black row above the glyph when the display is upright.
        for (u8 i = 0; i < width; i++) {
            u8 b = font7p[index][1 + i];
            if (dsp.direction == 1)
                b = (u8)(b << 1);
            LCDData((u8)~b);
        }
        LCDData(0xFF);
        break;
    case 0x24:
        // The first page is blanked and the glyph is drawn one page lower.
        Blank((u8)(width + 1));
        SetXY(column, (u8)(page + 1));
        LCDBlt(font7p[index] + 1, width);
        Blank(1);
        break;
    case 0x21:
    case 0x23: {
        // The first `width` bytes fill the upper page, the next `width` bytes the lower page.
        const u8* rows = font12pb_dynamic[index].rows;
        LCDBlt(rows, width);
        Blank(1);
        SetXY(column, (u8)(page + 1));
        LCDBlt(rows + width, width);
        Blank(1);
        break;
    }
    case 0x22: {
        const u8* rows = font12pb_dynamic[index].rows;
        // Narrow glyphs are centred in 10 columns; for example, width 6 gives 2 blanks before and
        // 2 after. Widths of 10 and more get no leading blank and 1 trailing blank.
        u8 before = width < 10 ? (u8)((10 - width) / 2) : 0;
        u8 after = width < 10 ? (u8)(10 - width - before) : 1;
        for (u8 half = 0; half < 2; half++) {
            if (half)
                SetXY(column, (u8)(page + 1));
            Blank(before);
            LCDBlt(rows + half * width, width);
            Blank(after);
        }
        break;
    }
    case 0x41: {
        // Rows: low then high nibbles of the upper page, then of the lower.
        const u8* rows = font12pb_dynamic[index].rows;
        for (u8 r = 0; r < 4; r++) {
            if (r)
                SetXY(column, (u8)(page + r));
            // Pages 0 and 1 use the source's upper row and pages 2 and 3 its lower row; r & 1
            // picks the high nibble on the odd pages.
            const u8* src = rows + (r >> 1) * width;
            for (u8 i = 0; i < width; i++)
                LCDData(DoubleScale(src[i], r & 1));
            Blank(1);
        }
        break;
    }
    case 0x51: {
        const u8* rows = font40xb_dynamic[index].rows;
        for (u8 r = 0; r < 5; r++) {
            LCDBlt(rows + r * width, width);
            Blank(1);
            // dsp.column still holds the glyph's start column, so each of the five rows starts
            // below the first.
            SetXYNextRow();
        }
        break;
    }
    }
    u8 advance = Advance(index, font);
    // The step is reported to the sim hook along with the start position and the character.
    sim_dsp_char(c, font, column, page, advance);
    return advance;
}

// Width of the line starting at `text`, up to a line break or the end.
static u8 LineWidth(const char* text) {
    u8 width = 0;
    // Resetting the leader makes the measurement see the same subscripts as the drawing pass that
    // follows.
    subset_leader_char = 0;
    for (; *text && *text != '\n'; text++)
        width = (u8)(width + CharWidth((u8)*text, dsp.font));
    return width;
}

void Print(char align, u8 x, u8 page, const char* text) {
    if (!text)
        return;
    u8 column = x;
    for (;;) {
        u8 width = LineWidth(text);
        u8 start;
        // Only 'l' and 'r' are handled separately; every other code, including 'z' and '=',
        // centres the line on x.
        if (align == 'l')
            start = x;
        else if (align == 'r')
            start = (u8)(x - width);
        else
            start = (u8)(x - width / 2);

        // A framed title gets a bar from column 2 up to 2 blanks before the text; no bar is drawn
        // when the text starts at column 4 or before.
        if (align == '=' && start > 4) {
            SetXY(2, page);
            LCDFill(BAR_PATTERN, (u8)(start - 4));
            Blank(2);
        }
        print_left = start;
        subset_leader_char = 0;

        column = start;
        for (; *text && *text != '\n'; text++) {
            // Each character is placed anew, because multi-page glyphs leave the cursor on another
            // page.
            SetXY(column, page);
            column = (u8)(column + PrintChar((u8)*text, dsp.font));
        }

        // The right bar starts after 1 blank and runs up to column 129.
        if (align == '=' && column < BAR_RIGHT) {
            SetXY(column, page);
            Blank(1);
            LCDFill(BAR_PATTERN, (u8)(BAR_RIGHT - column));
        }
        if (*text == 0)
            break;
        text++; // the line break
        // The page step is the font's high nibble: font 0x11 moves 1 page per line and 0x21 moves
        // 2.
        page = (u8)(page + (dsp.font >> 4));
    }
    // The cursor is left after the last character drawn, which is where Print_ continues.
    SetXY(column, page);
}

void PrintWithFont(char align, u8 x, u8 page, u8 font, const char* text) {
    SetFont(font);
    Print(align, x, page, text);
}

void Print_(const char* text) {
    Print('l', dsp.column, dsp.page, text);
}

void Center(u8 page, u16 id) {
    Print('z', DSP_CENTER, page, GetString(id));
}

void Head(u16 id) {
    PrintHeader(GetString(id));
}

void PrintHeader(const char* text) {
    Print('=', DSP_CENTER, 0, text);
}

u16 Pixlen(const char* text) {
    if (!text)
        return 0;
    // Only the first line is measured.
    return LineWidth(text);
}

u8 CountLines(const char* text) {
    // Null and empty text both count as one line; "a\nb" counts two.
    u8 lines = 1;
    if (text) {
        for (; *text; text++)
            if (*text == '\n')
                lines++;
    }
    return lines;
}
