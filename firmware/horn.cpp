#include "horn.h"

u8 horn_sound;
u8 bat_sound_guard;

void SetSound(u8 sound) { // built in S10
    horn_sound = sound;
}
void ControlHorn() {} // built in S10
void HornTick() {}    // built in S10
void Lamp_Task() {}   // built in S10
