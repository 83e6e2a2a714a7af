#include "rv4.h"

void RV4_Task() {}      // built in S16
void RV4_Lamp_Task() {} // built in S16
void RV4_InDs() {}      // built in S16
void RV4_OutOfDs() {}   // built in S16
