// Sensor records, states, the reading chain, calibration and lifetime.
#pragma once

#include "eep.h"
#include "types.h"

// sensor_t.flags
#define SEN_FLAG_PARA_LOADED 0x01
#define SEN_FLAG_ENABLED 0x02 // in the device's sensor-enable mask (start-up)
#define SEN_FLAG_DEFECTIVE 0x04
#define SEN_FLAG_MEASURING 0x08      // states warm-up, run, zero and cal
#define SEN_FLAG_PRESENT 0x10        // answered the sensor test
#define SEN_FLAG_ADAPTION_ERROR 0x20 // offset or span outside the converter range
#define SEN_FLAG_OPEN_CIRCUIT 0x80

// sensor_t.mon_flags
#define SEN_MON_SHOWN 0x04

// sensor_t.state
#define SENSOR_DOWN 0
#define SENSOR_WARMUP 1
#define SENSOR_RUN 2
#define SENSOR_ZERO 3
#define SENSOR_CAL 4
#define SENSOR_DEFECTIVE 5

// sensor_t.cal_phase
#define CAL_WAITING 1
#define CAL_SUCCEEDED 2
#define CAL_FAILED 3
#define CAL_ABORTED 5

// sensor_t.cal_step
#define CAL_STEP_WAIT 0xFF
#define CAL_STEP_EVALUATE 0
#define CAL_STEP_SETTLE 10
#define CAL_STEP_POWER_ERROR 99

// Calibration failure codes (sensor_t.cal_fail).
#define CAL_FAIL_HIGH 2
#define CAL_FAIL_LOW (-2)
#define CAL_FAIL_SENS_HIGH 1
#define CAL_FAIL_SENS_LOW (-1)
#define CAL_FAIL_ERROR_PRESENT 124
#define CAL_FAIL_ADAPTION 127

// Gas code of oxygen: readings are referred to 20.9 and its peak is a minimum.
#define GA_O2 'Y'

struct sensor_t {
    u8 flags;
    u8 mon_flags;
    // Written by the parameter memory (eep).
    u8 para_flags; // SEN_PARA_*
    u8 load_error; // error code of the last Para_Sen_to_RAM, 0 = loaded
    u8 state;
    u8 defect_code; // 1 parameters not loaded
    u8 map_mark;    // start-up sensor map
    u8 cal_kind;    // SENSOR_ZERO or SENSOR_CAL
    u8 cal_phase;
    s8 cal_fail;
    s16 cal_backup; // zero or span in use before the calibration
    s16 zero_gas;   // reading units
    s16 cal_gas;
    u8 cal_timer_min; // seconds
    u8 cal_timer_max;
    u8 cal_step;
    u8 reserved1;
    s16 zero_before; // readings before and after the last zero and span
    s16 zero_after;
    s16 cal_before;
    s16 cal_after;
    s16 adc_offset; // converter digits, from SignalAdaption
    s16 adc_span;
    s16 reserved2;
    // Norm values after each stage of the reading chain.
    s16 norm_raw;
    s16 norm_zero;
    s16 norm_temp;
    s16 norm_lin;
    s16 reserved3;
    u8 test_result; // sensor test: 1 present, 2-6 the failure seen
    u8 reserved4;
    SEN_GAS_STRUCT sgas; // gas record of the selected range
    u8 mb;               // selected range
    u16 zero_day;        // newest zero and span days, bit 15 removed
    u16 span_day;
    u8 cal_fail_bits; // bit 0 last zero failed, bit 1 last span failed
    u8 cal_tagged;    // bit 0 new zero date, bit 1 new span date to be saved
};

