// Converter acquisition into virtual channel sums.
//
// The time base converts one of sixteen virtual channels per tick; 32 samples
// of a channel make a block whose sum / 4 (0..8184, 8191 nominal full scale)
// is published with bit 15 set until the user takes it.
#pragma once

#include "types.h"

#define NVCHANNELS 16
#define VCH_BLOCK 32
#define VCH_NEW_SUM 0x8000

struct v_channel_t {
    u16 sum; // bits 0-14 last block sum, bit 15 a new sum is available
    u16 acc; // running sum of the current block
    u8 count;
};
extern v_channel_t v_channels[NVCHANNELS];

struct adc_setup_t {
    u8 channel;           // the channel being converted
    u8 autorun;           // time base starts a conversion every tick
    u8 pl_filter_request; // a catalytic block is complete
    u8 quarter_seconds;
};
extern adc_setup_t adc_setup;

void StartAdcAutorun();
void StopAdcAutorun();
void StartSample();
// Conversion complete: the result joins the current channel's block.
void ReadSample();

bool HasNewSum(u8 ch);
void ResetNewSum(u8 ch);
u16 GetVChannelSum(u8 ch);
// 0 in range, 255 below 20, 1 above 8164.
u8 VDigitsBounds(u16 digits);
u8 VChannelBounds(u8 ch);

// mV of the running block average.
s16 GetVoltage(u8 ch);
// One conversion of ch outside the autorun: the raw 10-bit result.
u16 DirectSample(u8 ch);
s16 GetVoltageQuick(u8 ch);

s16 Digits2Millivolts(s16 d);    // block-sum digits
s16 Digits2Millivolts_10(s16 d); // block-sum digits, 0.1 mV
s16 Millivolts2Digits(s16 mv);
s16 Millivolts2Norm(s16 mv);
s16 Bin2Millivolts(s16 b); // one 10-bit sample

// Gain in hundredths (100 = x1).
s16 GetAmplificationOfStage(u8 stage);
s16 Amplification(u8 ch);

// The channel record for the scripting layer; null above 15.
v_channel_t* TS_GetVChannel(u8 ch);
