#include "ds.h"

void HandleDS() {}        // built in S16
void ChangeDSState(u8) {} // built in S16

u8 ds_debug;

void DsDebugOn() {
    ds_debug = 1;
}
void DsDebugOff() {
    ds_debug = 0;
}
u8 GetDsDebug() {
    return ds_debug;
}
