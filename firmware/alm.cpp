#include "alm.h"

void GAS_ALM_Check(u8, u8) {} // built in S10
