/*
 * Drives the firmware's clocks from one periodic interrupt. Timebase_Interrupt runs at 1440 Hz and
 * uses a fractional counter to spread exact 100 Hz steps over its calls. Each 100 Hz step runs the
 * horn sequencer and the serial timeout every second step, the key scan every fourth step and the
 * 4 Hz handler every 25th step. The 4 Hz handler cycles through four phases that advance the
 * seconds, raise the 1 Hz and 2 Hz flags and count down the once-a-second timers. Main-loop code
 * reads these shared volatile counters, and Delay waits on the 100 Hz counter.
 */
#include "hardware.h"

#include "adc.h"
#include "backlight.h"
#include "com.h"
#include "dsp.h"
#include "horn.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "mon.h"
#include "msr.h"
#include "screen.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "startstop.h"

// Counts every time base interrupt without limit; GetTimerTickCount returns it.
volatile u32 timer_ticks;
// Counts interrupts but stops at 255 instead of wrapping, so a waiter that first resets it to 0
// can time up to 255 ticks.
volatile u8 ticks;
// Counts 100 Hz steps and wraps at 256; its low bits pick the 50 Hz and 25 Hz work in Step100Hz.
volatile u8 ms100;
volatile u32 sec;
// Advances together with sec, but only sec can be set, through SetSeconds.
volatile u32 opsec;
volatile u8 sec8;
// Flips at the whole and at the half second, so it is 1 for half a second and 0 for the next.
volatile u8 blk2Hz;
volatile u8 flag1Hz;
volatile u8 flag2Hz;
// Set to 1 at the whole second and to 3 at the half second.
volatile u8 sensor_timing;
volatile u8 calc_stel_twa_timimg;
volatile u8 backlight_timer;
volatile u8 signal_timer;
volatile u8 timeout_ctr;
volatile u8 mon_timers;
volatile u8 aux_4Hz_timer;
// Saturating counts of passes since the last GetAndResetSlowtimerCounts: the 1 Hz count stops at 2
// and the 4 Hz count stops at 8.
volatile u8 slow_timer_1Hz;
volatile u8 slow_timer_4Hz;

// Fractional accumulator, 0 to 143, that decides which ticks also run a 100 Hz step.
static u8 ctimebase;
// Counts the 100 Hz steps down to the next 4 Hz call; Delay watches it change.
static u8 C100Hz;
// Phase 0 to 3 of Interrupt_4Hz.
static u8 ctr;
static u8 pwm_handling_timer;
static u8 int_color_counter;
static u8 ticker_step;
// Gains ticker_step at each 100 Hz step; each pass beyond 99 is one click.
static u8 ticker_value;
// Ticks left in the LED and tone pulse of the current click.
static u8 ticker_led;

u8 HardwareC100Hz() {
    return C100Hz;
}
u8 HardwareCtimebase() {
    return ctimebase;
}
u8 HardwarePhase4Hz() {
    return ctr;
}
u8 HardwareColorCounter() {
    return int_color_counter;
}

// Counts down to zero and stays there, for timers where 0 means expired.
static void DecrementIfSet(volatile u8& v) {
    if (v)
        v = (u8)(v - 1);
}

// Each call runs the next of four phases, so phase 0 runs once a second and phase 2 half a second
// later; a ctr of 3 or more falls to default and restarts at phase 0.
static void Interrupt_4Hz() {
    switch (ctr) {
    case 0: // the second
        sec = sec + 1;
        opsec = opsec + 1;
        sec8 = (u8)(sec8 + 1);
        if (bat.measure_state > 0) // pause between battery measurements
            bat.measure_state--;
        mon_refresh = 1;
        blk2Hz ^= 1;
        flag1Hz = 1;
        flag2Hz = 1;
        sensor_timing = 1;
        if (slow_timer_1Hz < 2)
            slow_timer_1Hz = (u8)(slow_timer_1Hz + 1);
        ctr = 1;
        break;
    // The once-a-second countdowns run here, a quarter second after the seconds advance.
    case 1:
        DecrementIfSet(backlight_timer);
        DecrementIfSet(signal_timer);
        DecrementIfSet(timeout_ctr);
        if (message.holdoff)
            message.holdoff--;
        if (mon_message_timer > 0)
            mon_message_timer--;
        if (pl.cc_hold)
            pl.cc_hold--;
        if (pl.settle)
            pl.settle--;
        if (logger_interval_ctr)
            logger_interval_ctr--;
        // Counts seconds since start and stops at 255.
        if (startup_seconds != 255)
            startup_seconds++;
        ctr = 2;
        break;
    case 2: // the half second
        mon_refresh = 1;
        blk2Hz ^= 1;
        flag2Hz = 1;
        sensor_timing = 3;
        ctr = 3;
        break;
    default:
        ctr = 0;
        calc_stel_twa_timimg = 0;
        break;
    }
    // Everything below runs in every phase, four times a second.
    DecrementIfSet(mon_timers);
    DecrementIfSet(aux_4Hz_timer);
    if (adc_setup.autorun)
        adc_setup.quarter_seconds++;
    if (slow_timer_4Hz < 8)
        slow_timer_4Hz = (u8)(slow_timer_4Hz + 1);
}

