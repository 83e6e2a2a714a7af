/*
 * Tests the converter driver: the autorun that samples the channels in turn, the block sums,
 * channel input selection, direct samples and unit conversions. The fixture resets the simulated
 * environment and device record. Tests then either let timebase ticks drive conversions through
 * the simulated core, or set the converter result with ADC.hostSet and call ReadSample by hand. A
 * block sum is a quarter of 32 samples of one channel. The 33rd sample of a channel publishes that
 * sum with a new-sum flag.
 */
#include "LogCapture.h"
#include "SimAdc.h"
#include "SimCore.h"
#include "SimEnvironment.h"
#include "adc.h"
#include "cnv.h"
#include "eep.h"
#include "ioavr.h"
#include "sensor_pl.h"

#include <gtest/gtest.h>

namespace {

// The converter model behind ADCSR, the power-on environment, and a device
// record with a 2440 mV reference and a x3 amplifier.
class Adc : public testing::Test {
protected:
    LogCapture log;
    // The write hook must be attached before anything touches ADCSR, so that writes to the control
    // register reach the converter model. The reference and amplifier values are written after the
    // environment is applied.
    void SetUp() override {
        ADCSR.attachWrite(ADCSRA_written_cb);
        sim_env = SimEnvironment{};
        sim_env_apply_all();
        IntSet16(INT_UREF, 2440);
        IntSet16(INT_AMP_CAL, 300);
    }
    // One autorun round in which every channel gets the sample `value`.
    static void FeedRound(u16 value) {
        // Each ReadSample takes the current result for the selected channel and moves on to the
        // next one. NVCHANNELS calls therefore give every channel exactly one sample.
        for (int i = 0; i < NVCHANNELS; i++) {
            ADC.hostSet(value);
            ReadSample();
        }
    }
};

TEST_F(Adc, FirstSumOfEachChannelAfterThirtyThreeConversions) {
    // These inputs give each channel a steady value, which sim_get_vchannel_digits reports back as
    // the expected sample.
    sim_adc.setEc1Norm(12);
    sim_adc.setEc2Norm(40);
    sim_adc.setTemperatureInCelsius(28);
    StartAdcAutorun();
    // 32 rounds fill the first blocks; none is published yet.
    sim_core.executeTimebaseInterrupt(32 * NVCHANNELS);
    for (u8 ch = 0; ch < NVCHANNELS; ch++)
        EXPECT_FALSE(HasNewSum(ch)) << (int)ch;
    // The 33rd conversion of a channel publishes the block of the first 32.
    for (u8 ch = 0; ch < NVCHANNELS; ch++) {
        // Each tick converts one channel, in channel order, so only channel ch has reached its
        // 33rd sample. 32 equal samples of d sum to 32 × d, and a quarter of that is 8 × d.
        sim_core.executeTimebaseInterrupt(1);
        EXPECT_TRUE(HasNewSum(ch)) << (int)ch;
        if (ch + 1 < NVCHANNELS) {
            EXPECT_FALSE(HasNewSum((u8)(ch + 1))) << (int)ch + 1;
        }
        // 32 equal samples / 4.
        EXPECT_EQ(GetVChannelSum(ch), 8 * sim_get_vchannel_digits(ch)) << (int)ch;
    }
}

TEST_F(Adc, BlockSumIsAQuarterOfThirtyTwoSamples) {
    StartAdcAutorun();
    // 16 rounds at full scale followed by 16 rounds at 1 fill exactly one block per channel.
    for (int round = 0; round < 32; round++)
        FeedRound((u16)(round < 16 ? 1023 : 1));
    FeedRound(0); // the next block's first sample publishes the sum
    // (16 × 1023 + 16 × 1) / 4 = 16384 / 4 = 4096.
    EXPECT_EQ(GetVChannelSum(0), (16 * 1023 + 16 * 1) / 4);
    // The stored sum carries bit 15 as the new-sum flag, which GetVChannelSum leaves out.
    EXPECT_EQ(v_channels[0].sum, 0x8000 | ((16 * 1023 + 16) / 4));
    // The sample that published the block is already counted as the first one of the next block.
    EXPECT_EQ(v_channels[0].count, 1);
    // Clearing the flag leaves the sum itself readable.
    ResetNewSum(0);
    EXPECT_FALSE(HasNewSum(0));
    EXPECT_EQ(GetVChannelSum(0), (16 * 1023 + 16) / 4);
    // Bits above the 10-bit result are not part of it.
    ADC.hostSet(0xFC00 | 5);
    adc_setup.channel = 3;
    ReadSample();
    EXPECT_EQ(v_channels[3].acc, 5);
}

TEST_F(Adc, CatalyticFilterRequestWhenChannelFifteenCompletes) {
    StartAdcAutorun();
    for (int round = 0; round < 32; round++)
        FeedRound(100);
    // After 32 rounds no block has been published yet, so no filter request exists.
    EXPECT_EQ(adc_setup.pl_filter_request, 0);
    for (int i = 0; i < NVCHANNELS - 1; i++) {
        ReadSample();
        EXPECT_EQ(adc_setup.pl_filter_request, 0) << i;
    }
    // Channel 15's 33rd sample closes the round and raises the request. The channel index then
    // wraps to 0.
    ReadSample();
    EXPECT_EQ(adc_setup.pl_filter_request, 1);
    EXPECT_EQ(adc_setup.channel, 0);
}

TEST_F(Adc, EachChannelSelectsItsInputs) {
    // Multiplexer select and converter input of the next channel, with the
    // catalytic measuring selection riding on the multiplexer port.
    static const u8 portg[NVCHANNELS] = {0, 0, 0, 1, 2, 3, 1, 2, 4, 4, 5, 6, 7, 7, 0, 0};
    static const u8 admux[NVCHANNELS] = {0, 1, 2, 2, 2, 2, 3, 3, 3, 2, 3, 3, 3, 2, 5, 6};
    static const s16 gain[NVCHANNELS] = {100, 100, 100, 100, 100, 100, 300, 300,
                                         300, 100, 300, 300, 300, 100, 100, 100};
    // These bits must survive every multiplexer change, which is why every expected PORTG value
    // has 0x18 ORed in.
    pl.port_bits = 0x18;
    StartAdcAutorun();
    EXPECT_EQ(PORTG.value, 0x18);
    EXPECT_EQ(ADMUX.value, 0);
    EXPECT_EQ(ADCSR.value, 0x85);
    // After reading channel i-1, the driver has already selected channel i. The last pass wraps to
    // channel 0.
    for (int i = 1; i <= NVCHANNELS; i++) {
        ReadSample();
        int ch = i % NVCHANNELS;
        EXPECT_EQ(PORTG.value, portg[ch] | 0x18) << ch;
        EXPECT_EQ(ADMUX.value, admux[ch]) << ch;
        EXPECT_EQ(Amplification((u8)ch), gain[ch]) << ch;
    }
}

TEST_F(Adc, RestartBeginsCleanBlocksAndRunningAutorunIsKept) {
    StartAdcAutorun();
    for (int round = 0; round < 20; round++)
        FeedRound(1000);
    StartAdcAutorun(); // already running: nothing restarts
    // Channel 5 still has all 20 samples, so the second start neither reset nor restarted the
    // blocks.
    EXPECT_EQ(v_channels[5].count, 20);

    StopAdcAutorun();
    EXPECT_EQ(adc_setup.autorun, 0);
    StartAdcAutorun();
    EXPECT_EQ(adc_setup.channel, 0);
    // 33 rounds publish the first block after the restart. 32 × 100 / 4 = 800, so the 20 samples
    // of 1000 from the old block are gone.
    for (int round = 0; round < 33; round++)
        FeedRound(100);
    // Nothing of the interrupted block leaks into the first new one.
    EXPECT_EQ(GetVChannelSum(5), 32 * 100 / 4);
}

TEST_F(Adc, StopClearsPendingNewSumsOnlyAtRestart) {
    StartAdcAutorun();
    for (int round = 0; round < 33; round++)
        FeedRound(100);
    StopAdcAutorun();
    // Stopping leaves the flag set; only the next start clears it.
    EXPECT_TRUE(HasNewSum(2));
    StartAdcAutorun();
    EXPECT_FALSE(HasNewSum(2));
    EXPECT_EQ(GetVChannelSum(2), 800); // the last sum stays readable
}

TEST_F(Adc, DirectSampleOutsideTheAutorun) {
    pl.port_bits = 0x10;
    EXPECT_EQ(DirectSample(1), 939); // 0.75 x 3000 mV
    EXPECT_EQ(PORTG.value, 0x10);
    // 939 × 2440 / 1023 = 2239.6, which rounds to 2240.
    EXPECT_EQ(GetVoltageQuick(1), 2240); // with the firmware's 2440 mV reference
    EXPECT_EQ(DirectSample(5), 651);     // EC3 at 20.9
    EXPECT_EQ(PORTG.value, 0x13);
    EXPECT_EQ(adc_setup.autorun, 0);
    // Channel 16 is beyond the last channel and gives 0.
    EXPECT_EQ(DirectSample(16), 0);
}

TEST_F(Adc, RunningAverageVoltage) {
    EXPECT_EQ(GetVoltage(4), 0); // no sample yet
    StartAdcAutorun();
    FeedRound(500);
    FeedRound(524);
    // The two rounds average to 512, scaled by the 2440 mV reference over the 10-bit full scale of
    // 1023.
    EXPECT_EQ(GetVoltage(4), MulDiv(512, 2440, 1023));
    EXPECT_EQ(GetVoltage(16), 0);
}

TEST_F(Adc, ConversionsUseTheReferenceOfTheDeviceRecord) {
    struct Row {
        const char* name;
        s16 (*f)(s16);
        s16 in, out;
    };
    // Worked examples: 200 × 8191 / 2440 = 671.4, giving 671. 1 × 24400 / 8191 = 2.98, which
    // rounds to 3. 512 × 2440 / 1023 = 1221.2, giving 1221. Half the reference gives a norm of
    // 5000.
    const Row rows[] = {
        {"block full scale", Digits2Millivolts, 8191, 2440},
        {"half a block", Digits2Millivolts, 4096, 1220},
        {"block, 0.1 mV", Digits2Millivolts_10, 8191, 24400},
        {"block, 0.1 mV, rounded", Digits2Millivolts_10, 1, 3},
        {"mV to block digits", Millivolts2Digits, 200, 671},
        {"reference is full scale", Millivolts2Digits, 2440, 8191},
        {"mV to norm", Millivolts2Norm, 1220, 5000},
        {"sample full scale", Bin2Millivolts, 1023, 2440},
        {"sample", Bin2Millivolts, 512, 1221},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.f(r.in), r.out) << r.name;
    // The conversions read the reference from the device record on each call, so a new value takes
    // effect at once.
    IntSet16(INT_UREF, 2500);
    EXPECT_EQ(Digits2Millivolts(8191), 2500);
}

TEST_F(Adc, BoundsAndAmplifierStages) {
    struct Row {
        u16 digits;
        u8 bounds;
    };
    // Below 20 digits the result is 255. From 20 through 8164 it is 0. From 8165 upward it is 1.
    const Row rows[] = {{0, 255}, {19, 255}, {20, 0}, {8164, 0}, {8165, 1}, {8184, 1}};
    for (const Row& r : rows)
        EXPECT_EQ(VDigitsBounds(r.digits), r.bounds) << r.digits;
    // Bit 15 is the new-sum flag, so the channel's bounds are judged on the 10 digits below it.
    v_channels[14].sum = 0x8000 | 10;
    EXPECT_EQ(VChannelBounds(14), 255);

    EXPECT_EQ(GetAmplificationOfStage(0), 100);
    EXPECT_EQ(GetAmplificationOfStage(2), 300);
    EXPECT_TRUE(log.text.empty());
    // Stage 1 is unknown: the function logs it and falls back to a gain of 100.
    EXPECT_EQ(GetAmplificationOfStage(1), 100);
    EXPECT_EQ(log.text, "***** Unknown amp stage #1\n");
}

TEST_F(Adc, ChannelNumbersBeyondFifteen) {
    EXPECT_EQ(TS_GetVChannel(15), &v_channels[15]);
    EXPECT_EQ(TS_GetVChannel(16), nullptr);
    EXPECT_EQ(GetVChannelSum(16), 0);
    EXPECT_FALSE(HasNewSum(16));
    // Out-of-range channels get the unamplified gain of 100.
    EXPECT_EQ(Amplification(16), 100);
}

} // namespace
