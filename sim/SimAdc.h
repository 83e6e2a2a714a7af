// Analog front end: converter model and sensor signal models.
//
// The environment (gas values, temperature, battery and external voltages)
// becomes millivolt signals; a conversion picks the signal that ADMUX and the
// external multiplexer (PORTG) select and leaves its digits in ADC.
#pragma once

#include "ioavr.h"

#include <cstdint>

class ISimDma;

// Signal indices of sim_phys_signals and CalcSignal.
enum SimSignal {
    SIG_EC0 = 0,
    SIG_EC1 = 1,
    SIG_EC2 = 2,
    SIG_EC3 = 3,
    SIG_UBAT = 4, // 0.75 x battery voltage, after the divider
    SIG_UEXT = 5,
    SIG_TEMP1 = 6, // board thermistor 1
    SIG_TEMP2 = 7, // board thermistor 2 (catalytic sensor board)
    SIG_BRIDGE = 8,
    SIG_ACTIVE = 9,
    SIG_PASSIVE = 10,
    SIG_SUPPLY = 11,
    SIG_COUNT = 12,
};

// Last millivolt value computed per signal index (for the ADC view).
extern double sim_phys_signals[SIG_COUNT];

class SimAdc {
public:
    uint8_t bridge_power_error = 0;          // supply signal reads 20 mV
    int16_t reference = 2450;                // mV
    double temperature = 0;                  // degrees Celsius
    double temperature_signal[2] = {0, 0};   // mV of the two thermistor dividers
    double uext = 0;                         // mV
    double ubat = 0;                         // mV
    double ec[4] = {2440, 2440, 2440, 2440}; // mV
    // Board 1 carries a 4.7 kOhm thermistor; board 2 the one of the fitted
    // catalytic sensor (4700, or another value for the 10 kOhm part).
    int board2_thermistor_ohms = 4700;

    void setTemperatureInCelsius(double t);
    void setBoard2Thermistor(int ohms);
    void setUextInMillivolts(double mv) { uext = mv; }
    void setUbatInMillivolts(double mv) { ubat = mv; }
    // v is the gas value of the sensor's dial.
    void setEc0Norm(double v) { ec[0] = 18 * v + 200; }
    void setEc1Norm(double v) { ec[1] = 18 * v + 200; }
    void setEc2Norm(double v) { ec[2] = 18 * v + 200; }
    void setEc3Norm(double v) { ec[3] = 65 * v + 200; }

    // Signal `index` in mV (0 beyond the table), also kept in sim_phys_signals.
    double CalcSignal(int index);
    // One conversion of the selected input into ADC.
    void PrepADC();
    // One conversion of virtual channel ch as the firmware routes it (0 for ch >= 16).
    int GetVChannelDigits(unsigned char ch);
    // Converter digits of a millivolt value: truncated to whole mV, 0..1023.
    int mV2Digits(double mv) const;
    // The signal the external multiplexer selects (PORTG bits 0-2), before gain.
    double MuxSignal();

    // Divider output of board thermistor 0 or 1 at t degrees Celsius.
    double thermistorMillivolts(int board, double t) const;
};

extern SimAdc sim_adc;

// The thermistor named by the catalytic sensor's head record in the device
// memory (ohms, 0 none), or -1 when the memory holds no such record.
int sim_catalytic_thermistor_ohms(const ISimDma& memory);

// The ADC view's entry point.
int sim_get_vchannel_digits(unsigned char ch);

// Write callback of ADCSR: a start bit converts at once and clears itself.
void ADCSRA_written_cb(Sim_Sfr<unsigned char>* reg, void* user);

// The catalytic bead bridge. Its signals follow the firmware's bridge supply
// (OCR1B), duty (OCR3B/OCR3C low bytes), offset PWM and measuring selection.
class SimPellistor {
public:
    double concentration = 0;
    double concentration_vol = 0; // kept, not used by the model
    double drive = 0;             // element drive I
    double supply = 0;            // mV
    double supply_signal = 0;     // mV
    double active = 0;            // mV
    double passive = 0;           // mV
    double offset = 0;            // mV
    double bridge_output = 0;     // mV
    double temperature = 20;      // degrees Celsius
    double offset_fraction = 0;   // 0 .. 1023/1024

    void SetConcentration(double g);
    void SetConcentrationVol(double g);
    void SetTemperature(double t);
    // d is the offset PWM (OCR1A); the output is inverted, 10 bits.
    void SetOffsetDigits(int d);
    void CalcSignals();
};

extern SimPellistor sim_pl;
