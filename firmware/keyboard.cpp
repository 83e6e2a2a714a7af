/*
 * Turns the three active-low key pins into debounced press and release codes with a hold time.
 * UpdateKeyStatus samples the pins into the shared kbd state, and GetKey reads that state as one
 * code. A release or StopKey locks the keys out until all are up. KeyInject hands GetKey one
 * release code in place of the pins.
 */
#include "keyboard.h"

#include "backlight.h"
#include "ioavr.h"

kbd_t kbd;
kbd_inject_t kbd_inject;
u8 key;

void UpdateKeyStatus() {
    u8 code = 0;
    if (!PINE.Bit0)
        code = KEY_LEFT;
    if (!PINE.Bit1)
        code = (u8)(code + KEY_MIDDLE);
    if (!PIND.Bit5)
        code |= KEY_RIGHT;
    kbd.raw = code;

    // When the lock-out ends, time restarts at -80, so the next two samples are ignored: -80, then
    // -40, then 0.
    if (kbd.stop) {
        if (code != 0)
            return;
        kbd.stop = 0;
        kbd.hold = 0;
        kbd.time = -80;
        kbd.pressed = 0;
        kbd.released = 0;
        return;
    }

    u8 p = kbd.pressed;
    if (kbd.time < 0) {
        kbd.time = (s16)(kbd.time + 40);
        kbd.pressed = 0;
        kbd.released = 0;
    } else if (code != 0) {
        if (code == p) {
            kbd.time = (s16)(kbd.time + 40);
        } else if (code > p) {
            kbd.pressed = code;
            kbd.time = 40;
            Backlight_NotifyOn();
            return;
        }
        // code < p: one key of a combination went up first; keep the combination.
    } else {
        kbd.released = p;
    }

    if (kbd.time > 30000)
        kbd.time = 30000;
    if (p != 0)
        Backlight_NotifyOn();
}

u8 key_last_event;
u8 key_last_held;

static u8 NextKey() {
    if (kbd_inject.key) {
        kbd.time = kbd_inject.time;
        u8 code = (u8)(kbd_inject.key | KEY_RELEASED);
        kbd_inject.key = 0;
        return code;
    }
    if (kbd.stop)
        return 0;
    if (kbd.time <= 40) {
        // Seen on one sample only: swallowed, but its release still needs the lock-out.
        if (kbd.released && kbd.time > 0)
            kbd.stop = 1;
        return 0;
    }
    // Keys held through KeyRepeat or KeyHold give no release code.
    if (kbd.released) {
        kbd.stop = 1;
        if (kbd.hold || !(kbd.released & (KEY_LEFT | KEY_MIDDLE | KEY_RIGHT)))
            return 0;
        return (u8)(kbd.released | KEY_RELEASED);
    }
    if (kbd.pressed & (KEY_LEFT | KEY_MIDDLE | KEY_RIGHT))
        return kbd.pressed;
    return 0;
}

u8 GetKey() {
    key = NextKey();
    if (key) {
        key_last_event = key;
        if (!(key & KEY_RELEASED))
            key_last_held = key;
    }
    return key;
}

void StopKey() {
    kbd.stop = 1;
    key = 0;
}

s16 KeyTime() {
    return kbd.time;
}

bool KeyRepeat() {
    // The first repeat comes at 700, then every 250 more, since time restarts at 450.
    if (kbd.time >= 700) {
        kbd.time = 450;
        kbd.hold = 1;
        return true;
    }
    return false;
}

void KeyHold() {
    kbd.hold = 1;
}

void KeyInject(u8 code, s16 time_ms) {
    kbd_inject.key = code;
    kbd_inject.time = time_ms;
}

u8 GetOldKey() {
    return kbd.pressed;
}
