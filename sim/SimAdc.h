// Analog front end: converter model and sensor signal models.
#pragma once

class SimAdc {
public:
    // Prepares the conversion result of the selected channel in ADC.
    void PrepADC() {} // built in S09
};

extern SimAdc sim_adc;
