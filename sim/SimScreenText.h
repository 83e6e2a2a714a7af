// The text the display shows, as the firmware printed it: every character
// with the controller address range it covers, forgotten where later display
// data is written over it. Read back as lines of readable text (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SimScreenText {
public:
    SimScreenText();

    // The firmware printed character `code` in `font` at column `x`, page
    // `page`, `width` columns wide; the font's height gives the pages.
    void printed(uint8_t code, uint8_t font, uint8_t x, uint8_t page, uint8_t width);
    // Display data was written at the address; a character there is gone.
    void written(uint8_t column, uint8_t page);
    void clear();

    // One line per page that starts text, top page first; the characters of a
    // line in column order, separate prints and runs of blanks joined by one
    // blank, empty lines left out.
    std::vector<std::string> lines() const;
    // The lines joined with line ends.
    std::string text() const;
    // Whether a line holds `needle` (blanks in it compared as in lines()).
    bool contains(const std::string& needle) const;

private:
    static constexpr int kPages = 16;
    static constexpr int kColumns = 256;
    struct Cell {
        uint8_t x, page, width, pages;
        uint8_t code;
        bool alive;
    };
    void forget(int32_t id);
    std::vector<Cell> cells_;
    std::vector<int32_t> owner_; // kPages x kColumns, index into cells_ or -1
};

extern SimScreenText sim_screen_text;

// A character of the firmware's display character set as UTF-8: ASCII as it
// is, its national letters as the letters they show, subscript digits as
// digits, its marks as the signs they stand for.
std::string sim_display_char_utf8(uint8_t code);

// Runs of blanks as one blank, none at either end.
std::string sim_screen_text_squeeze(const std::string& text);
