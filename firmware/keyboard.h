// The three face keys turned into key codes.
#pragma once

#include "types.h"

#define KEY_LEFT 2
#define KEY_MIDDLE 4
#define KEY_RIGHT 8
#define KEY_RELEASED 16

struct kbd_t {
    u8 raw;
    u8 pressed;
    u8 released;
    s16 time;
    u8 stop;
    u8 hold;
};

struct kbd_inject_t {
    u8 key;
    s16 time;
};

extern kbd_t kbd;
extern kbd_inject_t kbd_inject;
extern u8 key;

// Kept for the host's inspection only: the last non-zero code GetKey returned,
// and the last one without KEY_RELEASED (a key seen held).
extern u8 key_last_event;
extern u8 key_last_held;

void UpdateKeyStatus();
u8 GetKey();
void StopKey();
s16 KeyTime();
bool KeyRepeat();
void KeyHold();
void KeyInject(u8 code, s16 time_ms);
u8 GetOldKey();
