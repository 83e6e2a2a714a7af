// Battery, board temperatures, periphery detection, signal adaption of the
// sensor inputs and the adaptive averaging filter.
#pragma once

#include "types.h"

struct bat_t {
    s16 u_meas;   // mV measured
    s16 u_comp;   // mV compensated for the load, for the thresholds
    s16 u_cap;    // mV used for the capacity
    s16 capacity; // 0..10000 = 0.00..100.00 %
    u8 bars;      // 0..10 display bars
    u8 hw_fault_count;
    u8 type;            // 0 rechargeable pack (charges, has the lamp), 1 the other pack
    u8 low_state;       // 0 normal, 1 low-battery warning, 2 battery empty
    s8 empty_minutes;   // minutes left after battery empty; BAT_MINUTES_STOPPED
    s8 measure_state;   // 0, -1, -2: waiting for samples; positive: pause in seconds
    s16 warn_threshold; // mV
    s16 empty_threshold;
};
extern bat_t bat;

#define BAT_MINUTES_STOPPED ((s8)0x80)
#define BAT_NORMAL 0
#define BAT_LOW 1
#define BAT_EMPTY 2

// Board temperatures 1 and 2 (catalytic sensor board): norm values and tenths
// of a degree Celsius.
struct tmp_t {
    s16 t_norm[2];
    s16 t[2];
};
extern tmp_t tmp;

// [0] detected periphery (see DetectPeriphery), [1] periphery handled.
extern u8 periphery[2];

void Messung();
void T_Messung();
u16 HWMeasureBattery();
void CalculateBatteryVoltages(s16 u);
void CalculateBatteryThresholds();
void IndicateLowPower();
// 253 off, 255 empty with minutes left, 254 empty, else the bars.
u8 BattStatus();

s16 GetTemperature(u8 s);
s16 GetNormTemperature(u8 s);
bool IsTemperatureOffLimits(u8 s);

bool CanCharge();
bool HasLamp();
// 0 no charger, 1 trickle, 2 quick charge.
u8 ChargeMode();
s16 GetSecondaryCurrent();
s16 GetPrimaryCurrent3V3(s16 i);

// Periphery code from the external supply: 0 none, 1-3 chargers and cradle,
// 4-5 docking station supplies, 6 pump.
void DetectPeriphery();

// Working ADC offset and span of sensor s; 1 ok, -1 error.
s8 SignalAdaption(u8 s);
void Hardware_Anpassung();

// Moving average over h[0..16] (newest first) whose window |*n| adapts to the
// slope; *n is negative while a step is being followed, 0 restarts.
s16 DynFilter(s16 x, u16 threshold, s16* h, s8* n);
s16 DynFilter_Predict(s16 x, const s16* h, s16 factor);
