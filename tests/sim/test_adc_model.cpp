/*
 * Tests the simulated analog front end. It covers which signal the ADC converts for each ADMUX
 * input and PORTG selection, how results are limited to digits, how the performance hold replaces
 * EC signals, and how board temperatures and the catalytic bridge are modelled. It also checks
 * that the firmware's own conversions read back the values that were set. The AdcModel fixture
 * resets the ADC, pellistor and environment models and clears the performance hold and its -perf
 * options; Convert sets the two registers and runs one conversion. Bridge adds the catalytic
 * board's drive registers for the bridge tests.
 */
#include "LogCapture.h"
#include "SimAdc.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimEnvironment.h"
#include "SimI2C.h"
#include "SimOptions.h"
#include "SimPanel.h"
#include "adc.h"
#include "eep.h"
#include "ioavr.h"
#include "msr.h"
#include "sensor.h"
#include "sensor_pl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Fresh models with the power-on environment.
class AdcModel : public testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        sim_adc = SimAdc{};
        sim_pl = SimPellistor{};
        sim_env = SimEnvironment{};
        sim_env_apply_all();
        sim_core.perf_hold = 0;
        sim_options.perf_error_ec1 = 0;
        sim_options.perf_error_ec2 = 0;
    }
    // Writes both registers from the host side, converts at once and reads the result straight
    // from the ADC register's value.
    int Convert(uint8_t admux, uint8_t portg) {
        ADMUX.hostSet(admux);
        PORTG.hostSet(portg);
        sim_adc.PrepADC();
        return ADC.value;
    }
};

TEST_F(AdcModel, ConversionSelectsInputAndLimitsDigits) {
    struct Row {
        const char* name;
        uint8_t admux, portg;
        int hold;
        bool perf_ec1, perf_ec2, power_error;
        double ec1_gas, uext_mv;
        int digits;
    };
    // ADMUX 0 is the external voltage and 1 the battery, while 2 and 3 carry the signal chosen by
    // PORTG's low three bits, direct or amplified three times; inputs 4 and 7 read 0. PORTG's 0x18
    // bits and the upper ADMUX bits do not change the input. Results stay within 0 to 1023, so
    // three times EC3's 1558.5 mV clips to 1023.
    const Row rows[] = {
        {"external voltage, half digit rounds up", 0, 0, 0, 0, 0, 0, 0, 1225, 512},
        {"battery through the 0.75 divider", 1, 0, 0, 0, 0, 0, 0, 0, 939},
        {"EC0 is not connected: 2440 mV", 2, 0, 0, 0, 0, 0, 0, 0, 1019},
        {"EC1 direct", 2, 1, 0, 0, 0, 0, 50, 0, 459},
        {"EC1 amplified x3", 3, 1, 0, 0, 0, 0, 10, 0, 476},
        {"EC3 20.9 amplified: 4675 mV clipped", 3, 3, 0, 0, 0, 0, 0, 0, 1023},
        {"EC3 direct: 1558.5 mV truncated", 2, 3, 0, 0, 0, 0, 0, 0, 651},
        {"performance test holds EC1 at 2440 mV", 2, 1, 10, 0, 0, 0, 50, 0, 1019},
        {"-perf ec1 leaves EC1 at its gas signal", 2, 1, 10, 1, 0, 0, 50, 0, 459},
        {"-perf ec2 leaves EC2 at its gas signal: 200 mV", 2, 2, 10, 0, 1, 0, 0, 0, 84},
        {"-perf ec1 leaves EC2 at 2440 mV", 2, 2, 10, 1, 0, 0, 0, 0, 1019},
        {"the hold leaves EC3 alone", 2, 3, 10, 1, 1, 0, 0, 0, 651},
        {"input 4 is not wired", 4, 3, 0, 0, 0, 0, 0, 0, 0},
        {"input 7 is not wired", 7, 3, 0, 0, 0, 0, 0, 0, 0},
        {"bridge power error: 20 mV", 2, 7, 0, 0, 0, 1, 0, 0, 8},
        {"bridge power error, amplified: 60 mV", 3, 7, 0, 0, 0, 1, 0, 0, 25},
        {"upper ADMUX bits are ignored", 0xC1, 0, 0, 0, 0, 0, 0, 0, 939},
        {"measuring selection bits are ignored", 2, 0x19, 0, 0, 0, 0, 50, 0, 459},
        {"1.9 mV truncates to 1 mV: 0 digits", 0, 0, 0, 0, 0, 0, 0, 1.9, 0},
        {"negative signal limited to 0", 0, 0, 0, 0, 0, 0, 0, -5, 0},
    };
    // Every row sets all of its inputs, so no row depends on the one before.
    for (const Row& r : rows) {
        sim_core.perf_hold = r.hold;
        sim_options.perf_error_ec1 = r.perf_ec1;
        sim_options.perf_error_ec2 = r.perf_ec2;
        sim_adc.bridge_power_error = r.power_error;
        sim_adc.setEc1Norm(r.ec1_gas);
        sim_adc.setUextInMillivolts(r.uext_mv);
        EXPECT_EQ(Convert(r.admux, r.portg), r.digits) << r.name;
    }
}

