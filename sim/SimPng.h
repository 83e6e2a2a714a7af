// PNG encoding of 8-bit RGB pictures, in memory: the file itself is written by
// the one file writer, whole or not at all.
#pragma once

#include <cstdint>
#include <vector>

// Rows of `width` x 3 bytes, top row first. 0 success; -2 or -3 the encoder
// could not be set up; -4 an encoder error.
int sim_encode_png(const uint8_t* rgb, unsigned width, unsigned height, std::vector<uint8_t>& out);
