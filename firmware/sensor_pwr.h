// Supply regulator of the catalytic bead bridge.
#pragma once

#include "types.h"

struct plpwr_t {
    s16 target; // mV
    s16 actual; // mV
    s8 count;   // tolerance counter: 6 or more cuts the supply
    u8 error;   // supply cut after staying out of tolerance
    s16 debug_offset;
    u8 override_mode; // 0 none, 1 relative to the target, 2 absolute
    s16 override_mv;
};
extern plpwr_t plpwr;

void Pl_EnableVoltageControl(s16 target_mv);
void Pl_DisableVoltageControl();
// One regulation step, 2 Hz.
void Pl_ControlVoltage();
void Pl_SetControlVoltage(s16 mv);
s16 Pl_TargetVoltage();
bool Pl_PowerError();
// Channel-12 block-sum digits of a bridge supply voltage.
s16 Pl_Voltage2Digits(s16 mv);
// Supply target from the sensor's power value, bead voltage and variant.
void CalculatePlVoltage();
