/*
 * Evaluates each sensor's status word and exposure values and formats them for the display.
 * GAS_ALM_Check sets the alarm bits in gas.status by comparing the readout or held peak with the
 * thresholds in i2c_gas. For toxic gases it also runs the once-per-second STEL and TWA sums and
 * tracks min and max. CheckMBTempPower sets the converter, range, temperature and power error
 * bits. The text functions rank these bits into one status string or value text per sensor. The
 * threshold helpers clamp the stored thresholds between the range start and a gas-dependent
 * maximum.
 */
#include "alm.h"

#include "adc.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "main.h"
#include "msr.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"
#include "string_db.h"

// Short-term exposure state exists for sensors 0..3 only; CalculateSTEL and ClearSTEL ignore
// higher numbers.
stel_t steldata[4];
// Sum of the positive readouts, one per second per sensor; divided by 28800 seconds it gives the
// 8-hour average.
u32 twasum[NSENSORS];

// Device option byte 123: alarms 2 and 3 follow the gas instead of latching.
#define OPT_NON_LATCHING 0x10

#define TWA_SECONDS 28800UL // 8 hours
// A sum stops growing once it passes this limit, so adding an s16 readout can never wrap the u32.
#define TWA_SUM_LIMIT (0xFFFFFFFFUL - 65535UL)

// Converter sums this close to the ends mean a clipped signal.
#define DIGITS_LOW 20
#define DIGITS_HIGH 8172

static bool IsO2(u8 s) {
    return sensors[s].sgas.ga == GA_O2;
}

// Level reached: a toxic gas at or above, oxygen at or below its threshold.
static bool Reached(s16 v, s16 threshold, bool falling) {
    // Example: with an oxygen threshold of 190, a readout of 185 has reached it; with a toxic
    // threshold of 190, 185 has not.
    return falling ? v <= threshold : v >= threshold;
}

void GAS_ALM_Check(u8 s, u8 acknowledge) {
    if (s >= NSENSORS)
        return;
    const sensor_t* p = &sensors[s];
    // During warm-up the status is ST_WUP alone; any other state besides SENSOR_RUN clears it to
    // 0.
    if (p->state == SENSOR_WARMUP) {
        gas.status[s] = ST_WUP;
        return;
    }
    if (p->state != SENSOR_RUN) {
        gas.status[s] = 0;
        return;
    }

    // Level 1 follows the gas; levels 2 and 3 hold until acknowledged.
    u16 st = (u16)(gas.status[s] & ~(ST_AL1 | 0xC000));
    if (acknowledge || (i2c_int[INT_DEVICE_OPTIONS] & OPT_NON_LATCHING))
        st &= (u16) ~(ST_AL2 | ST_AL3);

    if (s == 4) {
        // Without enough oxygen the catalytic bead cannot burn the gas.
        u8 o2 = GetO2Idx();
        // Without an oxygen sensor, ST_O2LOW keeps its previous value.
        if (o2 < NSENSORS) {
            if (gas.readout[o2] < 100)
                st |= ST_O2LOW;
            else
                st &= (u16)~ST_O2LOW;
        }
        if (pl.suspended)
            st |= ST_PLSUSP;
        else
            st &= (u16)~ST_PLSUSP;
    } else {
        st &= (u16) ~(ST_O2LOW | ST_PLSUSP);
    }

    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    // With peak_hold set, the held peak is compared instead of the current readout.
    s16 v = peak_hold ? gas.peak[s] : gas.readout[s];
    s16 lo = p->sgas.mbb;
    // A suspended catalytic measurement raises every enabled level, whatever the value.
    bool susp = (st & ST_PLSUSP) != 0;
    bool o2 = IsO2(s);
    // A threshold at the range start switches its level off.
    if (g->a0 > lo && (susp || Reached(v, g->a0, o2)))
        st |= ST_AL1;
    if (g->a1 > lo && (susp || Reached(v, g->a1, o2)))
        st |= ST_AL2;

    // Toxic gases use STEL and TWA in place of a third threshold; those bits are cleared and
    // rebuilt on each pass.
    if (ToxGas(s)) {
        st &= (u16) ~(ST_AL3 | ST_STEL | ST_TWA);
        // Once per second, however often the monitor checks.
        if (!TAS8((u8*)&calc_stel_twa_timimg, s)) {
            gas.stel[s] = CalculateSTEL(s, gas.readout[s]);
            gas.twa[s] = CalculateTWA(s, gas.readout[s]);
        }
        if (g->stel > lo && (s32)gas.stel[s] >= g->stel)
            st |= ST_STEL;
        if (g->twa > lo && (s32)gas.twa[s] >= g->twa)
            st |= ST_TWA;
    } else if (g->a2 > lo && (susp || v >= g->a2)) {
        // For oxygen level 3 is the enrichment alarm.
        st |= ST_AL3;
    }

    // Min and max follow the readout, not the peak, and only while IsFullMeasuring holds.
    if (IsFullMeasuring(s)) {
        if (gas.readout[s] < gas.min[s])
            gas.min[s] = gas.readout[s];
        if (gas.readout[s] > gas.max[s])
            gas.max[s] = gas.readout[s];
    }
    gas.status[s] = st;
}

