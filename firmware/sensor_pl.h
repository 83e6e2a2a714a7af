// Catalytic bead bridge control.
#pragma once

#include "types.h"

struct pl_t {
    u8 mode;
    u8 cc_hold;    // seconds before power saving may start again
    u8 settle;     // port-change settling countdown
    u8 lp_minutes; // minutes left in power saving
};
extern pl_t pl;

// Soft-ramp targets of the bridge duty outputs, and which output leads.
u8 PlPwmTargetFirst();
u8 PlPwmTargetSecond();
bool PlPwmFirstIsOcr3b();
void PlSignalFilter(u16 sum10, u16 sum12, u16 sum9);
