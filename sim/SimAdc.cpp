#include "SimAdc.h"

#include "SimCore.h"
#include "SimI2C.h"
#include "SimOptions.h"
#include "cnv.h"
#include "sensor_pl.h"

#include <cmath>

SimAdc sim_adc;
SimPellistor sim_pl;
double sim_phys_signals[SIG_COUNT];

namespace {

// Board thermistor dividers. They hang on the converter reference, so the
// digits they give do not depend on it. `curve` is the divider output at 55,
// 50, ..., -25 degrees Celsius in per ten thousand of its swing, `lo` and
// `swing` place that swing in the converter's range (block-sum units, 8184 =
// full scale). Each divider is matched to the firmware's conversion for its
// part, so that the firmware reads the set temperature.
struct ThermistorDivider {
    double lo, swing;
    double curve[17];
};

const ThermistorDivider k4k7Divider = {1806,
                                       5792,
                                       {0, 514, 1084, 1717, 2413, 3160, 3948, 4746, 5547, 6326,
                                        7064, 7744, 8350, 8880, 9326, 9698, 10000}};
const ThermistorDivider k10kDivider = {2002,
                                       5494,
                                       {0, 517, 1075, 1689, 2351, 3058, 3805, 4567, 5343, 6108,
                                        6841, 7531, 8166, 8736, 9227, 9648, 10000}};
constexpr double kFullScaleSum = 8184;
constexpr double kCurveTop = 55; // degrees at curve[0]
constexpr double kCurveStep = 5; // degrees per point

// Performance-test stimulus: while the firmware drives it, EC1 and EC2 read a
// fixed high level. A sensor told to fail does not answer it and keeps its gas
// signal: any fixed level could still lift far enough above a low gas signal
// for the firmware to find the sensor working.
double PerfSignal(uint8_t fail, double gas_mv) {
    return fail ? gas_mv : 2440;
}

} // namespace

double SimAdc::thermistorMillivolts(int board, double t) const {
    // Without a thermistor the firmware copies board 1; the input is then unused.
    bool k10 = board != 0 && board2_thermistor_ohms != 4700 && board2_thermistor_ohms != 0;
    const ThermistorDivider& d = k10 ? k10kDivider : k4k7Divider;
    // Outside the curve the end segments extend it.
    double x = (kCurveTop - t) / kCurveStep;
    int i = (int)std::floor(x);
    if (i < 0)
        i = 0;
    if (i > 15)
        i = 15;
    double r = d.curve[i] + (x - i) * (d.curve[i + 1] - d.curve[i]);
    return reference * (d.lo + d.swing * r / 10000) / kFullScaleSum;
}

void SimAdc::setBoard2Thermistor(int ohms) {
    board2_thermistor_ohms = ohms;
    setTemperatureInCelsius(temperature);
}

int sim_catalytic_thermistor_ohms(const ISimDma& memory) {
    // The catalytic sensor's image sits at 12288: a directory entry (length,
    // pointer high, low) for the head record, whose thermistor field is the
    // little-endian word at 9.
    const unsigned base = 12288;
    unsigned char len, hi, lo, ntc_lo, ntc_hi;
    if (memory.getByte(base, &len) || memory.getByte(base + 1, &hi) ||
        memory.getByte(base + 2, &lo))
        return -1;
    unsigned ptr = (unsigned)hi << 8 | lo;
    if (len < 11 || len > 34 || ptr == 0 || ptr >= 2048)
        return -1;
    if (memory.getByte(base + ptr + 9, &ntc_lo) || memory.getByte(base + ptr + 10, &ntc_hi))
        return -1;
    return ntc_hi << 8 | ntc_lo;
}

void SimAdc::setTemperatureInCelsius(double t) {
    temperature = t;
    temperature_signal[0] = thermistorMillivolts(0, t);
    temperature_signal[1] = thermistorMillivolts(1, t);
}

double SimAdc::CalcSignal(int index) {
    double mv;
    switch (index) {
    case SIG_EC0:
    case SIG_EC3:
        mv = ec[index];
        break;
    case SIG_EC1:
        mv = sim_core.perf_hold > 0 ? PerfSignal(sim_options.perf_error_ec1, ec[1]) : ec[1];
        break;
    case SIG_EC2:
        mv = sim_core.perf_hold > 0 ? PerfSignal(sim_options.perf_error_ec2, ec[2]) : ec[2];
        break;
    case SIG_UBAT:
        mv = 0.75 * ubat;
        break;
    case SIG_UEXT:
        mv = uext;
        break;
    case SIG_TEMP1:
        mv = temperature_signal[0];
        break;
    case SIG_TEMP2:
        mv = temperature_signal[1];
        break;
    case SIG_BRIDGE:
        mv = sim_pl.bridge_output;
        break;
    case SIG_ACTIVE:
        mv = sim_pl.active;
        break;
    case SIG_PASSIVE:
        mv = sim_pl.passive;
        break;
    case SIG_SUPPLY:
        mv = bridge_power_error ? 20 : sim_pl.supply_signal;
        break;
    default:
        return 0;
    }
    sim_phys_signals[index] = mv;
    return mv;
}

