#include "sensor_pl.h"

#include "alm.h"
#include "cnv.h"
#include "eep.h"
#include "sensor.h"

pl_t pl;

u8 PlPwmTargetFirst() { // built in S11
    return 0;
}
u8 PlPwmTargetSecond() { // built in S11
    return 0;
}
bool PlPwmFirstIsOcr3b() { // built in S11
    return false;
}
void PlSignalFilter(u16, u16, u16) {} // built in S11
bool Pl_PowerError() {                // built in S11
    return false;
}
void RefreshPlInputSignal() {} // built in S11

void SwitchPellistorMode(u8) {}     // built in S11
void HandlePellistorModeSwitch() {} // built in S11
u8 GetSmartSwitch() {               // built in S11
    return PL_MODE_NO_CHANGE;
}
bool IsSwitching() {
    return pl.switching != 0;
}
void PlFastDetectGasSlope() {} // built in S11
void EnablePellistor() {}      // built in S11
void DisablePellistor() {}     // built in S11
void Pl_ControlVoltage() {}    // built in S11
void MeasureSensorPl() {}      // built in S11
void ZeroPL() {}               // built in S11
void StorePL() {}              // built in S11
void RestorePL() {}            // built in S11
bool PlIsNewSensor() {         // built in S11
    return false;
}
void PlFullPowerRequest() {} // built in S11

s16 VOL2LEL(s16 x) {
    return MulDiv(x, 100, 50);
}
s16 LEL2VOL(s16 x) {
    return MulDiv(x, 50, 100);
}

void ConvertPl2Lel() {
    SEN_GAS_STRUCT* g = &sensors[4].sgas;
    if (g->ge == 3)
        return;
    g->mbe_act = 1000;
    g->mbe_max = 1000;
    g->pot = -1;
    g->res_min = 5;
    g->band = 25;
    g->ge = 3;
}

void ConvertPl2Vol() {
    SEN_GAS_STRUCT* g = &sensors[4].sgas;
    if (g->ge == 2)
        return;
    g->mbe_act = 500;
    g->mbe_max = 500;
    g->pot = -2;
    g->res_min = 2;
    g->band = 14;
    g->ge = 2;
}

static void ScaleGastab(s16 mul, s16 div) {
    I2C_GAS_STRUCT* g = &i2c_gas[4];
    g->a0 = MulDiv(g->a0, mul, div);
    g->a1 = MulDiv(g->a1, mul, div);
    g->a2 = MulDiv(g->a2, mul, div);
    g->cgas = MulDiv(g->cgas, mul, div);
}

void ConvertPlGastab2Vol() {
    if (i2c_gas[4].ge == 2)
        return;
    ScaleGastab(50, 100);
    i2c_gas[4].pot = -2;
    i2c_gas[4].ge = 2;
    LimitAlarmThresholds(4);
}

void ConvertPlGastab2Lel() {
    if (i2c_gas[4].ge == 3)
        return;
    ScaleGastab(100, 50);
    i2c_gas[4].pot = -1;
    i2c_gas[4].ge = 3;
    LimitAlarmThresholds(4);
}

u8 ConvertPlUnit(u8, u8) { // built in S11
    return 0;
}
