/*
 * Holds the environment that the windows set and pushes it into the signal models sim_adc and
 * sim_pl. Four controllers ramp the three gas dials and the catalytic concentration toward a
 * target. sim_gas_target fixes a step per call. Each call of sim_auto_sensor_control moves every
 * active controller one step, stops at the target, applies the new value and counts the change.
 */
#include "SimEnvironment.h"

#include "SimAdc.h"
#include "SimPanel.h"

SimEnvironment sim_env;

SimAutoSensorController sim_auto_sensor_controller_ec1{0, 0, 0, &sim_env.ec_norm[0], 1};
SimAutoSensorController sim_auto_sensor_controller_ec2{0, 0, 0, &sim_env.ec_norm[1], 2};
SimAutoSensorController sim_auto_sensor_controller_ec3{0, 0, 0, &sim_env.ec_norm[2], 3};
SimAutoSensorController sim_auto_sensor_controller_pl{0, 0, 0, &sim_env.pl_concentration, 4};

static SimAutoSensorController* controllers[] = {
    &sim_auto_sensor_controller_ec1, &sim_auto_sensor_controller_ec2,
    &sim_auto_sensor_controller_ec3, &sim_auto_sensor_controller_pl};

// Sensor numbers start at 1: ec_norm[0] goes to setEc1Norm, and the converter's ec[0] has no dial
// here. Any number outside 1 to 4 does nothing.
void sim_env_apply_gas(int sensor) {
    switch (sensor) {
    case 1:
        sim_adc.setEc1Norm(sim_env.ec_norm[0]);
        break;
    case 2:
        sim_adc.setEc2Norm(sim_env.ec_norm[1]);
        break;
    case 3:
        sim_adc.setEc3Norm(sim_env.ec_norm[2]);
        break;
    case 4:
        sim_pl.SetConcentration(sim_env.pl_concentration);
        break;
    default:
        break;
    }
}

void sim_env_apply_all() {
    for (int sensor = 1; sensor <= 4; sensor++)
        sim_env_apply_gas(sensor);
    sim_adc.setUbatInMillivolts(sim_env.ubat_mv);
    sim_adc.setTemperatureInCelsius(sim_env.temperature_c);
    sim_pl.SetTemperature(sim_env.temperature_c);
    sim_adc.setUextInMillivolts(sim_env.uext_mv);
    sim_adc.bridge_power_error = sim_env.pl_power_error;
}

void sim_gas_target(int sensor, double target, int steps) {
    if (sensor < 1 || sensor > 4)
        return;
    SimAutoSensorController& c = *controllers[sensor - 1];
    // The step is taken from the current value: from 0 to 100 in 4 steps gives 25 per call. Fewer
    // than 2 steps reach the target in one call.
    c.step = (target - *c.value) / (steps > 1 ? steps : 1);
    c.target = target;
    c.active = 1;
}

void sim_auto_sensor_control(void*) {
    for (SimAutoSensorController* c : controllers) {
        if (!c->active)
            continue;
        double next = *c->value + c->step;
        // The sign of the step picks the direction of the test. A step of 0 (value already at
        // target) ends the ramp on the next call.
        if ((c->step > 0 && next >= c->target) || (c->step <= 0 && next <= c->target)) {
            *c->value = c->target;
            c->active = 0;
        } else {
            *c->value = next;
        }
        sim_env_apply_gas(c->sensor);
        sim_env.changes++;
    }
}
