// Service visits and the menu tree.
#pragma once

#include "types.h"

struct srv_t {
    u8 service_active;
    u8 super_request; // 1 super-AutoCal, 2 super-service menu
    u8 saved_sensor_mask;
};
extern srv_t srv;

// Non-zero when the service data could not be saved.
u8 ServiceSave();

// The main menu and the screens its entries open.
void Screen_Main(u8 action);
extern u8 locident_user; // Screen_LocIdent: 0 selects the location, 1 the user
void Screen_LocIdent(u8 action);
void Screen_Logger(u8 action);
void Screen_LoggerInactive(u8 action);
void Screen_AlarmClock(u8 action);
void Screen_Service(u8 action);
void Screen_AutoCal(u8 action);
void Screen_Options(u8 action);
void Screen_Rv4(u8 action);