// The conversion keeps 123 as ADC's previous value while write_count stays the same.
TEST_F(AdcModel, ResultReplacesAdcWithoutCountingAWrite) {
    ADC.hostSet(123);
    uint8_t writes = ADC.write_count;
    Convert(1, 0);
    EXPECT_EQ(ADC.value, 939);
    EXPECT_EQ(ADC.previous, 123);
    EXPECT_EQ(ADC.write_count, writes);
}

// With the write callback attached, only a write with the start bit 0x40 converts: 0xDD converts
// at once and reads back 0x9D with that bit cleared, while 0x85 converts nothing.
TEST_F(AdcModel, StartBitConvertsAtOnceAndClears) {
    ADCSR.attachWrite(ADCSRA_written_cb);
    ADMUX.hostSet(1);
    ADC.hostSet(0);
    ADCSR = 0x85; // enable only: no conversion
    EXPECT_EQ(ADCSR.value, 0x85);
    EXPECT_EQ(ADC.value, 0);
    ADCSR = 0xDD;
    EXPECT_EQ(ADCSR.value, 0x9D);
    EXPECT_EQ(ADC.value, 939);
}

// sim_phys_signals keep the millivolts before any gain: EC3 stays 1558.5 on the amplified input,
// and the battery reads 3000 × 0.75 = 2250. CalcSignal returns 0 for inputs 12 and -1.
TEST_F(AdcModel, SignalsAreRecordedBeforeTheGain) {
    Convert(3, 3);
    EXPECT_DOUBLE_EQ(sim_phys_signals[SIG_EC3], 1558.5);
    Convert(1, 0);
    EXPECT_DOUBLE_EQ(sim_phys_signals[SIG_UBAT], 2250);
    EXPECT_EQ(sim_adc.CalcSignal(12), 0);
    EXPECT_EQ(sim_adc.CalcSignal(-1), 0);
}

