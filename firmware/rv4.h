// External pump link.
#pragma once

void RV4_Task();
void RV4_Lamp_Task();
void RV4_InDs();
void RV4_OutOfDs();
