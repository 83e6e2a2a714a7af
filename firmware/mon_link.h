// What the monitor asks of the pump link and the docking station, and the
// state shared by the monitor's own files.
#pragma once

#include "types.h"

// Pump (external motor pump).
u8 MonPumpState(); // 0 none .. 5 error
bool MonPumpMounted();
bool MonPumpAlarm();
bool MonPumpChargeLow();
u8 MonPumpCharge();
bool MonPumpCoverClosed();
void MonPumpLamp();

// Docking station.
bool MonDocked();
bool MonDockingError();
bool MonDockingNewDetect();
void MonOpenDockingIntro();
void MonOpenDockingInfo();

// Catalytic sensor: a latched over-range alarm the user may reset in fresh air.
bool MonCatalyticResetPending();
void MonOpenCatalyticReset();
void MonOpenSuperAutoCal();
void MonOpenSuperService();

// Once-per-press latches of the held keys, cleared when no key is down.
extern u8 mon_key_done;
#define MON_KEYDONE_SET1 0x01
#define MON_KEYDONE_LAMP 0x02
#define MON_KEYDONE_MENU 0x04
#define MON_KEYDONE_DETAIL 0x08
#define MON_KEYDONE_LEFT_SET1 0x10

// Draws the message or notice text of id m.
void MonitorShowMessage(u32 m);
