// Gas monitor screen.
#pragma once

#include "types.h"

extern s8 mon_message_timer; // seconds; counted down while positive
extern u8 mon_refresh;       // gas display refresh request

void MonitorMessageClear();
bool IsMonitored(u8 sensor);
// The home screen at the bottom of the screen stack.
void Screen_Monitor(u8 action);
