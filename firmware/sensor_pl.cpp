#include "sensor_pl.h"

pl_t pl;

u8 PlPwmTargetFirst() { // built in S11
    return 0;
}
u8 PlPwmTargetSecond() { // built in S11
    return 0;
}
bool PlPwmFirstIsOcr3b() { // built in S11
    return false;
}
void PlSignalFilter(u16, u16, u16) {} // built in S11
