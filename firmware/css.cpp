/*
 * Finds, for a sensor, the measuring range whose lead gas or cross-sensitivity list contains a
 * wanted gas, and builds the list of gases the catalytic sensor (number 4) can be switched to.
 * Range records are read from the sensor's memory through ReadDirAndPointee into the shared
 * buffer, and dir.len gives their size. The walk over ranges starts at range 0 and follows NextMB
 * until it returns a negative value. The chosen range and factor go into dev_css and
 * sensors[sensor], and CssFactorize and CssInvFactorize apply that factor to sensor 4 only.
 */
#include "css.h"

#include "cnv.h"
#include "i2c.h"
#include "sensor.h"
#include "sim_hooks.h"

pl_ga_list_t pl_ga_list;
DEV_CSS_STRUCT dev_css;

// Writes the range to both the sensor record and dev_css so the two agree; the callers set
// dev_css.ga themselves.
static void SelectRange(u8 sensor, u8 r, s16 fact) {
    sensors[sensor].mb = r;
    dev_css.mb = r;
    dev_css.fact = fact;
}

s8 ReadCss(u8 sensor, u8 r, SEN_CSS_STRUCT* css) {
    // The struct is zeroed first, so every entry past count reads as gas 0. An empty directory is
    // not an error and gives 0 entries.
    u8* p = (u8*)css;
    for (u8 i = 0; i < sizeof(SEN_CSS_STRUCT); i++)
        p[i] = 0;
    sim_log("ReadCss: ");
    u8 rc = ReadDirAndPointee(ChipOfSensor(sensor), DIR_RANGE(r) + DIR_CSS, buffer.raw);
    if (rc == EEP_NOT_FOUND) {
        sim_log("(dir empty)!\n");
        return 0;
    }
    if (rc) {
        sim_log("*** Error!\n");
        return -1;
    }
    // Each entry takes three bytes, so a dir.len of 9 gives 3 entries.
    u8 count = dir.len / 3;
    sim_log("%d entries\n", count);
    if (count > CSS_MAX) {
        sim_log("*** too long!\n");
        return -2;
    }
    for (u8 i = 0; i < count * 3; i++)
        p[i] = buffer.raw[i];
    return (s8)count;
}

// All CSS_MAX entries are scanned, including the zeroed ones, so a search for gas 0 would match
// them; SearchGasInSensor never searches for gas 0.
s8 PosOfGasInCss(u8 ga, const SEN_CSS_STRUCT* css) {
    for (u8 i = 0; i < CSS_MAX; i++) {
        if (css->e[i].ga == ga)
            return (s8)i;
    }
    return -1;
}

// Each range visited overwrites the sensor's gas record, which is why the fallback below reloads
// range 0. A read error or a wrong record length on any range ends the search with -1.
s8 SearchGasInSensor(u8 sensor, u8 ga) {
    u8 chip = ChipOfSensor(sensor);
    SEN_GAS_STRUCT* sg = &sensors[sensor].sgas;
    sim_log("Suche Gas %d in Sensor %d\n", ga, sensor);
    if (ga == 0) {
        sim_log("  *** Es wird versucht, Gas 0 zu suchen!\n");
    } else {
        for (s8 r = 0; r >= 0; r = NextMB(sensor, r)) {
            sim_log("  MB: %d\n", r);
            if (ReadDirAndPointee(chip, DIR_RANGE(r) + DIR_GAS, buffer.raw) ||
                dir.len != sizeof(SEN_GAS_STRUCT)) {
                sim_log("*** Fehler beim Lesen von MB %d\n", r);
                return -1;
            }
            *sg = buffer.gas;
            dev_css.ga = sg->ga;
            sim_log("  Leitgas: %d\n", dev_css.ga);
            if (sg->ga == ga) {
                sim_log("  MB %d ist schon auf das gesuchte Gas eingerichtet.\n", r);
                SelectRange(sensor, (u8)r, 1000);
                return 0;
            }
            SEN_CSS_STRUCT css;
            if (ReadCss(sensor, (u8)r, &css) < 0)
                return -1;
            s8 i = PosOfGasInCss(ga, &css);
            if (i >= 0) {
                s16 fact = css.e[i].fact;
                sim_log("  Gas im CSS[%d] gefunden, Faktor %d.\n", i, fact);
                SelectRange(sensor, (u8)r, fact);
                // The record now names the wanted gas, while dev_css.ga keeps the range's lead
                // gas. Both span values are scaled with the same factor that is used for readings.
                sg->ga = ga;
                sg->span_nom = MulDiv(sg->span_nom, fact, 1000);
                sg->span_akt = MulDiv(sg->span_akt, fact, 1000);
                return 0;
            }
        }
    }
    // Also reached at once when gas 0 is asked for, without reading any range.
    sim_log("  *** Gas nicht gefunden, waehle 1.MB automatisch!\n");
    if (ReadDirAndPointee(chip, DIR_RANGE(0) + DIR_GAS, buffer.raw) ||
        dir.len != sizeof(SEN_GAS_STRUCT))
        return -1;
    *sg = buffer.gas;
    SelectRange(sensor, 0, 1000);
    dev_css.ga = sg->ga;
    return 1;
}

