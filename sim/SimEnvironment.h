// The simulated environment (what the tool windows' sliders set) and the
// automatic ramps that move gas concentrations towards a target.
#pragma once

#include <cstdint>

// Power-on values are those of the face and environment controls.
struct SimEnvironment {
    double ec_norm[3] = {0, 0, 20.9}; // EC1..EC3 gas values as their dials show them
    double pl_concentration = 0;      // catalytic sensor gas
    double ubat_mv = 3000;
    double temperature_c = 20;
    double uext_mv = 2500;
    bool pl_power_error = false; // bridge supply signal fails
    uint32_t changes = 0;        // bumped on every change, so views can refresh
};

extern SimEnvironment sim_env;

struct SimAutoSensorController {
    double target = 0;
    double step = 0;
    uint8_t active = 0;
    double* value = nullptr; // the environment value it moves
    int sensor = 0;          // 1 EC1, 2 EC2, 3 EC3, 4 PL
};

extern SimAutoSensorController sim_auto_sensor_controller_ec1;
extern SimAutoSensorController sim_auto_sensor_controller_ec2;
extern SimAutoSensorController sim_auto_sensor_controller_ec3;
extern SimAutoSensorController sim_auto_sensor_controller_pl;

// Starts a ramp of sensor 1..4 towards `target` in `steps` runs of 0.1 s.
void sim_gas_target(int sensor, double target, int steps);
// Passes one environment value of sensor 1..4 to the analog model.
void sim_env_apply_gas(int sensor);
// Loads every analog model from the environment (start-up).
void sim_env_apply_all();
