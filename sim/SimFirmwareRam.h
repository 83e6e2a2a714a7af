// The firmware's RAM as a whole: every global of the firmware library, kept
// together by the linker (cmake/firmware_ram.ld), so that a power cycle can
// put it back to its state before the first power-on, as a reset does.
#pragma once

#include <cstddef>

// Takes the copy of the reset state; only the first call counts.
void sim_firmware_ram_snapshot();
// Puts every firmware variable back to the copy (a no-op before the snapshot).
void sim_firmware_ram_restore();
// Bytes of firmware RAM (initialised and zeroed data together).
std::size_t sim_firmware_ram_size();
