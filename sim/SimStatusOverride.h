// The status flag override: a word the tester composes replaces one sensor's
// gas status word each time the firmware evaluates it (sim_notify event 5).
#pragma once

#include <cstdint>
#include <string>

struct SimStatusFlagName {
    const char* name; // the check box label
    uint16_t bit;
};
// The boxes of the status flag window, in their order on screen.
constexpr int kSimStatusFlagCount = 12;
extern const SimStatusFlagName kSimStatusFlagNames[kSimStatusFlagCount];

// The override word; whether it applies and to which sensor are in
// sim_switches (SimHost.h).
extern uint16_t sim_status_flags;

// Host hook of the firmware's status evaluation: replaces `*flags` when the
// override is on and selects exactly this sensor.
void SimOverrideGasStatusFlags(int sensor, uint16_t* flags);

// A flag by its box label, case ignored; false for an unknown name.
bool sim_status_flag_bit(const std::string& name, uint16_t* bit);
// Labels of the set bits joined by '+', "none" for 0.
std::string sim_status_flag_text(uint16_t flags);

// Puts a logical sensor 0..4 of the running instrument into the defective
// state. False (and nothing changes) for another sensor or while it is off.
bool sim_make_sensor_defective(int sensor);
