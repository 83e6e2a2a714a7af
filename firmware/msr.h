// Battery, temperature and periphery measurement.
#pragma once

#include "types.h"

extern u8 periphery[4];
extern u8 bat_minute_counter; // 0x80 = stopped

void Messung();
bool CanCharge();
u8 ChargeMode();
