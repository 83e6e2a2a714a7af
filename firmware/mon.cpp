#include "mon.h"

#include "sensor.h"

s8 mon_message_timer;
u8 mon_refresh;

void MonitorMessageClear() {} // built in S12
bool IsMonitored(u8 sensor) {
    return sensor < NSENSORS && (sensors[sensor].mon_flags & SEN_MON_SHOWN) != 0;
}
void Screen_Monitor(u8) {} // built in S12
