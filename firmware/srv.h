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
