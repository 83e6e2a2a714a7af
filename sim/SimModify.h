// Fixed test data the host puts into the firmware's working copies at start-up,
// so that every simulated start finds the same dates, intervals and lifetimes.
#pragma once

// While "Do not modify internal data" is ticked neither does anything, so a
// memory's own dates and due pages show.
// Internal data (sim_notify event 2).
void SimModifyInternalData();
// Calibration dates, lifetime and warm-up of one logical sensor (sim_notify
// event 3), raised at every power-on once the sensors' parameters are loaded.
// Dates and warm-up are set at every power-on, the lifetime counters at the
// first only.
void SimModifySensorData(unsigned char sensor, bool first_power_on);
// Language and LEL standard from the language buttons.
void SimSetLanguage(unsigned char language, unsigned char variant);
