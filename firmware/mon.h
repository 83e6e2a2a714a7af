// Gas monitor screen.
#pragma once

#include "types.h"

extern s8 mon_message_timer; // seconds; counted down while positive
extern u8 mon_refresh;       // gas display refresh request
// Battery message requests: bit 0 low battery, bit 1 battery empty.
extern u8 mon_msg_flags[2];

void MonitorMessageClear();
bool IsMonitored(u8 sensor);
