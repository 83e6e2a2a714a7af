#include "alm.h"

#include "cnv.h"
#include "eep.h"
#include "main.h"
#include "sensor.h"

void GAS_ALM_Check(u8, u8) {} // built in S10

s16 MinAlarmThreshold(u8 s) {
    return sensors[s].sgas.mbb;
}

s16 MaxAlarmThreshold(u8 s) {
    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    const SEN_GAS_STRUCT* sg = &sensors[s].sgas;
    u16 lel = SearchLEL(g->ga);
    s16 max;
    if (lel == 0)
        return sg->mbe_max;
    if (g->ge == 3) {
        max = ChangePot(60, 0, g->pot);
    } else if (g->ga == 59 && ChangePot(sg->mbe_max, sg->pot, -1) < 51 &&
               device.lel_standard == 0) {
        max = ChangePot(300, -2, g->pot);
    } else {
        max = ChangePot(MulDiv((s16)lel, 60, 100), -1, g->pot);
        if (g->ge == 1)
            max = MulDiv(max, 10000, 1);
    }
    return max > sg->mbe_max ? sg->mbe_max : max;
}

static bool Clamp(s16* v, s16 lo, s16 hi) {
    s16 old = *v;
    *v = Limit(old, lo, hi);
    return *v != old;
}

bool LimitAlarmThresholds(u8 s) {
    I2C_GAS_STRUCT* g = &i2c_gas[s];
    s16 lo = MinAlarmThreshold(s);
    s16 hi = MaxAlarmThreshold(s);
    bool changed = false;
    s16 v;
    // One field at a time through a local: the record is packed.
    v = g->a0;
    changed |= Clamp(&v, lo, hi);
    g->a0 = v;
    v = g->a1;
    changed |= Clamp(&v, lo, hi);
    g->a1 = v;
    v = g->a2;
    changed |= Clamp(&v, lo, hi);
    g->a2 = v;
    v = g->stel;
    changed |= Clamp(&v, lo, hi);
    g->stel = v;
    v = g->twa;
    changed |= Clamp(&v, lo, hi);
    g->twa = v;
    return changed;
}

bool ToxGas(u8 s) {
    const SEN_GAS_STRUCT* sg = &sensors[s].sgas;
    if (sg->ga == '7')
        return true;
    if (s > 3)
        return false;
    if (IsPID(s))
        return true;
    return phys_mk[Logical2Physical(s)].styp_gase < 40 && sg->ga != 'h' &&
           (sg->ge == 1 || sg->ge == 4);
}
