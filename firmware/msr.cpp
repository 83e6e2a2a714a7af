#include "msr.h"

u8 periphery[4];
u8 bat_minute_counter = 0x80;

void Messung() {}  // built in S09
bool CanCharge() { // built in S09
    return false;
}
u8 ChargeMode() { // built in S09
    return 0;
}
