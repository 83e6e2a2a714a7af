/*
 * Keeps a model of the text on the display. Each printed character becomes a Cell, and owner_ maps
 * every page and column address to the id of the cell covering it, or -1. Printing over an address
 * or writing display data there forgets the owning cell, so lines() rebuilds only what is still
 * visible, page by page in column order, converted to UTF-8 and squeezed. cells_ only grows
 * between clears, so printed compacts it once it holds more than 4096 entries.
 */
#include "SimScreenText.h"

#include <algorithm>

SimScreenText sim_screen_text;

namespace {

// Codes 0x89..0xA7, in the order of the display font.
const char* const kNational[] = {
    "Ä", "Ö", "Ü", "ä", "ö", "ü", "é", "ê", "è", "ô", "à", "Ñ", "ñ", "Ą", "Ć", "Ę",
    "Ł", "Ń", "Ó", "Ś", "Ź", "Ż", "ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
};
// One entry per code from 0x89 to 0xA7, 31 in all.
static_assert(sizeof kNational / sizeof kNational[0] == 0xA7 - 0x89 + 1, "one per code");

bool Blank(char c) {
    return c == ' ';
}

} // namespace

std::string sim_display_char_utf8(uint8_t code) {
    if (code >= 0x20 && code < 0x7B)
        return std::string(1, (char)code);
    if (code == 0x7B)
        return "✗"; // defect mark
    if (code == 0x7C)
        return "✓"; // check mark
    // Code 0x82 gives '0' + 3, the digit 3.
    if (code >= 0x7F && code <= 0x88)
        return std::string(1, (char)('0' + code - 0x7F)); // subscript digits
    if (code >= 0x89 && code <= 0xA7)
        return kNational[code - 0x89];
    // Codes with no mapping, such as control codes, 0x7D, 0x7E and those above 0xA7, show as a
    // blank.
    return " ";
}

std::string sim_screen_text_squeeze(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (Blank(c) || c == '\t') {
            // A blank is only added after a non-blank, so leading blanks vanish and runs collapse;
            // "  a   b " gives "a b" once the trailing blank is popped.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

SimScreenText::SimScreenText() : owner_(kPages * kColumns, -1) {}

void SimScreenText::forget(int32_t id) {
    Cell& c = cells_[(size_t)id];
    if (!c.alive)
        return;
    c.alive = false;
    // Only addresses still owned by this id are released; parts taken over by a later cell keep
    // their new owner.
    for (int p = c.page; p < c.page + c.pages && p < kPages; p++)
        for (int x = c.x; x < c.x + c.width && x < kColumns; x++)
            if (owner_[(size_t)(p * kColumns + x)] == id)
                owner_[(size_t)(p * kColumns + x)] = -1;
}

void SimScreenText::printed(uint8_t code, uint8_t font, uint8_t x, uint8_t page, uint8_t width) {
    if (width == 0 || page >= kPages)
        return;
    // Drop the forgotten cells now and then; ids are only valid between two.
    if (cells_.size() > 4096) {
        // Live cells are printed again into an emptied table, so every id changes. Their pages go
        // in as the high nibble of font, which is where the height is read back from below.
        std::vector<Cell> keep;
        std::fill(owner_.begin(), owner_.end(), -1);
        for (const Cell& c : cells_)
            if (c.alive)
                keep.push_back(c);
        cells_.clear();
        for (const Cell& c : keep)
            printed(c.code, (uint8_t)(c.pages << 4), c.x, c.page, c.width);
    }
    // The font's high nibble gives its height in pages, at least 1; font 0x21 covers pages page
    // and page + 1.
    uint8_t pages = (uint8_t)std::max(1, font >> 4);
    int32_t id = (int32_t)cells_.size();
    for (int p = page; p < page + pages && p < kPages; p++)
        for (int cx = x; cx < x + width && cx < kColumns; cx++) {
            int32_t& o = owner_[(size_t)(p * kColumns + cx)];
            // A cell that owns any of the covered addresses is forgotten whole, even where the new
            // character overlaps only part of it.
            if (o >= 0)
                forget(o);
            o = id;
        }
    cells_.push_back(Cell{x, page, width, pages, code, true});
}

void SimScreenText::written(uint8_t column, uint8_t page) {
    if (page >= kPages)
        return;
    // column needs no range check: a uint8_t never exceeds 255, the last of kColumns.
    int32_t o = owner_[(size_t)(page * kColumns + column)];
    if (o >= 0)
        forget(o);
}

void SimScreenText::clear() {
    cells_.clear();
    std::fill(owner_.begin(), owner_.end(), -1);
}

std::vector<std::string> SimScreenText::lines() const {
    std::vector<std::string> out;
    for (int page = 0; page < kPages; page++) {
        std::vector<const Cell*> row;
        for (const Cell& c : cells_)
            if (c.alive && c.page == page)
                row.push_back(&c);
        std::sort(row.begin(), row.end(), [](const Cell* a, const Cell* b) { return a->x < b->x; });
        std::string line;
        int end = -1;
        for (const Cell* c : row) {
            // end is the column just past the previous character. A cell starting beyond it leaves
            // a gap that is shown as a blank; one ending at 12 followed by one at 18, say.
            if (end >= 0 && c->x > end)
                line += ' '; // a gap: separate prints
            line += sim_display_char_utf8(c->code);
            end = c->x + c->width;
        }
        line = sim_screen_text_squeeze(line);
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

std::string SimScreenText::text() const {
    std::string out;
    for (const std::string& l : lines())
        out += l + "\n";
    return out;
}

bool SimScreenText::contains(const std::string& needle) const {
    std::string want = sim_screen_text_squeeze(needle);
    for (const std::string& l : lines())
        if (l.find(want) != std::string::npos)
            return true;
    return false;
}