// The firmware's own conversion of the board temperature channels must read
// the temperature that was set, on both boards, over the whole slider range,
// with either thermistor on the catalytic board.
TEST_F(AdcModel, FirmwareReadsTheSetBoardTemperatures) {
    IntSet16(INT_UREF, 2440); // the temperature conversion must not depend on it
    // Both thermistor values are tried, each set both in the firmware's record for logical sensor
    // 4 and in the model.
    for (int ohms : {4700, 10000}) {
        phys_mk[Logical2Physical(4)].ntc = (u16)ohms;
        sim_adc.setBoard2Thermistor(ohms);
        double worst = 0;
        double last_mv[2] = {1e9, 1e9};
        // The loop goes in steps of 0.5 °C from -20 to 60, and tmp.t holds tenths, so the firmware
        // must stay within half a degree.
        for (int tenth = -200; tenth <= 600; tenth += 5) {
            sim_adc.setTemperatureInCelsius(tenth / 10.0);
            for (int b = 0; b < 2; b++) {
                // The thermistor sits on top of its divider: the signal falls as it warms.
                EXPECT_LT(sim_adc.temperature_signal[b], last_mv[b]) << tenth;
                last_mv[b] = sim_adc.temperature_signal[b];
            }
            // A constant signal fills a block with 32 equal samples: sum = 8 x digits.
            v_channels[14].sum = (u16)(8 * Convert(5, 0));
            v_channels[15].sum = (u16)(8 * Convert(6, 0));
            // T_Messung turns the sums of channels 14 and 15 into tmp.t for boards 1 and 2.
            T_Messung();
            EXPECT_NEAR(tmp.t[0], tenth, 5) << "board 1 at " << tenth / 10.0;
            EXPECT_NEAR(tmp.t[1], tenth, 5) << "board 2 (" << ohms << ") at " << tenth / 10.0;
            worst = std::max({worst, std::fabs(tmp.t[0] - tenth), std::fabs(tmp.t[1] - tenth)});
        }
        // The worst error in tenths is recorded as a test property for each thermistor.
        RecordProperty("worst_error_tenths_" + std::to_string(ohms), (int)worst);
    }
    // Ends of the slider: well inside the converter range on both boards.
    for (double t : {-20.0, 60.0}) {
        // At both ends, both temperature inputs stay more than 20 digits away from 0 and from
        // 1023.
        sim_adc.setTemperatureInCelsius(t);
        for (uint8_t admux : {5, 6}) {
            int d = Convert(admux, 0);
            EXPECT_GT(d, 20) << t;
            EXPECT_LT(d, 1003) << t;
        }
    }
}

TEST_F(AdcModel, CatalyticBoardThermistorFromTheSensorMemory) {
    // The memory has 32768 bytes at 0xA0, and an erased one makes the lookup return -1.
    SimEEPROM memory(0xA0, 32768);
    EXPECT_EQ(sim_catalytic_thermistor_ohms(memory), -1); // erased: no directory
    // Head record of 18 bytes at 215 of the catalytic sensor's area.
    const unsigned base = 12288;
    memory.setByte(base + 0, 18);
    memory.setByte(base + 1, 0);
    memory.setByte(base + 2, 215);
    memory.setByte(base + 215 + 9, 0x10); // 10000 = 0x2710, little-endian
    memory.setByte(base + 215 + 10, 0x27);
    EXPECT_EQ(sim_catalytic_thermistor_ohms(memory), 10000);
    memory.setByte(base + 2, 0); // empty entry
    memory.setByte(base + 1, 0);
    EXPECT_EQ(sim_catalytic_thermistor_ohms(memory), -1);

    // A bundled memory image loaded at address 0 gives 4700 ohms.
    const SimResource* image = SimFindResource("eep_int_non_smart.bin");
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(memory.loadFromMemory(image->data, 0, image->size), 0);
    EXPECT_EQ(sim_catalytic_thermistor_ohms(memory), 4700);
}

// DirectSample is the firmware's reading of a channel. For every channel, with and without the
// performance hold, it must match the model's digits, and channel 16 reads 0.
TEST_F(AdcModel, AdcViewAgreesWithTheFirmwaresChannelTable) {
    ADCSR.attachWrite(ADCSRA_written_cb);
    pl.port_bits = 0;
    sim_adc.setEc1Norm(7);
    sim_adc.setEc2Norm(30);
    sim_adc.setTemperatureInCelsius(33);
    PORTE.hostSet(0);
    OCR1B.hostSet(40);
    OCR3B.low_byte = 200;
    OCR3C.low_byte = 180;
    sim_pl.SetConcentration(20);
    for (int hold : {0, 10}) {
        sim_core.perf_hold = hold;
        for (u8 ch = 0; ch < NVCHANNELS; ch++)
            EXPECT_EQ((int)DirectSample(ch), sim_get_vchannel_digits(ch))
                << "channel " << (int)ch << ", hold " << hold;
    }
    EXPECT_EQ(sim_get_vchannel_digits(16), 0);
}

