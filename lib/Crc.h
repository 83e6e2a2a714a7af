#pragma once

#include <cstdint>
#include <vector>

namespace orn {

// Initial state of the sensor memories' two-byte record check: c0 = 0x18, c1 = 0x34.
const uint16_t kCrc16OrnStart = 0x1834;

// Two-byte check of protected memory records, carried as c0 * 256 + c1.
// A record is stored as its data followed by c1 (the low byte of the result),
// then c0 (the high byte). A negative n returns the initial state.
uint16_t crc16Orn(const uint8_t* data, int n, uint16_t start = kCrc16OrnStart);
uint16_t crc16Orn(const std::vector<uint8_t>& data, uint16_t start = kCrc16OrnStart);

} // namespace orn