void CheckMBTempPower(u8 s) {
    if (s >= NSENSORS)
        return;
    const sensor_t* p = &sensors[s];
    const SEN_GAS_STRUCT* g = &p->sgas;
    // Keeps only the bits in mask 0xE09F; everything below is decided anew.
    u16 st = gas.status[s] & 0xE09F;
    if (p->state == SENSOR_WARMUP)
        st |= ST_WUP;

    // A negative span turns the converter's ends around.
    if (s != 4 || !IsSwitching()) {
        bool inverted = p->adc_span < 0;
        // Example: digits 15 with a positive span give ST_ADL, with a negative span ST_ADH.
        if (gas.digits[s] < DIGITS_LOW)
            st |= inverted ? ST_ADH : ST_ADL;
        else if (gas.digits[s] >= DIGITS_HIGH)
            st |= inverted ? ST_ADL : ST_ADH;
    }

    s16 norm = gas.norm[s];
    s16 r = gas.readout[s];
    if (norm < -1000)
        st |= ST_MBB;
    if (norm > 11000)
        st |= ST_MBE;

    // With a band b, "under" means readout below -2b for sensor 4, -10b for a PID sensor and -3b
    // otherwise. Without a band, sensor 4 never flags it, while the others use norm at or below
    // -301. Example: b = 5 makes a plain readout of -16 under, but not -15.
    s16 b = UseToleranceBand() ? g->band : 0;
    bool under;
    if (s == 4)
        under = b != 0 && r < -2 * b;
    else if (IsPID(s))
        under = b != 0 ? r < -10 * b : norm <= -301;
    else
        under = b != 0 ? r < -3 * b : norm <= -301;
    if (under)
        st |= ST_MBB;

    // A negative pot moves the upper limit from 10000 to 32000.
    if (g->pot < 0 ? r > 32000 : r >= 10000)
        st |= ST_MBE;

    if (s == 4) {
        // Power saving cannot tell a low signal: measure at full power first.
        if ((pl.mode == PL_MODE_POWER_SAVE || IsSwitching()) && (st & (ST_ADL | ST_MBB))) {
            PlFullPowerRequest();
            st &= (u16) ~(ST_ADL | ST_MBB);
        }
        // A suspended measurement shows every alarm level plus ST_MBE.
        if (pl.suspended)
            st |= ST_AL1 | ST_AL2 | ST_AL3 | ST_MBE;
    }

    const ram_mk_t* mk = GetMkStruct(s);
    // Example: a temperature of 235 becomes 23 before the tmin..tmax check.
    s16 t = (s16)(GetTemperature(s) / 10);
    if (t < mk->tmin || t > mk->tmax)
        st |= ST_TEMP;
    // Checks virtual channel 15 for sensor 4 and 14 for the others, the two board temperature
    // inputs.
    if (VChannelBounds(s == 4 ? 15 : 14) != 0)
        st |= ST_TEMP;
    if (s == 4) {
        if (Pl_PowerError())
            st |= ST_PWR;
        // During warm-up sensor 4's status becomes ST_WUP alone, dropping every bit set above.
        if (p->state == SENSOR_WARMUP)
            st = ST_WUP;
    }
    gas.status[s] = st;
    sim_notify(5, s);
}