// PORTD bit 0x10 during one timebase interrupt starts a 50-interrupt hold. After 49 more the hold
// still reads EC1 as 1019 digits, and the 50th ends it so EC1's gas signal of 459 digits returns.
TEST_F(AdcModel, PerformanceStimulusHoldsForFiftyInterrupts) {
    sim_adc.setEc1Norm(50);
    PORTD.hostSet(0x10);
    sim_core.executeTimebaseInterrupt(1);
    EXPECT_EQ(sim_core.perf_hold, 50);
    PORTD.hostSet(0);
    sim_core.executeTimebaseInterrupt(49);
    EXPECT_EQ(Convert(2, 1), 1019);
    sim_core.executeTimebaseInterrupt(1);
    EXPECT_EQ(sim_core.perf_hold, 0);
    EXPECT_EQ(Convert(2, 1), 459);
}

TEST_F(AdcModel, EnvironmentReachesTheModels) {
    // Power-on values of the controls.
    EXPECT_DOUBLE_EQ(sim_adc.ec[1], 200);
    // EC0 is not connected, so it reads 2440 mV, as in the conversion table.
    EXPECT_DOUBLE_EQ(sim_adc.ec[2], 200);
    EXPECT_DOUBLE_EQ(sim_adc.ec[3], 1558.5);
    EXPECT_DOUBLE_EQ(sim_adc.ec[0], 2440);
    EXPECT_DOUBLE_EQ(sim_adc.ubat, 3000);
    EXPECT_DOUBLE_EQ(sim_adc.uext, 2500);
    EXPECT_DOUBLE_EQ(sim_adc.temperature, 20);
    EXPECT_DOUBLE_EQ(sim_pl.temperature, 20);

    // A ramp moves the model with the environment, 0.1 s per step.
    sim_gas_target(2, 100, 4);
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_adc.ec[2], 18 * 25 + 200);
    sim_gas_target(4, 2.5, 50);
    for (int i = 0; i < 50; i++)
        sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_pl.concentration, 2.5);
    // The 50 pellistor steps also finish input 2's ramp, which now sits at 18 × 100 + 200 = 2000
    // mV.
    EXPECT_DOUBLE_EQ(sim_adc.ec[2], 18 * 100 + 200);

    // The power error reaches the ADC model only once the environment is applied.
    sim_env.pl_power_error = true;
    sim_env_apply_all();
    EXPECT_EQ(sim_adc.bridge_power_error, 1);
}

// Bridge with the catalytic mode flag clear (the firmware's default).
class Bridge : public AdcModel {
protected:
    // PORTE 0 keeps the bridge powered, while 0x40 switches it off in a later test. The offset PWM
    // is 100 and both drive duties are at full, and the firmware's mode flag must be clear.
    void SetUp() override {
        AdcModel::SetUp();
        PORTE.hostSet(0);
        OCR1B.hostSet(100);
        OCR3B.low_byte = 255;
        OCR3C.low_byte = 255;
        ASSERT_FALSE(PlPwmFirstIsOcr3b());
    }
};

