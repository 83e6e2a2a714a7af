// Sensor records, states and readout.
#pragma once

#include "types.h"

struct sensor_t {
    u8 state;
    u8 flags;
};

struct gas_t {
    s16 readout[NSENSORS];
    u16 status[NSENSORS];
    u8 tb_count[NSENSORS];
};

extern sensor_t sensors[NSENSORS];
extern gas_t gas;
extern u8 para_lt_loaded;

void HandleSensors();
u8 NumberOfSensors(char mode);
void CalculateReadout(u8 sensor);
void ChangeSensorState(u8 sensor, u8 state);
// Seconds of warm-up left for a sensor in warm-up.
u16 SensorWarmupRemaining(u8 sensor);
// Gas code and unit code of a sensor from its parameters.
u8 SensorGasCode(u8 s);
u8 SensorUnitCode(u8 s);
