// The charging screen: shown instead of the monitor while the instrument sits
// in a charger at start-up.
#pragma once

#include "types.h"

// Screen phases.
#define CHARGE_PHASE_CHARGING 0
#define CHARGE_PHASE_REMOVED 1 // charger gone: a grace period before switch-off
#define CHARGE_PHASE_CONTINUE 2
#define CHARGE_PHASE_OFF 3

#define CHARGE_QUICK 2
#define CHARGE_TRICKLE 1

// Battery symbol: 20 columns wide, pages 1 to 6; levels 0..31.
#define CHARGE_BATTERY_X 6
#define CHARGE_LEVEL_FULL 31

// State of one run of the screen, kept visible for the host and tests.
struct charge_t {
    u16 quick_seconds; // stops at 65535
    u32 trickle_seconds;
    u8 mode;     // accepted charge mode
    u8 disagree; // readings that differed from it
    u8 phase;
    u8 step;      // animation step 0..31
    s16 start_mv; // battery voltage when the full-charge check began, 0 = not begun
    u8 rise;      // seconds the voltage stayed above it
};
extern charge_t charge;

// True: go on with the start-up; false: switch off.
bool SHScreen_Charge();
void DrawChargeInfo(u16 quick, u32 trickle, u8 mode);
void DrawBattery(u8 level, u8 x, bool full);
