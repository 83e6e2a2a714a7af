#include "sensor.h"

sensor_t sensors[NSENSORS];
gas_t gas;
u8 para_lt_loaded;

void HandleSensors() {}    // built in S10
u8 NumberOfSensors(char) { // built in S10
    return 0;
}
void CalculateReadout(u8) {}                  // built in S10
void ChangeSensorState(u8 sensor, u8 state) { // built in S10
    if (sensor < NSENSORS)
        sensors[sensor].state = state;
}
u16 SensorWarmupRemaining(u8) { // built in S10
    return 0;
}
u8 SensorGasCode(u8) { // built in S05
    return 0;
}
u8 SensorUnitCode(u8) { // built in S05
    return 0;
}
