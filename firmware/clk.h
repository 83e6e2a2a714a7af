// Real-time clock chip access.
#pragma once

#include "types.h"

// 0 = read, 1 = bus failure, 2 = chip had lost its time.
u8 ClockRead(u32* seconds);
