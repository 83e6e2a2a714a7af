/*
 * Plays sounds as tables of timed entries that drive the tone generator, the two alarm LEDs, the
 * vibration motor and, for alarm sounds, the backlight colour. SetSound picks a table and
 * publishes it through current_sequence and horn_sound. ControlHorn, called every 20 ms from the
 * time base, loads each entry, sweeps the tone, sets the LEDs and moves on when the entry's steps
 * run out, until the zero-length end entry. A sound requested while the battery is measured waits
 * in horn.pending until ControlHorn starts it. The lamp is switched apart from this, and Lamp_Task
 * turns it off when its 60 s timer expires.
 */
#include "horn.h"

#include "eep.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "slow_timer.h"

horn_t horn;
// Set by SetSound and cleared when a sound ends; ControlHorn does nothing while it is null.
const SoundEntry* volatile current_sequence;
volatile u8 horn_sound;

// Sound tables. Repeated groups are written out so that the sequencer only
// ever walks forward; {0, 0, 0} ends a sound.
#define BEEP 0x12, 0x00, 4
#define GAP 0x00, 0x00, 1
#define END 0, 0, 0

static const SoundEntry snd_on_off[] = {{BEEP}, {GAP}, {END}};
static const SoundEntry snd_low_bat_off[] = {{BEEP}, {GAP},  {BEEP}, {GAP}, {BEEP},
                                             {GAP},  {BEEP}, {GAP},  {END}};
static const SoundEntry snd_shutdown[] = {{BEEP}, {GAP}, {BEEP}, {GAP}, {BEEP}, {GAP},
                                          {BEEP}, {GAP}, {BEEP}, {GAP}, {BEEP}, {GAP},
                                          {BEEP}, {GAP}, {BEEP}, {GAP}, {END}};
static const SoundEntry snd_measuring[] = {{0x0c, 0x02, 20}, {0x09, 0x00, 30}, {END}};
static const SoundEntry snd_warning[] = {
    {0x0a, 0x00, 10}, {0x00, 0x04, 5},  {0x00, 0x08, 5}, {0x0a, 0x00, 10}, {0x00, 0x04, 5},
    {0x00, 0x08, 5},  {0x0a, 0x00, 10}, {0x00, 0x04, 5}, {0x00, 0x08, 5},  {END}};
static const SoundEntry snd_danger[] = {
    {0x12, 0x00, 150}, {0x00, 0x04, 25}, {0x00, 0x08, 25}, {0x00, 0x00, 50}, {END}};
static const SoundEntry snd_last_minutes[] = {
    {0x12, 0x06, 10}, {0x12, 0x09, 10}, {0x00, 0x00, 50}, {END}};
static const SoundEntry snd_gas_alarm[] = {{0x11, 0x01, 20}, {0x11, 0x01, 20}, {0x41, 0x11, 20},
                                           {0x41, 0x11, 20}, {0x00, 0x00, 80}, {END}};
static const SoundEntry snd_self_test[] = {
    {0x11, 0x01, 20}, {0x11, 0x01, 20}, {0x41, 0x11, 20}, {0x41, 0x11, 20}, {END}};

#define TRILL 0x11, 0x20, 10
#define RISE 0x11, 0x01, 20
#define LEDS 0x01, 0x11, 20 // pitch for the LEDs only, no tone
#define SHAKE 0x41, 0x11, 20
static const SoundEntry snd_short_a[] = {{TRILL}, {TRILL}, {TRILL}, {TRILL}, {TRILL}, {TRILL},
                                         {RISE},  {LEDS},  {LEDS},  {SHAKE}, {SHAKE}, {END}};
static const SoundEntry snd_short_b[] = {{RISE}, {RISE},  {RISE},  {RISE}, {LEDS},
                                         {LEDS}, {SHAKE}, {SHAKE}, {END}};
static const SoundEntry snd_long_a[] = {{TRILL}, {TRILL}, {TRILL}, {TRILL}, {TRILL}, {TRILL},
                                        {TRILL}, {TRILL}, {TRILL}, {TRILL}, {RISE},  {LEDS},
                                        {LEDS},  {LEDS},  {SHAKE}, {SHAKE}, {SHAKE}, {END}};
static const SoundEntry snd_long_b[] = {{RISE}, {RISE}, {RISE},  {RISE},  {RISE},  {RISE}, {LEDS},
                                        {LEDS}, {LEDS}, {SHAKE}, {SHAKE}, {SHAKE}, {END}};
