// The whole device on the bus with the built-in memory image, the analog
// model and the clock chip, in virtual time, for the start-up, switch-off
// and charging sequences. Switch-off paths never return: the runner ends
// them by throwing once the power-hold line has been low for a while, and
// any run that takes longer than its limit ends with Stuck.
#pragma once

#include "ScreenHarness.h"
#include "SimAdc.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimEnvironment.h"
#include "SimI2C.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"
#include "sensor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

struct PowerOff {};
struct Stuck {};

class Runner : public KeyFeeder {
public:
    int off_ms = 500;        // stop this long after the power line dropped
    double limit_s = 600;    // a run ends with Stuck after this long
    std::vector<int> sounds; // horn sounds as they started
    bool dropped = false;

    void eventPass(int64_t t) override {
        // What the host's peripheral pump passes to the catalytic bridge model.
        sim_pl.SetOffsetDigits(OCR1A.value);
        KeyFeeder::eventPass(t);
        if (horn_sound != last_sound_) {
            if (horn_sound)
                sounds.push_back(horn_sound);
            last_sound_ = horn_sound;
        }
        if (!(PORTD.value & 0x40)) {
            if (!dropped) {
                dropped = true;
                drop_tick_ = timer_ticks;
            }
            if ((uint64_t)(timer_ticks - drop_tick_) * 1000 / 1440 >= (uint64_t)off_ms)
                throw PowerOff{};
        }
        if (timer_ticks - start_tick_ > (uint32_t)(limit_s * 1440))
            throw Stuck{};
    }
    void restart() {
        start_tick_ = timer_ticks;
        dropped = false;
        sounds.clear();
    }
    int count(int sound) const {
        int n = 0;
        for (int s : sounds)
            n += s == sound;
        return n;
    }

private:
    int last_sound_ = 0;
    uint32_t drop_tick_ = 0;
    uint32_t start_tick_ = 0;
};

// 2025-12-10 10:00 UTC: one fixed date, so that runs repeat exactly.
constexpr int64_t kStartMicros = 1765360800LL * 1000000;

class DeviceTest : public testing::Test {
protected:
    Runner run;

    void SetUp() override {
        sim_use_virtual_clock(kStartMicros);
        sim_core.running = 1;
        sim_core.init();
        sim_i2c_create_devices();
        sim_adc = SimAdc{};
        sim_pl = SimPellistor{};
        sim_env = SimEnvironment{};
        sim_env_apply_all();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
        int ohms = sim_catalytic_thermistor_ohms(*eep_int);
        if (ohms >= 0)
            sim_adc.setBoard2Thermistor(ohms);
        sim_env_apply_all();
        ADCSR.attachWrite(ADCSRA_written_cb);
        KeyFeeder::SetPins("-");
        Charger(false);
        InitIO();
        InitInts();
        PORTD.Bit6 = 1;
        DDRD.Bit6 = 1;
        LCDInit(0, 8);
        SetDisplayDirection(1);
        SetInverse(0);
        ClrScr();
        run.restart();
    }
    void TearDown() override {
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    // The charger input is active low.
    static void Charger(bool on) { PINC.hostSetBits(0x08, !on); }
    static void Supply(double ubat_mv, double uext_mv) {
        sim_env.ubat_mv = ubat_mv;
        sim_env.uext_mv = uext_mv;
        sim_env_apply_all();
    }
    static double Now() { return timer_ticks / 1440.0; }
    // Runs the main loop's background work for a span of simulated time.
    static void Idle(double seconds) {
        u32 end = timer_ticks + (u32)(seconds * 1440);
        while ((s32)(end - timer_ticks) > 0)
            HandleConcurrentProcs();
    }
    // Reads the device data as a power-on does before the sensors are loaded.
    static void LoadDevice() {
        ASSERT_EQ(Para_Intern_Read(), 0);
        for (u8 s = 0; s < NSENSORS; s++)
            Para_Gastab_Read(s, &i2c_gas[s]);
        for (u8 p = 0; p < NPHYS; p++) {
            LoadPhysSensorParameters(p);
            ScanPhysSensorProperties(p);
        }
    }
};

// Text as the firmware centres it, in the pages it takes.
inline bool Shows(const Picture& now, u8 page, u8 font, const char* text) {
    Picture ref = Reference([&] { PrintWithFont('z', DSP_CENTER, page, font, text); });
    u8 pages = (u8)(font >> 4);
    return Region(now, 0, DSP_COLUMNS, page, page + pages) ==
           Region(ref, 0, DSP_COLUMNS, page, page + pages);
}
