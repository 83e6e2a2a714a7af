#include "mon.h"

s8 mon_message_timer;
u8 mon_refresh;

void MonitorMessageClear() {} // built in S12
bool IsMonitored(u8) {        // built in S12
    return false;
}
void Screen_Monitor(u8) {} // built in S12
