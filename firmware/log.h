// Data logger.
#pragma once

#include "types.h"

extern u16 logger_interval_ctr;

void Logger_Task();
void LoggerInit(char kind);
void ClrSrvEvents();
void SetModeEvents(char kind);
// Writes the pointers and the current block.
void LoggerSaveToEEPROM();
