// Cross-sensitivities: which gases a sensor range can be switched to, the
// gas list of the catalytic sensor and the factor of the gas in use.
#pragma once

#include "eep.h"
#include "types.h"

#define PL_GA_LIST_MAX 30

struct pl_ga_list_t {
    u8 count;
    u8 ga[PL_GA_LIST_MAX];
    u8 ge[PL_GA_LIST_MAX];
};

// The catalytic sensor's gas in use: the lead gas of its range and the
// factor of the measured gas (1000 = the lead gas itself).
struct DEV_CSS_STRUCT {
    u8 ga;
    u8 mb;
    s16 fact;
};

extern pl_ga_list_t pl_ga_list;
extern DEV_CSS_STRUCT dev_css;

// Selects the range of the sensor that measures ga, directly or through its
// cross-sensitivity list: 0, 1 (fell back to range 0), -1 (memory error).
s8 SearchGasInSensor(u8 sensor, u8 ga);
// Number of entries, -1 (memory error) or -2 (more than CSS_MAX entries).
s8 ReadCss(u8 sensor, u8 r, SEN_CSS_STRUCT* css);
void MBWalk_Pl();

pl_ga_list_t* GetGaList(u8 sensor);
// Index, -1 not found, -2 not the catalytic sensor.
s8 FindInGaslist(u8 sensor, u8 ga);
void InsertIntoGalist(pl_ga_list_t* list, u8 ga, u8 ge);
s8 PosOfGasInCss(u8 ga, const SEN_CSS_STRUCT* css);
DEV_CSS_STRUCT* GetDevCSS(u8 sensor);
s16 CssFactorize(u8 sensor, s16 v);
s16 CssInvFactorize(u8 sensor, s16 v);
// The newest span day that is set and did not fail, else 0.
u16 LastValidCalDate(const SEN_CAL_STRUCT* cal);