// ---------------------------------------------------------------------------
// Exposure values

u16 CalculateSTEL(u8 s, s16 x) {
    if (s >= 4)
        return 0;
    stel_t* d = &steldata[s];
    // Negative readouts count as zero exposure.
    d->current += x > 0 ? (u32)x : 0;
    d->seconds++;
    // After 60 seconds the minute's sum overwrites the oldest slot, and the ring index moves on.
    if (d->seconds >= 60) {
        d->minute[d->oldest] = d->current;
        d->current = 0;
        d->seconds = 0;
        d->oldest = (u8)((d->oldest + 1) % STEL_MINUTES);
    }
    u32 sum = d->current;
    for (u8 i = 0; i < STEL_MINUTES; i++)
        sum += d->minute[i];
    // The oldest minute fades out while the current one fills.
    sum -= d->seconds * d->minute[d->oldest] / 60;
    return (u16)(sum / (60UL * STEL_MINUTES));
}

u16 CalculateTWA(u8 s, s16 x) {
    if (s >= NSENSORS)
        return 0;
    if (twasum[s] < TWA_SUM_LIMIT)
        twasum[s] += x > 0 ? (u32)x : 0;
    // Always divides by the full 8 hours, so the value grows from 0 over a shift. Example: a
    // constant 100 for one hour gives 360000 / 28800 = 12.
    u32 twa = twasum[s] / TWA_SECONDS;
    return (u16)(twa > 32767 ? 32767 : twa);
}

u16 ClearSTEL(u8 s) {
    if (s < 4) {
        // The byte-wise clear also zeroes the seconds count and the ring index.
        u8* b = (u8*)&steldata[s];
        for (u16 i = 0; i < sizeof(stel_t); i++)
            b[i] = 0;
    }
    return 0;
}