double SimAdc::MuxSignal() {
    // Multiplexer inputs 0-3 are the EC sensors, 4-7 the bridge signals.
    static const int kInput[8] = {SIG_EC0,    SIG_EC1,    SIG_EC2,     SIG_EC3,
                                  SIG_BRIDGE, SIG_ACTIVE, SIG_PASSIVE, SIG_SUPPLY};
    return CalcSignal(kInput[PORTG.value & 7]);
}

int SimAdc::mV2Digits(double mv) const {
    // Whole millivolts, truncated toward zero, within 16 bits.
    if (!(mv > -32768))
        mv = -32768;
    if (mv > 32767)
        mv = 32767;
    int d = MulDiv((s16)mv, 1023, reference);
    return d < 0 ? 0 : d > 1023 ? 1023 : d;
}

void SimAdc::PrepADC() {
    double mv = 0;
    switch (ADMUX.value & 7) {
    case 0:
        mv = CalcSignal(SIG_UEXT);
        break;
    case 1:
        mv = CalcSignal(SIG_UBAT);
        break;
    case 2:
        mv = MuxSignal();
        break;
    case 3:
        mv = 3 * MuxSignal();
        break;
    case 5:
        mv = CalcSignal(SIG_TEMP1);
        break;
    case 6:
        mv = CalcSignal(SIG_TEMP2);
        break;
    default: // 4 and 7 are not wired
        break;
    }
    ADC.hostSet((unsigned short)mV2Digits(mv));
}

int SimAdc::GetVChannelDigits(unsigned char ch) {
    // Signal and gain per virtual channel, in the firmware's channel order.
    struct Route {
        int signal;
        int gain;
    };
    static const Route kRoutes[16] = {
        {SIG_UEXT, 1},   {SIG_UBAT, 1},   {SIG_EC0, 1},    {SIG_EC1, 1},
        {SIG_EC2, 1},    {SIG_EC3, 1},    {SIG_EC1, 3},    {SIG_EC2, 3},
        {SIG_BRIDGE, 3}, {SIG_BRIDGE, 1}, {SIG_ACTIVE, 3}, {SIG_PASSIVE, 3},
        {SIG_SUPPLY, 3}, {SIG_SUPPLY, 1}, {SIG_TEMP1, 1},  {SIG_TEMP2, 1},
    };
    if (ch >= 16)
        return 0;
    return mV2Digits(kRoutes[ch].gain * CalcSignal(kRoutes[ch].signal));
}

int sim_get_vchannel_digits(unsigned char ch) {
    return sim_adc.GetVChannelDigits(ch);
}

void ADCSRA_written_cb(Sim_Sfr<unsigned char>* reg, void*) {
    if (!(reg->value & 0x40))
        return;
    // The conversion completes at once.
    sim_adc.PrepADC();
    reg->value = (unsigned char)(reg->value & ~0x40);
}

// ---------------------------------------------------------------------------
// Catalytic bridge

void SimPellistor::SetConcentration(double g) {
    concentration = g;
    CalcSignals();
}

void SimPellistor::SetConcentrationVol(double g) {
    concentration_vol = g;
    CalcSignals();
}

void SimPellistor::SetTemperature(double t) {
    temperature = t;
    CalcSignals();
}

void SimPellistor::SetOffsetDigits(int d) {
    offset_fraction = ((~d) & 0x3FF) / 1024.0;
    CalcSignals();
}

void SimPellistor::CalcSignals() {
    if (PORTE.value & 0x40) {
        // Bridge switched off; the offset stage keeps its last value.
        supply = supply_signal = active = passive = bridge_output = 0;
        return;
    }
    // The catalytic mode flag decides which duty output feeds which element.
    bool m = PlPwmFirstIsOcr3b();
    // The measuring selection as the firmware keeps it; PORTG only carries it
    // from the next channel switch on.
    int s = pl.port_bits;
    if (s == 0x08)
        drive = m ? 400 : 600;
    else
        drive = m ? 40 : 60;

    supply = OCR1B.value + 870;
    supply_signal = supply * (m ? 0.6 : 0.44);

    double a = 0.25 * drive * concentration / 100;
    active = 650 + a - drive * concentration / 100;
    passive = 650 + a;

    double dt = temperature - 20;
    if (m) {
        active -= 0.144 * dt;
        passive -= 0.09 * dt;
    } else {
        active -= 0.288 * dt;
        passive -= 0.216 * dt;
    }

    double d1 = OCR3B.low_byte / 255.0;
    double d2 = OCR3C.low_byte / 255.0;
    active *= m ? d1 : d2;
    passive *= m ? d2 : d1;

    offset = 1200 * offset_fraction;

    double x = 0, y = 0;
    switch (s) {
    case 0x00:
        x = passive;
        y = supply_signal;
        break;
    case 0x08:
        x = supply_signal;
        y = passive;
        break;
    case 0x10:
        x = active;
        y = supply_signal;
        break;
    case 0x18:
        x = active;
        y = passive;
        break;
    default: // no such selection: nothing on the bridge output's inputs
        break;
    }
    if (m)
        bridge_output = 36.1 * y - 41.3 * x + 5.4 * offset;
    else
        bridge_output = 22.7 * y - 26 * x + 3.4 * offset;
}
