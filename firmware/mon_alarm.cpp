#include "mon_alarm.h"

#include "alm.h"
#include "horn.h"
#include "main.h"
#include "mon.h"
#include "mon_link.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "srv.h"

// Conditions that mean gas: the alarm levels, STEL, TWA and over range.
#define GAS_ALARM_BITS (ST_ALARMS | ST_MBE | ST_ADH)

static const u8 horn_pattern[8] = {0, 8, 11, 8, 9, 10, 10, 10};
static const u8 override_type[5] = {0, 3, 4, 6, 2};

static u8 running;
static u8 rises;
static u16 gas_bits[NSENSORS]; // gas conditions of the last evaluation
static u8 pump_alarm;

static u32 AlarmType(u16 status, bool fault) {
    if (fault || (status & ST_PWR))
        return 7;
    if (status & (ST_MBE | ST_ADH))
        return 5;
    if (status & (ST_AL3 | ST_TWA))
        return 6;
    if (status & (ST_AL2 | ST_STEL))
        return 4;
    if (MonPumpAlarm())
        return 2;
    if (status & ST_AL1)
        return 3;
    if (status & (ST_MBB | ST_ADL))
        return 1;
    return 0;
}

// Zero and span gas is applied in the service menu's sensor screens, and it
// stays on the sensors until the technician leaves them.
static bool GasAppliedOnPurpose() {
    return ScreenInStack(Screen_Sensors);
}

bool MonitorAlarmsRunning() {
    if (device.state == DEVICE_MEASURING)
        return true;
    return device.state == DEVICE_MENU && !GasAppliedOnPurpose();
}

static void NoteRise() {
    bool rose = false;
    for (u8 s = 0; s < NSENSORS; s++) {
        u16 now = IsMonitored(s) ? (u16)(gas.status[s] & GAS_ALARM_BITS) : 0;
        if (now & ~gas_bits[s])
            rose = true;
        gas_bits[s] = now;
    }
    u8 pump = MonPumpAlarm() ? 1 : 0;
    if (pump && !pump_alarm)
        rose = true;
    pump_alarm = pump;
    if (rose)
        rises++;
}

static void CheckAlarms() {
    u16 all = 0;
    bool fault = false;
    u8 ack = mon.ack_request;
    // One acknowledge per key, however many passes a page on top runs.
    mon.ack_request = 0;
    for (u8 s = 0; s < NSENSORS; s++) {
        GAS_ALM_Check(s, ack);
        if (ack) {
            gas.min[s] = gas.readout[s];
            gas.max[s] = gas.readout[s];
        }
        if (!IsMonitored(s))
            continue;
        CheckMBTempPower(s);
        all |= gas.status[s];
        if (sensors[s].state == SENSOR_DEFECTIVE || IsTemperatureOffLimits(s))
            fault = true;
    }
    mon.alarm_type = AlarmType(all, fault);
    if (alarm_override.active)
        mon.alarm_type = alarm_override.choice < 5 ? override_type[alarm_override.choice] : 0;
    NoteRise();
}

static void AlarmSound() {
    if ((debug[0] & 0x02) || MonDocked())
        return;
    if (mon.alarm_type != 0) {
        u8 pattern = horn_pattern[mon.alarm_type & 7];
        // A changed alarm takes over from the pattern still playing, so a
        // rising level is heard at once, not seconds later.
        bool other = HornPlaysAlarmSound() && horn_sound != pattern;
        SetSound(other ? (u8)(pattern | 0x80) : pattern);
    } else if (HornPlaysAlarmSound())
        SetSound(0);
}

// Gas applied on purpose: no alarm is left standing or sounding.
static void StopAlarms() {
    for (u8 s = 0; s < NSENSORS; s++) {
        gas.status[s] &= (u16)~ST_ALARMS;
        gas_bits[s] = 0;
    }
    pump_alarm = 0;
    mon.alarm_type = 0;
    mon.ack_request = 0;
    if (HornPlaysAlarmSound())
        SetSound(0);
}

void MonitorAlarmTask() {
    if (!MonitorAlarmsRunning()) {
        if (running)
            StopAlarms();
        running = 0;
        return;
    }
    running = 1;
    CheckAlarms();
    AlarmSound();
}

bool MonitorGasAlarm() {
    for (u8 s = 0; s < NSENSORS; s++)
        if (gas_bits[s])
            return true;
    return pump_alarm != 0;
}

u8 MonitorAlarmRises() {
    return rises;
}
