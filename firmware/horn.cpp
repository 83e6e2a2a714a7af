#include "horn.h"

u8 horn_sound;

void SetSound(u8 sound) { // built in S10
    horn_sound = sound;
}
void ControlHorn() { // built in S10; until then a sound ends at the next step
    horn_sound = 0;
}
void HornTick() {}  // built in S10
void Lamp_Task() {} // built in S10
