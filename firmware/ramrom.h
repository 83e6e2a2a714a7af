// Background RAM march test and the (empty) ROM test.
#pragma once

#include "types.h"

void CheckRAM();
void CheckRAMComplete();
void CheckROM();
void CheckROMComplete();

// Address of the next 16-byte group the RAM test will check.
u16 CheckRAMPointer();
