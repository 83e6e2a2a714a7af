// Sound sequencer for horn, alarm LEDs and vibration; the lamp output.
#pragma once

#include "backlight.h"
#include "types.h"

// Bit 7 of a sound number replaces a sound that is playing and does not wait
// for a battery measurement.
#define SOUND_FORCE 0x80

// One step of a sound: flags (tone start value, tone kind, vibration), mod
// (sweep and LEDs), and its length in 20 ms steps; 0 ends the sound.
struct SoundEntry {
    u8 flags;
    u8 mod;
    u8 steps;
};

// flags
#define SND_TONE65 0x01
#define SND_TONE75 0x02
#define SND_TONE85 0x04
#define SND_QUIET 0x08
#define SND_NORMAL 0x10
#define SND_LOUD 0x20
#define SND_VIBRATE 0x40

// mod
#define SND_UP1 0x01
#define SND_DOWN1 0x02
#define SND_LED_A 0x04
#define SND_LED_B 0x08
#define SND_LED_BY_TONE 0x10
#define SND_UP2 0x20

struct horn_t {
    u8 tone;    // current OCR0 value
    u8 steps;   // 20 ms steps left in the current entry
    u8 pending; // held back while the battery is being measured
    u8 index;
    u8 mod;
    u8 load; // fetch entry `index` at the next step
    BacklightColor_t colour;
};

extern horn_t horn;
extern const SoundEntry* volatile current_sequence;
// Number of the sound playing, 0 when silent.
extern volatile u8 horn_sound;

void SetSound(u8 code);
// 50 Hz step of the sequencer, from the time base.
void ControlHorn();
// Ticker click; the time base stops the tone three ticks later.
void HornTick();
bool HornPlaysAlarmSound();

// Lamp: 0 off, 2 toggle, anything else on; it goes off by itself after 60 s.
void Lamp(u8 mode);
void Lamp_Task();
bool LampIsOn();
