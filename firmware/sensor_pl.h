// Catalytic bead bridge control.
#pragma once

#include "sensor_pwr.h"
#include "types.h"

// pl.mode
#define PL_MODE_OFF 0
#define PL_MODE_CC 1
#define PL_MODE_POWER_SAVE 2
#define PL_MODE_TC 3
#define PL_MODE_SUSPEND 4
// GetSmartSwitch: keep the mode.
#define PL_MODE_NO_CHANGE 5

// Measuring selection bits of the full-power and power-saving modes.
#define PL_PORT_CC 0x18
#define PL_PORT_POWER_SAVE 0x10

struct pl_t {
    u8 mode;
    u8 switching;    // a mode change is settling
    u8 cc_hold;      // seconds before power saving may start again
    u8 switch_done;  // 1: a switch has just completed
    u8 mode_seconds; // seconds in the current mode, saturating
    s16 slope;
    s16 supply_slope;
    u8 settle;       // port-change settling countdown
    s16 switch_temp; // board temperature 2 at the last switch, 0.1 degC
    s16 norm_at_switch;
    s16 signal_at_switch;
    s16 lp_offset;
    u8 reserved;
    u8 lp_minutes; // minutes left in power saving
    s16 suppress_norm;
    s16 suppress;
    s16 suppress_step;
    u8 jump_reject;  // 1: the next jump of the raw norm is rejected
    u8 port_bits;    // measuring selection, ORed into the multiplexer port (PORTG)
    s16 target_mv;   // bridge supply target
    u8 pwm_target_a; // duty targets of the bridge outputs
    u8 pwm_target_b;
    u16 bridge_setting;
    u8 suspended; // gas far beyond the range: the bead is protected
    u8 full_power_request;
    u8 zero_count;
    u8 variant; // bead variant 0 or 1, from the sensor parameters
};
extern pl_t pl;

#define PL_HISTORY 5
// Bridge block sums as they arrive, newest first.
struct pl_sigfilt_t {
    s16 sum10[PL_HISTORY];
    s16 sum12[PL_HISTORY];
    s16 sum9[PL_HISTORY];
    u8 stamp[PL_HISTORY]; // ms100 at arrival
    s16 avg10;            // ripple-corrected channel 10
    s16 avg9;             // ripple-corrected bridge signal, four blocks
    s16 spread_mv;        // largest deviation of those four from their average
    u8 count;             // blocks held since the bridge was powered, up to PL_HISTORY
};
extern pl_sigfilt_t pl_sigfilt;

// Soft-ramp targets of the bridge duty outputs, and which output leads.
u8 PlPwmTargetFirst();
u8 PlPwmTargetSecond();
bool PlPwmFirstIsOcr3b();
void PlSignalFilter(u16 sum10, u16 sum12, u16 sum9);
// Asks the bridge to leave power saving (the load or the reading changed).
void PlFullPowerRequest();
// Re-applies the measuring input of the current mode.
void RefreshPlInputSignal();

// Bridge modes and the power-saving decision.
void SwitchPellistorMode(u8 mode);
void HWSwitchPellistorMode(u8 mode);
void HandlePellistorModeSwitch();
// The mode the bridge should run in, PL_MODE_NO_CHANGE to keep it.
u8 GetSmartSwitch();
bool IsSwitching();
void PlSuspend();
void PlUnsuspend();
void PlFastDetectGasSlope();
// Bridge signal slope over the last three blocks, 0.1 mV/s.
s16 CalcMSlope1s();
void EnablePellistor();
void DisablePellistor();
// The catalytic reading chain, once per second while measuring.
void MeasureSensorPl();
// Zero calibration of the bridge, 2 Hz while in zero.
void ZeroPL();
void StorePL();
void RestorePL();
// The span gas of the alarm set is lowered to the range end; true if it was.
bool CheckCalgasLimit();
// The fitted catalytic sensor is not the one the device knows.
bool PlIsNewSensor();
bool PlPowerSaveModeSupportedByMR();

// Units of the catalytic sensor: its range and its alarm set in %LEL (3) or
// Vol% (2).
s16 VOL2LEL(s16 x);
s16 LEL2VOL(s16 x);
void ConvertPl2Lel();
void ConvertPl2Vol();
void ConvertPlGastab2Vol();
void ConvertPlGastab2Lel();
// Switches the unit or LEL standard; 1 when something was converted, 255
// for a gas that cannot be converted.
u8 ConvertPlUnit(u8 unit, u8 lel);