static const SoundEntry snd_monitor[] = {
    {0x40, 0x00, 7}, {0x4a, 0x04, 1}, {0x4a, 0x08, 1}, {0x40, 0x00, 7}, {END}};
static const SoundEntry snd_click[] = {{0x0a, 0x00, 2}, {END}};
static const SoundEntry snd_docking[] = {{0x22, 0x04, 200}, {END}};

#undef BEEP
#undef GAP
#undef END
#undef TRILL
#undef RISE
#undef LEDS
#undef SHAKE

// INT_SOUND bit 0 picks the a or the b version of sounds 9, 10, 13 and 14.
static bool VariantA() {
    return (i2c_int[INT_SOUND] & 0x01) != 0;
}

// Sound 8 shares its table with 11, 9 with 13, and 10 with 14; an unknown number gives null, which
// SetSound answers with silence.
static const SoundEntry* SoundTable(u8 sound) {
    switch (sound) {
    case 1:
        return snd_on_off;
    case 2:
        return snd_low_bat_off;
    case 3:
        return snd_shutdown;
    case 4:
        return snd_measuring;
    case 5:
        return snd_warning;
    case 6:
        return snd_danger;
    case 7:
        return snd_last_minutes;
    case 8:
    case 11:
        return snd_gas_alarm;
    case 9:
    case 13:
        return VariantA() ? snd_short_a : snd_short_b;
    case 10:
    case 14:
        return VariantA() ? snd_long_a : snd_long_b;
    case 12:
        return snd_self_test;
    case 15:
        return snd_monitor;
    case 16:
        return snd_click;
    case 17:
        return snd_docking;
    default:
        return 0;
    }
}

// The alarm sounds light the backlight at every entry.
static BacklightColor_t SoundColour(u8 sound) {
    switch (sound) {
    case 8:
    case 12:
        return BL_ORANGE;
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
        return BL_RED;
    default:
        return BL_OFF;
    }
}

// LEDs and the motor are active low.
static void Leds(bool a, bool b) {
    PORTC.Bit1 = a ? 0 : 1;
    PORTC.Bit2 = b ? 0 : 1;
}

static void VibrationOff() {
    PORTE.Bit7 = 1;
}

// Also drops a pending sound, so nothing starts later by itself.
static void Silence() {
    horn_sound = 0;
    horn.pending = 0;
    current_sequence = 0;
    TCCR0 = 0;
    Leds(false, false);
    VibrationOff();
}

void SetSound(u8 code) {
    // With debug[6] bit 2 set, every request, forced or not, silences the horn.
    if ((debug[6] & 0x04) || code == 0) {
        Silence();
        return;
    }
    // Without SOUND_FORCE a request that comes while a sound plays is dropped, not queued.
    if (horn_sound != 0 && !(code & SOUND_FORCE))
        return;
    if (bat.measure_state <= 0) {
        // The battery is read with the horn silent: a forced sound postpones
        // the reading, any other waits for it (a click is too short to matter).
        if (code & SOUND_FORCE) {
            // measure_state counts down once a second in the time base, so 2 puts off the next
            // reading by about two seconds.
            bat.measure_state = 2;
        } else if (code != 16) {
            horn.pending = code;
            return;
        }
    }

    // Strips SOUND_FORCE: 0x88 plays sound 8.
    u8 s = (u8)(code & 0x7F);
    Leds(false, false);
    VibrationOff();
    horn.pending = 0;
    // ControlHorn fetches entry 0 at its next call.
    horn.load = 1;
    horn.index = 0;
    horn.colour = BL_OFF;

    const SoundEntry* table = SoundTable(s);
    // An unknown number leaves the horn silent, with the LEDs and vibration already off.
    if (!table) {
        current_sequence = 0;
        horn_sound = 0;
        return;
    }
    horn.colour = SoundColour(s);
    // The interrupt keys on the table, so it goes first.
    current_sequence = table;
    horn_sound = s;
}

// Tone kind by flags bits 3-5; false leaves TCCR0 as it is.
static bool ToneControl(u8 flags, u8* tccr) {
    u8 option = i2c_int[INT_ALARM_DISPLAY];
    if (flags & SND_QUIET) {
        *tccr = 0x1B;
        return option < 2;
    }
    if (flags & SND_NORMAL) {
        if (option >= 2)
            return false;
        *tccr = (option == 1 || bat.low_state != BAT_NORMAL) ? 0x1B : 0x1A;
        return true;
    }
    *tccr = (flags & SND_LOUD) ? 0x1A : 0;
    return true;
}

