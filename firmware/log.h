// Data logger.
#pragma once

#include "types.h"

extern u16 logger_interval_ctr;

void Logger_Task();
void LoggerInit(char kind);
void ClrSrvEvents();
void SetModeEvents(char kind);
// Service event 0-7 of a sensor (5 zero, 6 span calibration).
void SetSrvEvent(u8 sensor, u8 event);
// Writes the pointers and the current block.
void LoggerSaveToEEPROM();