static void Step100Hz() {
    ms100 = (u8)(ms100 + 1);
    if (adc_setup.pl_filter_request) {
        adc_setup.pl_filter_request = 0;
        PlSignalFilter(GetVChannelSum(10), GetVChannelSum(12), GetVChannelSum(9));
    }
    // Example for rate 30: the value goes 30, 60, 90, then 120 becomes 20 with a click, so there
    // are about 30 clicks in 100 steps. The value stays at most 199, which fits in 8 bits.
    if (ticker_step != 0) {
        ticker_value = (u8)(ticker_value + ticker_step);
        if (ticker_value > 99) {
            ticker_value = (u8)(ticker_value - 100);
            ticker_led = 3;
            HornTick();
        }
    }
    // Every second step gives 50 Hz; the horn entries count their length in these 20 ms steps.
    if ((ms100 & 1) == 0) {
        if (com_rx_timeout)
            com_rx_timeout--;
        ControlHorn();
    }
    if ((ms100 & 3) == 0)
        UpdateKeyStatus();
    // C100Hz is 0 at the first step after start and then at every 25th step, because it is
    // reloaded to 25 and decremented at once; 100 Hz / 25 gives 4 Hz.
    if (C100Hz == 0) {
        Interrupt_4Hz();
        C100Hz = 25;
    }
    C100Hz--;
}

// Soft ramp of the bridge duty bytes: one step every 10 ticks.
static void PwmRamp() {
    // After each step nine ticks are skipped, so the ramp moves once every 10 ticks.
    if (pwm_handling_timer) {
        pwm_handling_timer--;
        return;
    }
    bool first_is_b = PlPwmFirstIsOcr3b();
    unsigned char& first = first_is_b ? OCR3B.low_byte : OCR3C.low_byte;
    unsigned char& second = first_is_b ? OCR3C.low_byte : OCR3B.low_byte;
    u8 t1 = PlPwmTargetFirst();
    u8 t2 = PlPwmTargetSecond();
    // The first channel drops straight to a lower target but climbs one count per step; the second
    // channel moves one count per step both ways. Example: first at 20 with target 30 needs ten
    // steps, 100 ticks; first at 40 with target 30 gets 30 at once.
    if (first > t1)
        first = t1;
    else if (first < t1)
        first++;
    if (second < t2)
        second++;
    else if (second > t2)
        second--;
    pwm_handling_timer = 9;
}

void Timebase_Interrupt() {
    if (ticks != 255)
        ticks = (u8)(ticks + 1);
    timer_ticks = timer_ticks + 1;

    if (adc_setup.autorun)
        StartSample();

    PwmRamp();

    int_color_counter = (u8)((int_color_counter + 1) & 7);
    Backlight_DriveColor(int_color_counter);

    // The LED outputs are active low: the click lights one LED, then the other, then turns both
    // off and stops the tone that HornTick started, three ticks in all.
    if (ticker_led) {
        ticker_led--;
        if (ticker_led == 2) {
            PORTC.Bit2 = 1;
            PORTC.Bit1 = 0;
        } else if (ticker_led == 1) {
            PORTC.Bit1 = 1;
            PORTC.Bit2 = 0;
        } else {
            PORTC.Bit1 = 1;
            PORTC.Bit2 = 1;
            TCCR0 = 0;
        }
    }

    // 10 steps every 144 ticks: exactly 100 Hz from 1440 Hz.
    if (ctimebase + 10 > 143) {
        // Example: from 140, 140 + 10 exceeds 143, so ctimebase becomes 6 (150 − 144) and a step
        // runs; 144 ticks give exactly 10 such wraps.
        ctimebase = (u8)(ctimebase - 134);
        Step100Hz();
    } else {
        ctimebase = (u8)(ctimebase + 10);
    }
}

