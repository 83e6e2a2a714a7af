// Power of the simulated instrument: on, off and on again within one run.
// The firmware runs from devicemain while powered; when its power goes (the
// power-hold line dropped with neither the key nor a charger holding it), or
// it resets itself, the host unwinds it from its waiting point and starts it
// again from its reset state at the next power-on.
#pragma once

#include <cstdint>

// Thrown at a waiting point to take the thread back from the firmware; caught
// below devicemain, with only firmware frames in between.
struct SimPowerLost {
    bool restart; // a reset: on again at once, no key needed
};

struct SimPowerState {
    bool on = false;           // the firmware runs
    bool hold_latched = false; // it has set its power-hold line since power-on
    bool off_requested = false;
    bool reset_requested = false;
    bool cycle_requested = false; // on again after `cycle_off_us` off
    int64_t cycle_off_us = 0;
    int64_t on_again_us = -1; // set at the switch-off of a power cycle
    bool been_on = false;
    uint32_t cycles = 0; // power-ons after the first
};
extern SimPowerState sim_power;

// Host side of a waiting point while the firmware runs: may run the firmware's
// own switch-off (console request) or throw SimPowerLost.
void sim_power_check();

// Console and window requests. Each returns false with a reason when it does
// not apply (already off, off already asked for).
bool sim_power_request_off(const char** why);
// Off as the firmware switches off, then on again `off_seconds` later.
bool sim_power_request_cycle(double off_seconds, const char** why);

// The power-on wait: whether the instrument is to be switched on now (the
// power key, or the end of a power cycle's off time).
bool sim_power_on_due(int64_t now_us);
// Simulation time of the next scheduled power-on, or -1.
int64_t sim_power_next_due_us();

// Bookkeeping of sim_run around devicemain.
void sim_power_switched_on();
void sim_power_switched_off();

// The firmware's reset (it never returns from it): taken at the next waiting point.
void sim_reset_device();
