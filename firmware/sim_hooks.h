// The firmware's only doors into the simulation host besides the registers.
#pragma once

#include "types.h"

// Waiting points give the thread to the host: time base catch-up and one event pass.
void sim_handle_timeout();

// A reset of the microcontroller, taken by the host at the next waiting point.
void sim_reset_device();

// printf-style line for the simulator's debug log.
void sim_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void _SimAssert(const char* expr, const char* file, int line);
#define SimAssert(e) ((e) ? (void)0 : _SimAssert(#e, __FILE__, __LINE__))

// Events and dumps the host acts on (numbers fixed by the host).
void sim_notify(int event, int sensor);
void sim_dump(int what, int sensor);

// Automatic screenshot at a named moment; null behaves like the screenshot button.
void screenshot(const char* name);

// The display controller: an instruction byte, a display data byte, a read of
// display data at the current address.
void sim_dsp_idata(u8 b);
void sim_dsp_dispdata(u8 b);
u8 sim_dsp_readdata();
// A character was printed at column x, page `page`, `width` columns wide, so
// that the host can tell what text the display shows.
void sim_dsp_char(u8 c, u8 font, u8 x, u8 page, u8 width);

// Access codes of the menus' code screen, kept as host settings rather than
// in the firmware: four characters each. Null for an unknown id. (The codes
// shared with the serial protocol are in its table, access_codes.)
enum AccessCodeId {
    ACCESS_CODE_LOGGER = 0, // starts the data logger, only from the day-code level
    ACCESS_CODE_GERMAN = 1,
    ACCESS_CODE_ENGLISH_UK = 2, // English, day-first dates
    ACCESS_CODE_ENGLISH_US = 3, // English, month-first dates
    ACCESS_CODE_SPANISH = 4,
    ACCESS_CODE_TOLERANCE_BAND = 5,
    ACCESS_CODE_REAL_VALUES = 6,
    ACCESS_CODE_DS_DEBUG = 7,
    ACCESS_CODE_COUNT = 8,
};
const char* sim_access_code(u8 id);
