// Sensor records, states and readout.
#pragma once

#include "eep.h"
#include "types.h"

// sensor_t.flags
#define SEN_FLAG_PARA_LOADED 0x01
#define SEN_FLAG_MEASURING 0x08
#define SEN_FLAG_ADAPTION_ERROR 0x20 // offset or span outside the converter range

struct sensor_t {
    u8 state;
    u8 flags;
    s16 adc_offset; // converter digits, from SignalAdaption
    s16 adc_span;
    // Written by the parameter memory (eep).
    u8 para_flags;       // SEN_PARA_*
    u8 load_error;       // error code of the last Para_Sen_to_RAM, 0 = loaded
    SEN_GAS_STRUCT sgas; // gas record of the selected range
    u8 mb;               // selected range
    u16 zero_day;        // newest zero and span days, bit 15 removed
    u16 span_day;
    u8 cal_fail_bits; // bit 0 last zero failed, bit 1 last span failed
    u8 cal_tagged;    // bit 0 new zero date, bit 1 new span date to be saved
};

struct gas_t {
    s16 readout[NSENSORS];
    u16 status[NSENSORS];
    u8 tb_count[NSENSORS];
};

// Adaptive filter state per sensor (DynFilter).
struct flt_t {
    s16 history[NSENSORS][17];
    s8 n[NSENSORS];
    u16 threshold[NSENSORS];
};

extern sensor_t sensors[NSENSORS];
extern flt_t flt;
extern gas_t gas;
// Bit p: the head (mk) or lifetime (lt) record of physical sensor p is loaded.
extern u8 para_lt_loaded;
extern u8 para_mk_loaded;

void HandleSensors();
u8 NumberOfSensors(char mode);
void CalculateReadout(u8 sensor);
void ChangeSensorState(u8 sensor, u8 state);
// Seconds of warm-up left for a sensor in warm-up.
u16 SensorWarmupRemaining(u8 sensor);
// Gas code and unit code of a sensor from its parameters.
u8 SensorGasCode(u8 s);
u8 SensorUnitCode(u8 s);

// Physical position of a logical sensor: 0, 1, 2, 3, 4 -> 0, 0, 1, 2, 3.
u8 Logical2Physical(u8 s);
sensor_t* GetSensor(u8 s);
bool IsPID(u8 s);
u16 MkMajor(u8 s);
bool IsMeasuring(u8 s);
