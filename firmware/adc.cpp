/*
 * Samples sixteen virtual channels in turn, each a pair of external multiplexer input and
 * converter input, and gathers 32-sample blocks per channel. StartAdcAutorun clears every block
 * and enables the converter. Each StartSample then begins a conversion, and ReadSample adds its
 * result, publishes a finished block as acc / 4 with VCH_NEW_SUM set, and routes the next channel.
 * DirectSample and StopAdcAutorun wait out a running conversion by letting the simulator handle
 * timeouts between polls. The remaining functions scale sums and samples to millivolts against the
 * reference stored under INT_UREF.
 */
#include "adc.h"

#include "cnv.h"
#include "eep.h"
#include "ioavr.h"
#include "sensor_pl.h"
#include "sim_hooks.h"

v_channel_t v_channels[NVCHANNELS];
adc_setup_t adc_setup;

// External multiplexer input (PORTG bits 0-2), converter input (ADMUX) and
// amplifier stage per virtual channel.
struct channel_route_t {
    u8 portg;
    u8 admux;
    u8 stage;
};

// Indexed by virtual channel number, so the row order fixes each input's number, e.g. 14 and 15
// for the board temperatures.
static const channel_route_t channel_table[NVCHANNELS] = {
    {0, 0, 0},                                  // external supply
    {0, 1, 0},                                  // battery
    {0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, // sensor inputs, direct
    {1, 3, 2}, {2, 3, 2}, {4, 3, 2},            // sensor inputs, amplified
    {4, 2, 0},                                  // catalytic bridge
    {5, 3, 2}, {6, 3, 2}, {7, 3, 2},            // catalytic bridge, amplified
    {7, 2, 0},                                  // catalytic bridge supply
    {0, 5, 0},                                  // board temperature 1
    {0, 6, 0},                                  // board temperature 2
};

#define ADCSR_START 0x40

static s16 Uref() {
    return (s16)IntGet16(INT_UREF);
}

// The catalytic sensor's measuring selection rides on the multiplexer port.
static void SelectChannel(u8 ch) {
    ADMUX = channel_table[ch].admux;
    PORTG = (u8)(channel_table[ch].portg | pl.port_bits);
}

void StartAdcAutorun() {
    // A second start while running is ignored, so blocks in progress are not cleared.
    if (adc_setup.autorun)
        return;
    for (u8 ch = 0; ch < NVCHANNELS; ch++) {
        // A block restarts empty, so a stop in mid-block leaves no trace.
        v_channels[ch].count = 0;
        v_channels[ch].acc = 0;
        v_channels[ch].sum &= (u16)~VCH_NEW_SUM;
    }
    adc_setup.channel = 0;
    PORTG = pl.port_bits;
    ADMUX = 0;
    ADCSR = 0x85; // enabled, clock / 32, no interrupt
    adc_setup.autorun = 1;
}

void StopAdcAutorun() {
    adc_setup.autorun = 0;
    sim_notify(7, 0);
    // Waits for a conversion already started, so its result cannot arrive after the stop.
    while (ADCSR & ADCSR_START)
        sim_handle_timeout();
}

void StartSample() {
    ADCSR = 0xDD; // enable, start, clear flag, interrupt, clock / 32
}

void ReadSample() {
    u8 c = adc_setup.channel;
    v_channel_t* v = &v_channels[c];
    u16 result = (u16)(ADC & 0x3FF);
    bool completed = false;
    if (v->count == VCH_BLOCK) {
        // A count of 32 means the block was already full, so this 33rd sample starts the next
        // block with count 1. The stored sum is acc >> 2, at most 32 * 1023 / 4 = 8184.
        v->sum = (u16)((v->acc >> 2) | VCH_NEW_SUM);
        v->acc = result;
        v->count = 1;
        completed = true;
    } else {
        v->acc = (u16)(v->acc + result);
        v->count++;
    }
    c++;
    if (c >= NVCHANNELS) {
        c = 0;
        // Raised only when channel 15 has just closed a block while the round wraps, so once per
        // full block round.
        if (completed)
            adc_setup.pl_filter_request = 1;
    }
    adc_setup.channel = c;
    // Routes the next channel now, so the following conversion reads it.
    SelectChannel(c);
}

bool HasNewSum(u8 ch) {
    return ch < NVCHANNELS && (v_channels[ch].sum & VCH_NEW_SUM) != 0;
}

void ResetNewSum(u8 ch) {
    if (ch < NVCHANNELS)
        v_channels[ch].sum &= (u16)~VCH_NEW_SUM;
}

u16 GetVChannelSum(u8 ch) {
    return ch < NVCHANNELS ? (u16)(v_channels[ch].sum & ~VCH_NEW_SUM) : 0;
}

u8 VDigitsBounds(u16 digits) {
    if (digits < 20)
        return 255;
    if (digits > 8164)
        return 1;
    return 0;
}

u8 VChannelBounds(u8 ch) {
    return VDigitsBounds(GetVChannelSum(ch));
}

s16 GetVoltage(u8 ch) {
    if (ch >= NVCHANNELS || v_channels[ch].count == 0)
        return 0;
    const v_channel_t* v = &v_channels[ch];
    // Averages the samples so far in the running block. Example: acc 8184 after 16 samples is 511
    // digits, roughly 1500 mV at a 3000 mV reference.
    return MulDiv((s16)(v->acc / v->count), Uref(), 1023);
}

u16 DirectSample(u8 ch) {
    if (ch >= NVCHANNELS)
        return 0;
    SelectChannel(ch);
    ADCSR = 0xC5; // start without interrupt
    sim_notify(7, 0);
    while (ADCSR & ADCSR_START)
        sim_handle_timeout();
    return (u16)(ADC & 0x3FF);
}

s16 GetVoltageQuick(u8 ch) {
    return Bin2Millivolts((s16)DirectSample(ch));
}

s16 Digits2Millivolts(s16 d) {
    // Block sums use 8191 as full scale, single samples 1023.
    return MulDiv(d, Uref(), 8191);
}

s16 Digits2Millivolts_10(s16 d) {
    // Gives tenths of a millivolt; Uref * 10 must fit in s16, so Uref must stay at or below 3276
    // mV.
    return MulDiv(d, (s16)(Uref() * 10), 8191);
}

s16 Millivolts2Digits(s16 mv) {
    return MulDiv(mv, 8191, Uref());
}

s16 Millivolts2Norm(s16 mv) {
    return MulDiv(mv, NORM_FULL, Uref());
}

s16 Bin2Millivolts(s16 b) {
    return MulDiv(b, Uref(), 1023);
}

s16 GetAmplificationOfStage(u8 stage) {
    if (stage == 0)
        return 100;
    if (stage == 2)
        return (s16)IntGet16(INT_AMP_CAL);
    // Any stage other than 0 or 2 is logged and treated as x1.
    sim_log("***** Unknown amp stage #%d\n", stage);
    return 100;
}

s16 Amplification(u8 ch) {
    return ch < NVCHANNELS ? GetAmplificationOfStage(channel_table[ch].stage) : 100;
}

v_channel_t* TS_GetVChannel(u8 ch) {
    return ch < NVCHANNELS ? &v_channels[ch] : 0;
}