TEST_F(Bridge, SignalsFollowGasTemperatureDutyAndSelection) {
    struct Row {
        const char* name;
        uint8_t selection;
        uint8_t duty_b, duty_c;
        double gas, temperature;
        int offset_pwm;
        double active, passive, output;
    };
    // In clean air at 20 °C with full duty, each element reads 650 mV, and duty scales an element
    // linearly: 51/255 of 650 is 130. Gas 50 lowers the active element by 22.5 and raises the
    // passive one by 7.5.
    const Row rows[] = {
        {"clean air, active against passive", 0x18, 255, 255, 0, 20, 1023, 650, 650, -2145},
        {"gas cools the active element", 0x18, 255, 255, 50, 20, 1023, 627.5, 657.5, -1389.75},
        {"high drive on the passive branch", 0x08, 255, 255, 10, 20, 1023, 605, 665, 3998.7},
        {"warm: both elements drop", 0x10, 255, 255, 0, 30, 1023, 647.12, 647.84, -7136.76},
        {"duty of OCR3C scales the active element", 0x00, 255, 0, 0, 20, 1023, 0, 650, -7211.64},
        {"duty of OCR3B scales the passive element", 0x18, 51, 255, 0, 20, 1023, 650, 130, -13949},
        {"offset PWM is inverted", 0x18, 255, 255, 0, 20, 0x200, 650, 650, -108.984375},
        {"no such selection: only the offset", 0x20, 255, 255, 0, 20, 0x200, 650, 650, 2036.015625},
    };
    for (const Row& r : rows) {
        // The selection comes from the firmware's record; the port may still
        // hold the previous one until the next channel switch.
        pl.port_bits = r.selection;
        // PORTG gets a different selection, XOR 0x18, so the rows show that the model follows
        // pl.port_bits rather than the port.
        PORTG.hostSet((uint8_t)(r.selection ^ 0x18));
        OCR3B.low_byte = r.duty_b;
        OCR3C.low_byte = r.duty_c;
        sim_pl.SetConcentration(r.gas);
        sim_pl.SetTemperature(r.temperature);
        sim_pl.SetOffsetDigits(r.offset_pwm);
        EXPECT_NEAR(sim_pl.active, r.active, 1e-9) << r.name;
        EXPECT_NEAR(sim_pl.passive, r.passive, 1e-9) << r.name;
        EXPECT_NEAR(sim_pl.bridge_output, r.output, 1e-9) << r.name;
        // The supply signal stays 970 × 0.44 = 426.8 mV in every row.
        EXPECT_NEAR(sim_pl.supply_signal, 970 * 0.44, 1e-9) << r.name;
    }
}

// With PORTE bit 0x40 set, the supply and element signals drop to 0, but the offset set while
// powered stays even when the offset PWM then changes.
TEST_F(Bridge, SwitchedOffBridgeKeepsItsOffset) {
    sim_pl.SetOffsetDigits(0x200);
    double offset = sim_pl.offset;
    ASSERT_GT(offset, 0);
    PORTE.hostSet(0x40);
    sim_pl.SetOffsetDigits(0);
    EXPECT_EQ(sim_pl.supply, 0);
    EXPECT_EQ(sim_pl.supply_signal, 0);
    EXPECT_EQ(sim_pl.active, 0);
    EXPECT_EQ(sim_pl.passive, 0);
    EXPECT_EQ(sim_pl.bridge_output, 0);
    EXPECT_EQ(sim_pl.offset, offset);
}

// PORTG selections 4 to 7 route bridge output, active, passive and supply to input 2. A negative
// output and 0 mV both give 0 digits, and input 3 triples the passive signal, so 814 is about
// three times 271.
TEST_F(Bridge, MultiplexerRoutesTheBridgeSignals) {
    pl.port_bits = 0;
    OCR3C.low_byte = 0; // active element off
    sim_pl.SetConcentration(0);
    EXPECT_EQ(Convert(2, 4), 0);   // bridge output negative
    EXPECT_EQ(Convert(2, 5), 0);   // active 0 mV
    EXPECT_EQ(Convert(2, 6), 271); // passive 650 mV
    EXPECT_EQ(Convert(2, 7), 178); // supply signal 426.8 mV
    EXPECT_EQ(Convert(3, 6), 814); // passive x3
}

} // namespace
