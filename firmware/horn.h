// Sound sequencer for horn, alarm LEDs and vibration; the lamp output.
#pragma once

#include "types.h"

extern u8 horn_sound;

void SetSound(u8 sound);
void ControlHorn();
void HornTick();
void Lamp_Task();
