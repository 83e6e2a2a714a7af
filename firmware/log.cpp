#include "log.h"

u16 logger_interval_ctr;

void Logger_Task() {}        // built in S15
void LoggerInit(char) {}     // built in S15
void ClrSrvEvents() {}       // built in S15
void SetModeEvents(char) {}  // built in S15
void SetSrvEvent(u8, u8) {}  // built in S15
void LoggerSaveToEEPROM() {} // built in S15
