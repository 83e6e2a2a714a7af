#include "eep.h"

u8 i2c_int[INT_SIZE];

void ServiceRestore() {} // built in S05
