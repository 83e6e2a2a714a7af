#include "adc.h"

adc_setup_t adc_setup;

void StartAdcAutorun() {} // built in S09
void StartSample() {}     // built in S09
void ReadSample() {}      // built in S09
u16 GetVChannelSum(u8) {  // built in S09
    return 0;
}
