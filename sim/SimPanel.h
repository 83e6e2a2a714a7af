// The instrument's face as the host sees it: inputs the user drives, outputs
// the pump reads from the registers. Both front ends use only this.
#pragma once

#include <cstdint>

struct SimPanel {
    // Inputs.
    bool key[3] = {false, false, false}; // left, middle, right (power)
    bool charger = false;
    bool keys_from_console = false; // console presses need no keyboard focus

    // Outputs, refreshed by the pump.
    bool led[2] = {false, false};
    bool lamp = false;
    int horn = 0; // 150 while sounding
    uint8_t bl_color = 0;
    uint8_t bar_active = 0;
    uint8_t bar_passive = 0;
    uint32_t changes = 0; // bumped whenever an output changes
};

extern SimPanel sim_panel;

// Periodic peripheral and serial pump (every 10 ms).
void int_callback(void*);
// Periodic environment ramps (every 100 ms).
void sim_auto_sensor_control(void*);

// Runs the pump and the ramps when due on the simulation clock (front ends
// without toolkit timeouts). The first runs fall 20 ms after `start`.
void sim_periodic_start(int64_t start_us);
void sim_periodic_run(int64_t now_us);
// When the pump or the ramps run next.
int64_t sim_periodic_next_us();
