// Converter acquisition into virtual channel sums.
#pragma once

#include "types.h"

struct adc_setup_t {
    u8 autorun;           // time base starts a conversion every tick
    u8 pl_filter_request; // a catalytic block is complete
    u8 quarter_seconds;
};
extern adc_setup_t adc_setup;

void StartAdcAutorun();
void StartSample();
void ReadSample();
u16 GetVChannelSum(u8 ch);