struct gas_t {
    s16 digits[NSENSORS]; // filtered converter sum
    s16 norm[NSENSORS];   // linearised norm
    s16 readout[NSENSORS];
    s16 peak[NSENSORS];
    s16 min[NSENSORS];
    s16 max[NSENSORS];
    u16 twa[NSENSORS];
    u16 stel[NSENSORS];
    u8 neg_hold[NSENSORS]; // seconds a negative reading is still shown as 0
    u8 warmup[NSENSORS];   // seconds of warm-up left
    u8 tb_count[NSENSORS]; // seconds the reading still has to stay in the band
    u16 status[NSENSORS];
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
// Bit s set: the next reading of sensor s restarts its peak.
extern u8 peak_reset_flags;

// Main-loop task; works on the time base's 2 Hz sensor_timing.
void HandleSensors();
void ChangeSensorState(u8 s, u8 state);
void MeasureSensor(u8 s);
void MeasureSensorEC(u8 s);
void CalculateReadout(u8 s);

// Calibration, 2 Hz while in zero or cal.
void ZeroEC(u8 s);
void CalECPL(u8 s);
// Clears the alarms and re-adapts the signal; false (failure 127 booked)
// when the adaption fails below service level 52.
bool ZeroCalAdaptionEC(u8 s);
void StoreZero(u8 s);
void RestoreZero(u8 s);
void StoreCal(u8 s);
void RestoreCal(u8 s);
// kind 'z' for a zero, anything else for a span.
void UpdateCalDate(u8 s, char kind, bool ok);
void SaveCalDates(u8 s);
void UpdateSencalFromCal(u8 s, SEN_CAL_STRUCT* cal);

// Zero window of the current service level: 0 inside, 2 too high, -2 too low.
s8 CheckZeroLimit(u8 s);
s16 SensorLimitNullgas(u8 s, s16 x);
s16 SensorLimitCalgas(u8 s, s16 x);
// -1 below, 0 inside, 1 above the bounds of the Limit functions.
s8 SensorIsNullgasWithinLimits(u8 s, s16 x);
s8 SensorIsCalgasWithinLimits(u8 s, s16 x);

bool IsMeasuring(u8 s);
bool IsDefective(u8 s);
// Measuring and, in the measuring device state, shown on the monitor.
bool IsFullMeasuring(u8 s);
bool IsStable_Disp(u8 s);
void ClearFilter(u8 s);
// Readings near the reference are shown as the reference.
bool UseToleranceBand();
// The first measuring oxygen sensor, NSENSORS if none.
u8 GetO2Idx();
bool SensorMayAutoCal_Air(u8 s);
bool SensorMayAutoCal_Gas(u8 s);
// 'M' measuring, 'D' measuring or defective, 'E' defective and shown,
// 'W' warming up, 'A'/'G' measuring with air/gas auto-calibration,
// 'S' oxygen with air auto-calibration.
u8 NumberOfSensors(char mode);
// Seconds of warm-up left for a sensor in warm-up.
u16 SensorWarmupRemaining(u8 s);
// Gas code and unit code of a sensor from its parameters.
u8 SensorGasCode(u8 s);
u8 SensorUnitCode(u8 s);

// Physical position of a logical sensor: 0, 1, 2, 3, 4 -> 0, 0, 1, 2, 3.
u8 Logical2Physical(u8 s);
sensor_t* GetSensor(u8 s);
ram_mk_t* GetMkStruct(u8 s);
SEN_LT_STRUCT* GetLtStruct(u8 s);
bool IsMkLoaded(u8 p);
bool IsLtLoaded(u8 p);
bool IsPID(u8 s);
bool IsCosh(u8 s);
bool IsDualtox(u8 s);
u16 MkMajor(u8 s);
u8 MbCount(u8 s);
// Display name of the sensor principle, e.g. "EC2" or "(PID)".
const char* SensorSystem(u8 s, bool brackets);

void InitSensor(u8 s);
void InitGasValues(u8 s);
void TestSensors();
// Head and lifetime records of physical position p; 0 or the OR of the codes.
u8 LoadPhysSensorParameters(u8 p);
// Range data and alarm set of the logical sensors on position p; bit s of
// the result: sensor s has its parameters.
u8 ScanPhysSensorProperties(u8 p);
// Lifetime status (1 in use, 2 expired, 3 well beyond) or -1.
s8 IncreaseOperatingHour(u8 p, u16 hours);
void IncreaseAllOperatingHours();

// Through the gain of amplifier stage 2 and back.
s16 Triple(s16 x);
s16 InvTriple(s16 x);
