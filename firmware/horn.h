// Sound sequencer for horn, alarm LEDs and vibration; the lamp output.
#pragma once

#include "types.h"

extern u8 horn_sound;
extern u8 bat_sound_guard; // seconds before the battery warning may sound again

void SetSound(u8 sound);
void ControlHorn();
void HornTick();
void Lamp_Task();
