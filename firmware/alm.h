// Gas alarms and exposure values.
#pragma once

#include "types.h"

void GAS_ALM_Check(u8 sensor, u8 acknowledge);
