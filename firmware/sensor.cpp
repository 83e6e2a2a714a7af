#include "sensor.h"

#include "sim_hooks.h"

sensor_t sensors[NSENSORS];
gas_t gas;
flt_t flt;
u8 para_lt_loaded;
u8 para_mk_loaded;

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
u8 SensorGasCode(u8 s) {
    return s < NSENSORS ? sensors[s].sgas.ga : 0;
}
u8 SensorUnitCode(u8 s) {
    return s < NSENSORS ? sensors[s].sgas.ge : 0;
}

u8 Logical2Physical(u8 s) {
    static const u8 phys[NSENSORS] = {0, 0, 1, 2, 3};
    if (s >= NSENSORS) {
        sim_log("Logical2Physical: invalid idx %d\n", s);
        return 0;
    }
    return phys[s];
}

sensor_t* GetSensor(u8 s) {
    return s < NSENSORS ? &sensors[s] : 0;
}

bool IsPID(u8 s) {
    return (phys_mk[Logical2Physical(s)].styp_gase & 0xF8) == 200;
}

u16 MkMajor(u8 s) {
    return phys_mk[Logical2Physical(s)].mknr / 100;
}

bool IsMeasuring(u8 s) {
    return s < NSENSORS && (sensors[s].flags & SEN_FLAG_MEASURING) != 0;
}
