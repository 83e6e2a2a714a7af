#include "SimAdc.h"

SimAdc sim_adc;
