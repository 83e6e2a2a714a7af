// Docking station link.
#pragma once

#include "types.h"

void HandleDS();
void ChangeDSState(u8 state);

// Docking-station debug output.
extern u8 ds_debug;
void DsDebugOn();
void DsDebugOff();
u8 GetDsDebug();