void InsertIntoGalist(pl_ga_list_t* list, u8 ga, u8 ge) {
    // Entries beyond PL_GA_LIST_MAX are dropped without notice.
    if (list->count >= PL_GA_LIST_MAX)
        return;
    list->ga[list->count] = ga;
    list->ge[list->count] = ge;
    list->count++;
}

// A range whose gas record cannot be read is skipped rather than ending the walk. Each range adds
// its lead gas, then each known gas of its list except that lead gas, all with the range's ge. The
// same gas from two ranges appears twice, and FindInGaslist returns the first.
void MBWalk_Pl() {
    const u8 sensor = 4;
    u8 chip = ChipOfSensor(sensor);
    pl_ga_list.count = 0;
    sim_log("MBWalk (sensor %d)\n", sensor);
    sim_log("  MB count: %d\n", phys_mk[Logical2Physical(sensor)].styp_gase & 7);
    for (s8 r = 0; r >= 0; r = NextMB(sensor, r)) {
        if (ReadDirAndPointee(chip, DIR_RANGE(r) + DIR_GAS, buffer.raw) ||
            dir.len != sizeof(SEN_GAS_STRUCT))
            continue;
        u8 lead = buffer.gas.ga;
        u8 ge = buffer.gas.ge;
        sim_log("  Main MB entry: GA:%d   GE:%d\n", lead, ge);
        InsertIntoGalist(&pl_ga_list, lead, ge);
        // Methane is offered three times: in %LEL after both LEL standards and in Vol%.
        if (pl_ga_list.count == 1 && lead == 59) {
            // This runs only when the list holds a single entry, so the three entries take indexes
            // 0 to 2.
            InsertIntoGalist(&pl_ga_list, 59, ge);
            InsertIntoGalist(&pl_ga_list, 59, ge);
            sim_log("  PL: added 2 entries for CH4\n");
        }
        SEN_CSS_STRUCT css;
        // A negative result (read error or list too long) gives the loop below no passes.
        s8 n = ReadCss(sensor, (u8)r, &css);
        for (s8 i = 0; i < n; i++) {
            u8 ga = css.e[i].ga;
            if (GaTableIdx(ga) == 0) {
                sim_log("  *** CSS[%d]: Gasart %d nicht bekannt!\n", i, ga);
            } else if (ga == lead) {
                sim_log("  CSS[%d]: %d ist Leitgas\n", i, ga);
            } else {
                sim_log("  CSS[%d]: %d\n", i, ga);
                InsertIntoGalist(&pl_ga_list, ga, ge);
            }
        }
    }
    sim_log("Liste aller Gase:\n");
    for (u8 i = 0; i < pl_ga_list.count; i++)
        sim_log("  Gas %d: %d (%d)\n", i, pl_ga_list.ga[i], pl_ga_list.ge[i]);
}

pl_ga_list_t* GetGaList(u8 sensor) {
    return sensor == 4 ? &pl_ga_list : 0;
}

s8 FindInGaslist(u8 sensor, u8 ga) {
    if (sensor != 4)
        return -2;
    for (u8 i = 0; i < pl_ga_list.count; i++) {
        if (pl_ga_list.ga[i] == ga)
            return (s8)i;
    }
    return -1;
}

DEV_CSS_STRUCT* GetDevCSS(u8 sensor) {
    return sensor == 4 ? &dev_css : 0;
}

// Other sensors pass through unchanged. CssInvFactorize swaps the factor and 1000 in the MulDiv
// call to undo this.
s16 CssFactorize(u8 sensor, s16 v) {
    return sensor == 4 ? MulDiv(v, dev_css.fact, 1000) : v;
}

s16 CssInvFactorize(u8 sensor, s16 v) {
    return sensor == 4 ? MulDiv(v, 1000, dev_css.fact) : v;
}

// Entries are tried in index order. A value that is zero or has bit 15 set is not positive as s16,
// so it is skipped.
u16 LastValidCalDate(const SEN_CAL_STRUCT* cal) {
    for (u8 i = 0; i < 3; i++) {
        u16 day = cal->span_day[i];
        if ((s16)day > 0)
            return day;
    }
    return 0;
}
