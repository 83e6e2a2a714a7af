/*
 * Computes the two-byte memory record check. Two running bytes start from the high and low bytes
 * of start. For each data byte, c0 is lowered by a right-rotated mix of ~c0 and the byte, and c1
 * is raised by a left-rotated mix of the byte and c1. The result packs c0 into the high byte.
 */
#include "Crc.h"

namespace orn {

namespace {

uint8_t rotateRight(uint8_t v) {
    return static_cast<uint8_t>((v >> 1) | (v << 7));
}

uint8_t rotateLeft(uint8_t v) {
    return static_cast<uint8_t>((v << 1) | (v >> 7));
}

} // namespace

uint16_t crc16Orn(const uint8_t* data, int n, uint16_t start) {
    if (n < 0) {
        // A negative count gives the fixed initial state whatever start was passed.
        return kCrc16OrnStart;
    }
    uint8_t c0 = static_cast<uint8_t>(start >> 8);
    uint8_t c1 = static_cast<uint8_t>(start & 0xFF);
    for (int i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        c0 = static_cast<uint8_t>(c0 - rotateRight(static_cast<uint8_t>(~c0 ^ b)));
        c1 = static_cast<uint8_t>(c1 + rotateLeft(static_cast<uint8_t>(b ^ c1)));
    }
    return static_cast<uint16_t>((c0 << 8) | c1);
}

uint16_t crc16Orn(const std::vector<uint8_t>& data, uint16_t start) {
    return crc16Orn(data.data(), static_cast<int>(data.size()), start);
}

} // namespace orn
