// The display compared dot by dot with a reference screenshot (PNG), and the
// pictures that show where they differ.
#pragma once

#include "Sim_ST7565.h"

#include <string>
#include <vector>

// One byte per dot, 1 = set, rows top down: what the panel shows (start line
// applied, no reversal, as screenshots have it).
std::vector<uint8_t> sim_shot_dots(const Sim_ST7565& dmc);

// Reads a screenshot of a `width` x `height` dot display: unframed (2 x 2
// pixels a dot) or framed (a border of two dots more). A dark pixel is a set
// dot, whatever the background colour. False with the reason in `error`.
bool sim_shot_read_dots(const std::string& path, unsigned width, unsigned height,
                        std::vector<uint8_t>& dots, std::string& error);

// Dots as an unframed screenshot, black on white; `reference` given, a
// picture of the differences: dots only on the screen red, dots only in the
// reference blue, the rest as the screen shows it. Results as SavePNG.
int sim_shot_write(const std::string& path, unsigned width, unsigned height,
                   const std::vector<uint8_t>& dots,
                   const std::vector<uint8_t>* reference = nullptr);

// FILE.png -> FILE.actual.png and FILE.diff.png (`kind` "actual" or "diff").
std::string sim_shot_sibling(const std::string& path, const std::string& kind);

struct SimShotCheck {
    enum Outcome { kMatch, kWritten, kDiffers, kError } outcome = kError;
    long differing = 0;  // dots that differ
    std::string message; // what went wrong, or what was written
};

// Compares the display with the reference `path`; with `update` writes the
// reference instead. On a difference writes the actual and diff pictures
// beside it.
SimShotCheck sim_expect_shot(const Sim_ST7565& dmc, const std::string& path, bool update);