u16 ClearTWA(u8 s) {
    if (s < NSENSORS)
        twasum[s] = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Thresholds

s16 MinAlarmThreshold(u8 s) {
    return sensors[s].sgas.mbb;
}

s16 MaxAlarmThreshold(u8 s) {
    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    const SEN_GAS_STRUCT* sg = &sensors[s].sgas;
    u16 lel = SearchLEL(g->ga);
    s16 max;
    // Without an LEL entry the stored range end is the maximum.
    if (lel == 0)
        return sg->mbe_max;
    if (g->ge == 3) {
        max = ChangePot(60, 0, g->pot);
    } else if (g->ga == 59 && ChangePot(sg->mbe_max, sg->pot, -1) < 51 &&
               device.lel_standard == 0) {
        max = ChangePot(300, -2, g->pot);
    } else {
        // 60 % of the LEL value, e.g. an LEL of 500 gives 300 before the pot conversion.
        max = ChangePot(MulDiv((s16)lel, 60, 100), -1, g->pot);
        if (g->ge == 1)
            max = MulDiv(max, 10000, 1);
    }
    // The result never exceeds the stored range end.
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
    // True when any of the five thresholds had to be moved.
    return changed;
}

bool ToxGas(u8 s) {
    const SEN_GAS_STRUCT* sg = &sensors[s].sgas;
    // Gas code '7' counts as toxic on any sensor; other sensors above 3 never do.
    if (sg->ga == '7')
        return true;
    if (s > 3)
        return false;
    if (IsPID(s))
        return true;
    return phys_mk[Logical2Physical(s)].styp_gase < 40 && sg->ga != 'h' &&
           (sg->ge == 1 || sg->ge == 4);
}

// ---------------------------------------------------------------------------
// Queries

bool HasAlarm(u8 s) {
    return (gas.status[s] & ST_ALARMS) != 0;
}

bool HasError(u8 s) {
    return IsDefective(s) || (gas.status[s] & ST_ERRORS) != 0;
}

bool HasVisibleError(u8 s) {
    return (gas.status[s] & ST_VISIBLE_ERRORS) != 0;
}

bool HasOnlyTempError(u8 s) {
    // True only when ST_TEMP is the sole error bit that is set.
    return (gas.status[s] & ST_ERRORS) == ST_TEMP;
}

bool HasCalRelevantError(u8 s) {
    return IsDefective(s) || (gas.status[s] & ST_CAL_ERRORS) != 0;
}

// ---------------------------------------------------------------------------
// Texts

#define TEXT_WARMUP 262
#define TEXT_STEL 263
#define TEXT_TWA 264
#define TEXT_DAY 176
#define TEXT_DAYS 177

const char* GetStatusString(u8 s) {
    static char text[16];
    u16 st = gas.status[s];
    const char* t;
    // The first matching test wins, so the order below is the display priority.
    if (IsDefective(s))
        t = "ERROR";
    else if (st & ST_WUP)
        t = GetString(TEXT_WARMUP);
    else if (st & ST_PWR)
        t = (st & ST_TEMP) ? "  P+T" : "POWER";
    else if (st & ST_O2LOW)
        t = " ????";
    else if (st & (ST_PLSUSP | ST_ADH | ST_MBE))
        t = " OVER";
    else if (st & (ST_ADL | ST_MBB))
        t = "UNDER";
    else if (st & ST_TWA)
        t = GetString(TEXT_TWA);
    else if (st & ST_AL3)
        t = "ALARM3";
    else if (st & ST_STEL)
        t = GetString(TEXT_STEL);
    else if (st & ST_AL2)
        t = "ALARM2";
    else if (st & ST_AL1)
        t = "ALARM1";
    else
        t = ge_string_long(s);
    // The text lives in a static buffer that the next call overwrites.
    return String_NCopy(text, t ? t : "", sizeof(text));
}

bool StrFlt(u8 s, char* buf) {
    u16 st = gas.status[s];
    const char* t;
    if (IsDefective(s))
        t = "ERROR";
    else if (st & ST_WUP)
        t = "START";
    else if (st & ST_PWR)
        t = "POWER";
    else if (st & (ST_MBE | ST_PLSUSP | ST_ADH))
        t = " ^^^^";
    else if (st & ST_O2LOW)
        t = " ????";
    else if (st & (ST_MBB | ST_ADL))
        t = " \\\\\\\\"; // the display font draws these as the down-arrow pattern
    else if (st & ST_TEMP)
        t = " TEMP";
    else
        return false;
    strcpy_g(buf, t);
    return true;
}

char* StrWert(u8 s, u8 what, char* buf) {
    const SEN_GAS_STRUCT* g = &sensors[s].sgas;
    s8 pot = g->pot;
    s16 v;
    bool as_stored = false;
    switch (what) {
    case 0:
        v = gas.readout[s];
        break;
    case 5:
        v = gas.min[s];
        break;
    case 6:
        v = gas.max[s];
        break;
    case 8:
        v = ToxGas(s) ? (s16)gas.stel[s] : 0;
        break;
    case 9:
        v = gas.peak[s];
        break;
    case 16:
        v = ToxGas(s) ? (s16)gas.twa[s] : 0;
        break;
    case 32:
        v = g->mbb;
        as_stored = true;
        break;
    case 64:
        v = g->mbe_max;
        as_stored = true;
        break;
    default:
        v = 0;
        break;
    }
    // Example: pot -2 and 1234 become 123 with pot -1; pot -1 and 1234 become 123 with pot 0.
    if (!as_stored) {
        // At most four digits: decimals give way to a larger value.
        if (pot == -2 && v > 999) {
            v /= 10;
            pot = -1;
        }
        if (pot == -1 && v >= 1000) {
            v /= 10;
            pot = 0;
        }
        // Values are clamped to -999..9999, at most four characters.
        v = Limit(v, -999, 9999);
    }
    itoa(v, buf);
    String_Pot10(pot, buf);
    // Power-save display on sensor 4 with debug bit 0x08 marks the value by turning each decimal
    // point into a colon.
    if (s == 4 && pl.mode == PL_MODE_POWER_SAVE && (debug[0] & 0x08)) {
        for (u8 i = 0; buf[i]; i++)
            if (buf[i] == '.')
                buf[i] = ':';
    }
    return buf;
}

bool StrWertFlt(u8 s, u8 what, char* buf) {
    StrWert(s, what, buf);
    return StrFlt(s, buf);
}

char* Range2Text(u8 s, char* buf) {
    char end[16];
    // Forms range start "..." range end, then the unit, from the stored values without the digit
    // scaling.
    StrWert(s, 32, buf);
    strcat_g(buf, "...");
    strcat_g(buf, StrWert(s, 64, end));
    strcat_g(buf, " ");
    strcat_g(buf, ge_string_long(s));
    strcat_g(buf, " ");
    return buf;
}

char* Number2Days(u16 n, char* buf) {
    utoa(n, buf);
    // Only exactly 1 takes the singular text.
    const char* unit = GetString(n == 1 ? TEXT_DAY : TEXT_DAYS);
    strcat_g(buf, unit ? unit : "");
    return buf;
}

// ---------------------------------------------------------------------------
// Start-up display of the thresholds

#define TEXT_ALARM1 1
#define TEXT_ALARM2 2
#define TEXT_ALARM3 3
#define TEXT_STEL_LINE 44
#define TEXT_TWA_LINE 45

static bool ShowsExposure(u8 s) {
    const SEN_GAS_STRUCT* g = &sensors[s].sgas;
    if (g->ga == 55 || IsPID(s))
        return true;
    // Mirrors ToxGas, but gas 55 and PID sensors qualify on any sensor number.
    return s <= 3 && GetMkStruct(s)->styp_gase < 40 && (g->ge == 1 || g->ge == 4) && g->ga != 104;
}

void ShowAlarmLine(u8 s, u8 line, u8 selected, u8 keep, const char* text) {
    const I2C_GAS_STRUCT* g = &i2c_gas[s];
    const s16 thresholds[5] = {g->a0, g->a1, g->a2, g->stel, g->twa};
    u8 page = (u8)(line <= 2 ? line + 2 : line + 1);
    // selected counts from 1, so 0 inverts no line.
    bool inverted = selected == line + 1;

    char buf[32];
    s16 v = line < 5 ? thresholds[line] : 0;
    // A threshold at or below the range start shows "---", matching the off rule in GAS_ALM_Check.
    if (v > sensors[s].sgas.mbb) {
        itoa(v, buf);
        String_Pot10(sensors[s].sgas.pot, buf);
    } else {
        strcpy_g(buf, "---");
    }
    strcat_g(buf, " ");
    strcat_g(buf, ge_string_long(s));

    // While only selected, the bar ends one column before the value, which
    // keeps its own plain field up to the bar's right end.
    u8 value_left = (u8)(127 - Pixlen(buf) - 1);
    SetInverse(inverted);
    Erase(7, page, 10);
    Print('l', 10, page, text);
    // With keep set, the inverted bar runs on to column 130 under the value.
    Erase(dsp.column, page, keep ? 130 : value_left);
    if (!keep)
        SetInverse(0);
    Erase(value_left, page, 130);
    Print('r', 127, page, buf);
    SetInverse(0);
}

void ShowAlarms(u8 s, u8 selected, u8 keep) {
    SetFont(17);
    ShowAlarmLine(s, 0, selected, keep, GetString(TEXT_ALARM1));
    ShowAlarmLine(s, 1, selected, keep, GetString(TEXT_ALARM2));
    if (ShowsExposure(s)) {
        ShowAlarmLine(s, 3, selected, keep, GetString(TEXT_STEL_LINE));
        ShowAlarmLine(s, 4, selected, keep, GetString(TEXT_TWA_LINE));
    } else {
        ShowAlarmLine(s, 2, selected, keep, GetString(TEXT_ALARM3));
    }
}