// Without a tone start flag the tone keeps its last value, so an entry continues the sweep of the
// entry before it.
static void LoadEntry(const SoundEntry& e) {
    horn.mod = e.mod;
    horn.steps = e.steps;
    if (e.flags & SND_TONE65)
        horn.tone = 65;
    else if (e.flags & SND_TONE75)
        horn.tone = 75;
    else if (e.flags & SND_TONE85)
        horn.tone = 85;
    OCR0 = horn.tone;

    u8 tccr;
    if (ToneControl(e.flags, &tccr))
        TCCR0 = tccr;

    if (!(e.flags & SND_VIBRATE))
        VibrationOff();
    else if (i2c_int[INT_OPTIONS] & 0x80)
        PORTE.Bit7 = 0;

    // Alarm sounds set the colour again at every entry, not just at the start.
    if (horn.colour != BL_OFF)
        Backlight(horn.colour);
}

void ControlHorn() {
    // A pending sound is retried only when nothing plays and the measurement pause (measure_state
    // > 0) has begun.
    if (horn_sound == 0 && horn.pending != 0 && bat.measure_state > 0)
        SetSound(horn.pending);

    const SoundEntry* seq = current_sequence;
    if (!seq)
        return;

    if (horn.load) {
        horn.load = 0;
        LoadEntry(seq[horn.index]);
    }
    // steps is 0 here only after the end entry is loaded, because every other entry is left as
    // soon as its count reaches 0.
    if (horn.steps == 0) {
        // The end entry carries no tone or vibration, so loading it has
        // already silenced both.
        horn_sound = 0;
        current_sequence = 0;
        Leds(false, false);
        return;
    }

    u8 m = horn.mod;
    // A tone of 76 or more counts as high: SND_LED_BY_TONE lights LED B for high tones and LED A
    // for low ones.
    bool high = horn.tone >= 76;
    Leds((m & SND_LED_A) || ((m & SND_LED_BY_TONE) && !high),
         (m & SND_LED_B) || ((m & SND_LED_BY_TONE) && high));

    // The sweeps add up, so UP1 and UP2 together raise the tone by 3 per step; the value wraps at
    // 8 bits.
    if (m & SND_UP1) {
        horn.tone = (u8)(horn.tone + 1);
        OCR0 = horn.tone;
    }
    if (m & SND_UP2) {
        horn.tone = (u8)(horn.tone + 2);
        OCR0 = horn.tone;
    }
    if (m & SND_DOWN1) {
        horn.tone = (u8)(horn.tone - 1);
        OCR0 = horn.tone;
    }

    // An entry of N steps lasts N calls, N × 20 ms; the 150 steps of the first entry of snd_danger
    // last 3 s.
    horn.steps = (u8)(horn.steps - 1);
    if (horn.steps == 0) {
        horn.index = (u8)(horn.index + 1);
        horn.load = 1;
    }
}

// Writes OCR0 directly and leaves horn.tone alone, so the next entry load puts the sequencer's
// tone back.
void HornTick() {
    OCR0 = 75;
    TCCR0 = 0x1A;
}

// Only sounds 8 to 11 count, although 12, 13 and 14 share tables or colours with them.
bool HornPlaysAlarmSound() {
    return horn_sound >= 8 && horn_sound <= 11;
}

// Reads the output latch of PORTE bit 3, the bit that Lamp drives.
bool LampIsOn() {
    return (PORTE & 0x08) != 0;
}

// Every switch-on, a repeated mode 1 call too, restarts the 60 s timer; mode 2 turns an unlit lamp
// on.
void Lamp(u8 mode) {
    if (mode == 0 || (mode == 2 && LampIsOn())) {
        PORTE.Bit3 = 0;
        return;
    }
    SlowTimerStart(SLOWTIMER_LAMP, 60);
    PORTE.Bit3 = 1;
}

// The timeout takes effect only as often as this task is called.
void Lamp_Task() {
    if (!SlowTimerRunning(SLOWTIMER_LAMP) && LampIsOn())
        PORTE.Bit3 = 0;
}