void InitInts() {
    TCCR2 = 0x0B;
    OCR2 = 39;
    TIMSK |= 0x80;
}

void InitIO() {
    PORTE.Bit0 = 1;
    PORTE.Bit1 = 1;
    PORTD.Bit5 = 1;
    DDRG = 0xFF;
    PORTD.Bit7 = 0;
    DDRD.Bit7 = 1;
    StartAdcAutorun();
    // TWSR and TWBR set the clock of the two-wire bus that i2c.cpp drives.
    TWSR = 0;
    TWBR = 20;
    DDRB.Bit0 = 1;
    sim_handle_timeout();
    WDTCR = 0x18;
    WDTCR = 0x1F;
    sim_handle_timeout();
    PORTC.Bit2 = 1;
    PORTC.Bit1 = 1;
    DDRC.Bit2 = 1;
    DDRC.Bit1 = 1;
    PORTF.Bit4 = 1;
    PORTB.Bit7 = 1;
    DDRB.Bit7 = 1;
    DDRF.Bit4 = 1;
    DDRC.Bit3 = 0;
    PORTC.Bit3 = 1;
    UBRR1H = 0;
    UBRR1L = 5;
    UCSR1A = 0;
    UCSR1C = 6;
    DDRE.Bit2 = 1;
    PORTE.Bit2 = 0;
    PORTE.Bit3 = 0;
    DDRE.Bit3 = 1;
    DDRB.Bit4 = 1;
    PORTE.Bit7 = 1;
    PORTE.Bit6 = 1;
    DDRE.Bit7 = 1;
    DDRE.Bit6 = 1;
    TCCR1A = 0xF3;
    TCCR1B = 0x01;
    PORTD.Bit4 = 0;
    DDRD.Bit4 = 1;
}

u32 GetTimerTickCount() {
    return timer_ticks;
}
u32 GetSeconds() {
    return sec;
}
void SetSeconds(u32 s) {
    sec = s;
}
u32 GetOperatingSeconds() {
    return opsec;
}

// Reads and clears both counts, so the caller learns how many 1 Hz and 4 Hz passes it missed, up
// to the caps of 2 and 8.
void GetAndResetSlowtimerCounts(u8* n1Hz, u8* n4Hz) {
    *n1Hz = slow_timer_1Hz;
    slow_timer_1Hz = 0;
    *n4Hz = slow_timer_4Hz;
    slow_timer_4Hz = 0;
}

// Waits for ms / 10 changes of C100Hz. Example: Delay(25) waits for two 100 Hz steps, between 10
// and 20 ms, and anything below 10 ms returns at once.
void Delay(u16 ms) {
    for (u16 n = ms / 10; n > 0; n--) {
        // Taken before yielding: a step that falls in the first yield counts,
        // so every round is exactly one 100 Hz step.
        u8 start = C100Hz;
        // This is the same output that TriggerWatchdog toggles, so each round also triggers the
        // watchdog output.
        PORTB.Bit0.toggle();
        sim_handle_timeout();
        while (C100Hz == start)
            sim_handle_timeout();
    }
}

void TriggerWatchdog() {
    PORTB.Bit0.toggle();
    sim_handle_timeout();
}

// A rate of 0 stops the clicks; 100 gives a click at every 100 Hz step.
void SetTicker(u8 rate) {
    if (rate > 100)
        rate = 100;
    ticker_step = rate;
}

// Returns the old state of the bit, nonzero if it was already set, and leaves it set; a bit above
// 7 gives mask 0 and changes nothing.
u8 TAS8(u8* byte, u8 bit) {
    u8 mask = (u8)(1u << bit);
    u8 old = (u8)(*byte & mask);
    *byte |= mask;
    return old;
}

// Never returns.
void ResetDevice() {
    ClrScr();
    SetFont(33);
    Print('z', 66, 1, "RESET");
    // The instrument waits for its watchdog; the host starts the firmware
    // again from its reset state at the next waiting point.
    sim_reset_device();
    for (;;)
        sim_handle_timeout();
}
