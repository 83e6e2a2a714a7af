// Docking station link.
#pragma once

#include "types.h"

void HandleDS();
void ChangeDSState(u8 state);
