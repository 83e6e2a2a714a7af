// Catalytic bead bridge control.
#pragma once

#include "types.h"

// pl.mode
#define PL_MODE_OFF 0
#define PL_MODE_CC 1
#define PL_MODE_POWER_SAVE 2
#define PL_MODE_TC 3
#define PL_MODE_SUSPEND 4
// GetSmartSwitch: keep the mode.
#define PL_MODE_NO_CHANGE 5

struct pl_t {
    u8 mode;
    u8 switching;    // a mode change is settling
    u8 mode_seconds; // seconds in the current mode, saturating
    u8 cc_hold;      // seconds before power saving may start again
    u8 settle;       // port-change settling countdown
    u8 lp_minutes;   // minutes left in power saving
    u8 variant;      // bead variant 0 or 1, from the sensor parameters
    u8 port_bits;    // measuring selection, ORed into the multiplexer port (PORTG)
    u16 bridge_setting;
    u8 pwm_target_a; // duty targets of the bridge outputs
    u8 pwm_target_b;
    u8 suspended; // gas far beyond the range: the bead is protected
    u8 full_power_request;
    u8 zero_count;
};
extern pl_t pl;

// Soft-ramp targets of the bridge duty outputs, and which output leads.
u8 PlPwmTargetFirst();
u8 PlPwmTargetSecond();
bool PlPwmFirstIsOcr3b();
void PlSignalFilter(u16 sum10, u16 sum12, u16 sum9);
// The bridge supply is out of tolerance and cut.
bool Pl_PowerError();
// Asks the bridge to leave power saving (the load or the reading changed).
void PlFullPowerRequest();
// Re-applies the measuring input of the current mode.
void RefreshPlInputSignal();

// Bridge modes and the power-saving decision.
void SwitchPellistorMode(u8 mode);
void HandlePellistorModeSwitch();
// The mode the bridge should run in, PL_MODE_NO_CHANGE to keep it.
u8 GetSmartSwitch();
bool IsSwitching();
void PlFastDetectGasSlope();
void EnablePellistor();
void DisablePellistor();
void Pl_ControlVoltage();
// The catalytic reading chain, once per second while measuring.
void MeasureSensorPl();
// Zero calibration of the bridge, 2 Hz while in zero.
void ZeroPL();
void StorePL();
void RestorePL();
// The fitted catalytic sensor is not the one the device knows.
bool PlIsNewSensor();

// Units of the catalytic sensor: its range and its alarm set in %LEL (3) or
// Vol% (2).
s16 VOL2LEL(s16 x);
s16 LEL2VOL(s16 x);
void ConvertPl2Lel();
void ConvertPl2Vol();
void ConvertPlGastab2Vol();
void ConvertPlGastab2Lel();
// Switches the unit or LEL standard; 1 when something was converted.
u8 ConvertPlUnit(u8 unit, u8 lel);
