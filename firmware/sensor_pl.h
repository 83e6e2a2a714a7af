// Catalytic bead bridge control.
#pragma once

#include "types.h"

struct pl_t {
    u8 mode;
    u8 cc_hold;    // seconds before power saving may start again
    u8 settle;     // port-change settling countdown
    u8 lp_minutes; // minutes left in power saving
    u8 variant;    // bead variant 0 or 1, from the sensor parameters
    u8 port_bits;  // measuring selection, ORed into the multiplexer port (PORTG)
    u16 bridge_setting;
};
extern pl_t pl;

// Soft-ramp targets of the bridge duty outputs, and which output leads.
u8 PlPwmTargetFirst();
u8 PlPwmTargetSecond();
bool PlPwmFirstIsOcr3b();
void PlSignalFilter(u16 sum10, u16 sum12, u16 sum9);
// The bridge supply is out of tolerance and cut.
bool Pl_PowerError();
// Re-applies the measuring input of the current mode.
void RefreshPlInputSignal();

// Units of the catalytic sensor: its range and its alarm set in %LEL (3) or
// Vol% (2).
s16 VOL2LEL(s16 x);
s16 LEL2VOL(s16 x);
void ConvertPl2Lel();
void ConvertPl2Vol();
void ConvertPlGastab2Vol();
void ConvertPlGastab2Lel();
// Switches the unit or LEL standard; 1 when something was converted.
u8 ConvertPlUnit(u8 unit, u8 lel);
