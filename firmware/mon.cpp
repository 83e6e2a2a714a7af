#include "mon.h"

s8 mon_message_timer;
u8 mon_refresh;
u8 mon_msg_flags[2];

void MonitorMessageClear() {} // built in S12
bool IsMonitored(u8) {        // built in S12
    return false;
}
