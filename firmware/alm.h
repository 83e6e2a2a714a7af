// Gas alarms and exposure values.
#pragma once

#include "types.h"

void GAS_ALM_Check(u8 sensor, u8 acknowledge);

// Alarm thresholds in the sensor's reading units: the range start, and what
// the sensor can show (at most 60 % of the LEL for combustibles).
s16 MinAlarmThreshold(u8 s);
s16 MaxAlarmThreshold(u8 s);
// Clamps the thresholds of the alarm set in use; true when one was changed.
bool LimitAlarmThresholds(u8 s);
// Exposure-type gas: STEL and TWA replace alarm level 3.
bool ToxGas(u8 s);
