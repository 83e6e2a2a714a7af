/*
 * Holds the catalytic bridge supply at a millivolt target by stepping the OCR1B duty value, with
 * PORTE bit 6 as the supply switch (set means off). Pl_EnableVoltageControl presets the duty from
 * the target, switches the supply on and rearms the tolerance counter, and Pl_ControlVoltage is
 * then called repeatedly: it converts the channel-12 sum back to millivolts, forms the error
 * against the target or an override, and moves OCR1B toward it. Staying out of tolerance latches
 * plpwr.error and switches the supply off. Pl_Voltage2Digits is the inverse of that channel-12
 * conversion.
 */
#include "sensor_pwr.h"

#include "adc.h"
#include "cnv.h"
#include "eep.h"
#include "ioavr.h"
#include "main.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"

plpwr_t plpwr;

#define VCH_PL_SUPPLY 12
#define PWR_TOLERANCE_MV 50
#define PWR_COUNT_START (-5)
#define PWR_COUNT_CUT 6
#define PWR_COUNT_MAX 20
#define OCR1B_MIN 20
#define OCR1B_MAX 1000
#define OCR1B_STEP 30

static bool SupplyOff() {
    return (PORTE & 0x40) != 0;
}

// Channel 12 sees the supply through a divider that differs per bead variant.
static s16 SupplyDigits(s16 u) {
    if (pl.variant == 1)
        return MulDiv(MulDiv(u, 8210, 5100), 120, 112);
    return MulDiv(MulDiv(u, 20510, 10200), 240, 212);
}

s16 Pl_Voltage2Digits(s16 mv) {
    s16 v = Millivolts2Digits(Triple(mv));
    if (pl.variant == 1)
        return MulDiv(MulDiv(v, 112, 120), 5100, 8210);
    return MulDiv(MulDiv(v, 212, 240), 10200, 20510);
}

void Pl_EnableVoltageControl(s16 target_mv) {
    plpwr.target = target_mv;
    // The duty value is a first guess from the target so that regulation starts near it. For
    // example, 1500 mV gives 658, and 2500 mV gives 1658, which is clamped to 1023.
    OCR1B = (u16)Limit((s16)(target_mv - 842), 0, 1023);
    PORTE.Bit6 = 0;
    // A start value of -5 gives a freshly enabled supply grace steps. From -5, eleven
    // out-of-tolerance steps in a row reach the cut at 6, but from 0 only six are needed.
    plpwr.count = PWR_COUNT_START;
}

void Pl_DisableVoltageControl() {
    PORTE.Bit6 = 1;
}

void Pl_SetControlVoltage(s16 mv) {
    plpwr.target = mv;
}

s16 Pl_TargetVoltage() {
    return plpwr.target;
}

bool Pl_PowerError() {
    return plpwr.error != 0;
}

void Pl_ControlVoltage() {
    u16 u = GetVChannelSum(VCH_PL_SUPPLY);
    plpwr.actual = InvTriple(Digits2Millivolts(SupplyDigits((s16)u)));

    s16 e;
    if (plpwr.override_mode == 1)
        e = (s16)(plpwr.actual - plpwr.target - plpwr.override_mv);
    else if (plpwr.override_mode == 2)
        e = (s16)(plpwr.actual - plpwr.override_mv);
    else
        e = (s16)(plpwr.actual - plpwr.target - plpwr.debug_offset);
    if (debug[0] & 0x10)
        e = 0;

    // The measured voltage is still updated while the supply is off, but the counter and the duty
    // output are left alone.
    if (SupplyOff())
        return;

    // A sum that VDigitsBounds flags counts as out of tolerance even when the error is small.
    // Steps in tolerance only bring the counter back toward 0 and never below it.
    if (Abs(e) <= PWR_TOLERANCE_MV && VDigitsBounds(u) == 0) {
        if (plpwr.count < 0)
            plpwr.count++;
        else if (plpwr.count > 0)
            plpwr.count--;
    } else if (plpwr.count < PWR_COUNT_MAX) {
        plpwr.count++;
    }
    if (plpwr.count >= PWR_COUNT_CUT) {
        // A supply that cannot be held would overheat or starve the bead.
        plpwr.error = 1;
        PORTE.Bit6 = 1;
        return;
    }

    // A dead band of 1 mV keeps the output from hunting.
    s16 old = (s16)OCR1B.value;
    s16 p = old;
    if (Abs(e) > 1)
        p = (s16)(p - Limit(e, -OCR1B_STEP, OCR1B_STEP));
    p = Limit(p, OCR1B_MIN, OCR1B_MAX);
    if (p != old)
        OCR1B = (u16)p;
}

void CalculatePlVoltage() {
    // Half the sensor's power value plus the bead voltage, then 5 mV more for variant 1 or 2 mV
    // otherwise.
    s16 t = (s16)(sensors[4].sgas.power / 2 + pl_extra.mvoltage);
    pl.target_mv = (s16)(t + (pl.variant == 1 ? 5 : 2));
}
