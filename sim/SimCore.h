// Drives the firmware's time base from the simulation clock.
#pragma once

#include <cstdint>

class SimCore {
public:
    uint8_t language_group = 0;
    uint8_t language_variant = 0;
    int32_t perf_hold = 0;        // ticks the performance-test stimulus stays on
    uint8_t running = 0;          // time base enabled (after the images are loaded)
    int64_t time_of_last_int = 0; // microseconds; 0 = not yet set
    uint64_t interrupts_run = 0;  // statistics for the console and benchmarks

    // Attaches the two-wire register callbacks.
    void init();
    void setLanguage(int option_language);
    void executeTimebaseInterrupt(int n);

    // Wall-clock catch-up for the time `now`; returns the interrupts run.
    int catchUp(int64_t now);
    // Microseconds until the next interrupt falls due (0 when one is due now).
    int64_t microsToNextTick(int64_t now) const;
};

extern SimCore sim_core;

// Runs the interrupts that are due; returns how many ran.
int Sim_HandleTimerInterrupt();
