// Gas alarms in the background: the alarm check, exposure sums, alarm type
// and alarm sound of every pass in which the sensors measure for the user,
// whichever screen is on top. The monitor only shows the result.
#pragma once

#include "types.h"

// One evaluation; called from the background work of every pass.
void MonitorAlarmTask();
// The evaluation runs: measuring, or a menu, except where gas is applied on
// purpose (calibration, docking, the service menu's sensor screens).
bool MonitorAlarmsRunning();
// A gas alarm (levels, STEL, TWA, over range, pump) is present.
bool MonitorGasAlarm();
// Counts the evaluations in which a gas alarm rose (a sensor or the pump
// gained an alarm condition); pages on top of the monitor give way when it
// moves.
u8 MonitorAlarmRises();
