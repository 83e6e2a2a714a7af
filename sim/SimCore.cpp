#include "SimCore.h"

#include "SimClock.h"
#include "SimAdc.h"
#include "SimI2C.h"
#include "SimTrace.h"
#include "adc.h"
#include "hardware.h"
#include "ioavr.h"

#include <cstdio>

SimCore sim_core;

void SimCore::init() {
    sim_i2c_attach_registers();
}

void SimCore::setLanguage(int option_language) {
    static const uint8_t group[] = {0, 1, 1, 2, 2, 2, 2, 2};
    static const uint8_t variant[] = {0, 0, 1, 0, 0, 0, 0, 0};
    int i = option_language >= 0 && option_language < 8 ? option_language : 0;
    language_group = group[i];
    language_variant = variant[i];
}

void SimCore::executeTimebaseInterrupt(int n) {
    for (int i = 0; i < n; i++) {
        Timebase_Interrupt();
        if (PORTD.value & 0x10)
            perf_hold = 50;
        else if (perf_hold > 0)
            perf_hold--;
        if (adc_setup.autorun) {
            sim_adc.PrepADC();
            ReadSample();
        }
        interrupts_run++;
    }
}

int SimCore::catchUp(int64_t now) {
    if (time_of_last_int == 0 || time_of_last_int > now)
        time_of_last_int = now; // first call, or the clock was set back
    int64_t n = (now - time_of_last_int) * 1440 / 1000000;
    if (n >= 1440) {
        // Never more than one second of backlog at once; the rest is dropped.
        executeTimebaseInterrupt(1440);
        time_of_last_int = now;
        std::fprintf(stderr, "Too many interrupts: %d\n", (int)n);
        return 1440;
    }
    executeTimebaseInterrupt((int)n);
    // Whole microseconds only; the fraction of a tick carries over.
    time_of_last_int += n * 31250 / 45;
    return (int)n;
}

int64_t SimCore::microsToNextTick(int64_t now) const {
    if (time_of_last_int == 0)
        return 0;
    int64_t due = time_of_last_int + 695; // first whole microsecond with n >= 1
    return due > now ? due - now : 0;
}

int Sim_HandleTimerInterrupt() {
    if (!sim_core.running)
        return 0;
    uint64_t before = sim_core.interrupts_run;
    int n;
    if (sim_virtual_clock()) {
        // Virtual time moves one tick per waiting point, so one interrupt is due.
        sim_core.executeTimebaseInterrupt(1);
        n = 1;
    } else {
        n = sim_core.catchUp(sim_timestamp());
    }
    sim_trace_ticks(before, sim_core.interrupts_run);
    return n;
}
