// Working copies of the device's parameter memory.
#pragma once

#include "types.h"

// Device internal data, byte offsets of the stored record.
#define INT_SIZE 126
#define INT_SENSOR_ENABLE 65
#define INT_CONTRAST 68
#define INT_DEVICE_OPTIONS 123

extern u8 i2c_int[INT_SIZE];

void ServiceRestore();
