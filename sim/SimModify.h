// Fixed test data the host puts into the firmware's working copies at start-up,
// so that every simulated start finds the same dates, intervals and lifetimes.
#pragma once

// Internal data (sim_notify event 2); nothing while "Do not modify internal
// data" is ticked.
void SimModifyInternalData();
// Calibration dates and lifetime of one logical sensor (sim_notify event 3).
void SimModifySensorData(unsigned char sensor);
// Language and LEL standard from the language buttons.
void SimSetLanguage(unsigned char language, unsigned char variant);
