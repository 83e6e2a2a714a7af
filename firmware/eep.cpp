/*
 * Loads and stores the instrument's parameters in serial EEPROMs over I2C. This covers per-sensor
 * head data, lifetime, gas, calibration and correction tables, each reached through a three-byte
 * directory entry, plus the device's internal record, gas table and texts in the internal memory.
 * ReadDir fills the shared dir, which ReadRecord and WriteRecord use to find a record and check
 * its length; reads go through the scratch buffer, so only whole records reach RAM. Para_Mk_to_RAM
 * and Para_Lt_to_RAM must succeed for a physical sensor before Para_Sen_to_RAM, which picks a
 * range, loads gas, calibration and tables, patches some head numbers and stores a bit-coded error
 * in load_error. Para_Gastab_to_RAM then fits the alarm set in i2c_gas to the sensor's gas, and
 * ServiceRestore reloads whatever srv_changes marks.
 */
#include "eep.h"

#include "alm.h"
#include "clk.h"
#include "cnv.h"
#include "css.h"
#include "hardware.h"
#include "i2c.h"
#include "main.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "sim_hooks.h"

// Head data per physical sensor, filled by Para_Mk_to_RAM; the sensor's bit in para_mk_loaded
// tells whether an entry is valid.
ram_mk_t phys_mk[NPHYS];
// Lifetime record per physical sensor; valid only where para_lt_loaded has the sensor's bit.
SEN_LT_STRUCT phys_lt[NPHYS];
// Alarm set in use per logical sensor; Para_RAM_to_Gastab stores element n as gas table entry n.
I2C_GAS_STRUCT i2c_gas[NSENSORS];
u8 i2c_int[INT_SIZE];
char i2c_txt[2 * TEXT_SIZE];
// Per-sensor tables filled by ReadTables: 9 points each for the atk and mtk tables, 17 for the lin
// table.
s16 ec_pl_atk[NSENSORS][9];
s16 ec_pl_mtk[NSENSORS][9];
s16 ec_pl_lin[NSENSORS][17];
pl_extra_t pl_extra;
// Last directory entry read; every ReadDir overwrites it, so a caller must use it before the next
// directory read.
dir_t dir;
// Scratch area that ReadRecord reads into, so the caller's record changes only after a full,
// length-checked read.
BUFFER_UNION buffer;
u8 ec1_has_double_range;
// Non-zero after a failed internal-data read or write; Para_Intern_Write then refuses until
// Para_Intern_Write_Unprotected succeeds.
u8 err_int;
// Change marks for ServiceRestore: one byte per sensor, plus the byte at SRV_CHG_DEVICE for
// device-wide marks.
u8 srv_changes[NSENSORS + 1];

// ---- built-in tables ---------------------------------------------------------

#define GT(ga, ge, pot, lel, a0, a1, a2, cgas)                                                     \
    { ga, ge, pot, lel, a0, a1, a2, 0, 0, cgas, 0 }
// An all-zero set; a zero ga marks an entry as unused and ends the library scan in
// Para_Gastab_Search. GT leaves three fields zero besides the ones it is given.
#define GT_EMPTY GT(0, 0, 0, 0, 0, 0, 0, 0)

// Factory gas table for the default locale, written to the first entries by Para_Gastab_Set; entry
// 4 is also the set GastabForPl takes for gas 59.
const I2C_GAS_STRUCT gastab_init_eu[GASTAB_FACTORY_ENTRIES] = {
    GT_EMPTY,
    GT_EMPTY,
    GT_EMPTY,
    GT_EMPTY,
    GT(59, 3, -1, 44, 200, 400, 600, 680),
    GT(55, 2, -2, 0, 50, 100, 0, 300),
    GT(59, 3, -1, 44, 200, 400, 600, 680),
    GT_EMPTY,
    GT(6, 1, 0, 0, 20, 40, 0, 100),
    GT(23, 1, -1, 0, 5, 10, 0, 100),
    GT(25, 1, -1, 0, 100, 200, 0, 100),
    GT(26, 1, -1, 0, 100, 200, 0, 100),
    GT(44, 1, -1, 0, 20, 40, 0, 100),
    GT(56, 1, 0, 0, 30, 60, 0, 200),
    GT(89, 2, -1, 0, 190, 170, 230, 209),
    GT(90, 1, -1, 0, 10, 20, 0, 100),
    GT(92, 1, -1, 0, 50, 100, 0, 500),
    GT(94, 1, -1, 0, 50, 100, 0, 250),
    GT(95, 1, -1, 0, 250, 500, 0, 250),
    GT(104, 1, 0, 0, 1000, 1500, 2000, 1000),
    GT(104, 2, -2, 0, 40, 80, 200, 200),
    GT(107, 1, -2, 0, 10, 20, 0, 70),
    GT(108, 1, -2, 0, 10, 20, 0, 100),
    GT(109, 1, -2, 0, 30, 60, 0, 500),
    GT(110, 1, -1, 0, 50, 100, 0, 50),
    GT(112, 1, -2, 0, 30, 60, 0, 100),
    GT(125, 6, -1, 0, 250, 500, 0, 370),
    GT_EMPTY,
};

// Same layout, chosen when the locale byte is 0x11, both in Para_Gastab_Set and in GastabForPl.
const I2C_GAS_STRUCT gastab_init_usa[GASTAB_FACTORY_ENTRIES] = {
    GT_EMPTY,
    GT_EMPTY,
    GT_EMPTY,
    GT_EMPTY,
    GT(59, 3, -1, 50, 100, 200, 600, 500),
    GT(55, 2, -2, 0, 50, 100, 0, 300),
    GT(59, 3, -1, 50, 100, 200, 600, 500),
    GT_EMPTY,
    GT(6, 1, 0, 0, 25, 50, 0, 100),
    GT(23, 1, -1, 0, 5, 10, 0, 50),
    GT(25, 1, -1, 0, 50, 100, 0, 100),
    GT(26, 1, -1, 0, 50, 100, 0, 500),
    GT(44, 1, -1, 0, 20, 50, 0, 100),
    GT(56, 1, 0, 0, 35, 200, 0, 200),
    GT(89, 2, -1, 0, 195, 170, 235, 209),
    GT(90, 1, -1, 0, 20, 50, 0, 50),
    GT(92, 1, -1, 0, 100, 150, 0, 200),
    GT(94, 1, -1, 0, 30, 50, 0, 100),
    GT(95, 1, -1, 0, 250, 500, 0, 500),
    GT(104, 1, 0, 0, 1000, 1500, 2000, 1000),
    GT(104, 2, -2, 0, 20, 40, 60, 100),
    GT(107, 1, -2, 0, 10, 20, 0, 70),
    GT(108, 1, -2, 0, 10, 20, 0, 100),
    GT(109, 1, -2, 0, 30, 100, 0, 500),
    GT(110, 1, -1, 0, 50, 100, 0, 50),
    GT(112, 1, -2, 0, 10, 30, 0, 100),
    GT(125, 6, -1, 0, 250, 500, 0, 370),
    GT_EMPTY,
};

// Single sets that GastabForEc and GastabForPl fall back to; the PID set is given the sensor's own
// gas number after copying.
const I2C_GAS_STRUCT gastab_init_pid = GT(150, 1, -1, 0, 1000, 2000, 0, 1000);
const I2C_GAS_STRUCT gastab_init_co2 = GT(55, 2, -2, 0, 50, 100, 0, 300);
const I2C_GAS_STRUCT gastab_init_c3h8 = GT(81, 3, -1, 17, 200, 400, 600, 500);
const I2C_GAS_STRUCT gastab_empty = GT_EMPTY;

// A straight line in 17 points, 625 apart from 0 to 10000, which PatchPlLin puts in place of one
// stored table.
const s16 c3h8_lin[17] = {0,    625,  1250, 1875, 2500, 3125, 3750, 4375, 5000,
                          5625, 6250, 6875, 7500, 8125, 8750, 9375, 10000};
// Replacement atk tables for head majors 211 and 221, used by PatchPlTk; the _unmodified tables
// are only compared with what a few head numbers carry, never written.
const s16 atk_mk211[9] = {-216, -162, -108, -54, 0, 54, 108, 162, 216};
const s16 atk_mk221[9] = {-360, -270, -180, -90, 0, 90, 180, 270, 360};
const s16 atk_mk211_unmodified[9] = {-68, -51, -34, 17, 0, 17, 34, 51, 68};
const s16 atk_mk221_unmodified[9] = {-380, -285, -190, -95, 0, 84, 169, 253, 338};

// ---- helpers -----------------------------------------------------------------

static void CopyBytes(void* d, const void* s, u16 n) {
    u8* dp = (u8*)d;
    const u8* sp = (const u8*)s;
    for (u16 i = 0; i < n; i++)
        dp[i] = sp[i];
}

static void FillBytes(void* d, u8 v, u16 n) {
    u8* dp = (u8*)d;
    for (u16 i = 0; i < n; i++)
        dp[i] = v;
}

// True when the first n values agree; n = 0 gives true.
static bool SameTable(const s16* a, const s16* b, u8 n) {
    for (u8 i = 0; i < n; i++) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

static u16 Days(u32 seconds) {
    // Whole days, remainder dropped: 864000 s gives 10, 86399 s gives 0.
    return (u16)(seconds / 86400);
}

u16 IntGet16(u8 ofs) {
    // Little-endian: 0x88 at ofs and 0x09 at ofs + 1 give 0x0988 = 2440.
    return (u16)(i2c_int[ofs] | (i2c_int[ofs + 1] << 8));
}

void IntSet16(u8 ofs, u16 v) {
    i2c_int[ofs] = (u8)v;
    i2c_int[ofs + 1] = (u8)(v >> 8);
}

u32 IntGet32(u8 ofs) {
    // Low half at ofs, high half at ofs + 2, so all four bytes run least significant first.
    return (u32)IntGet16(ofs) | ((u32)IntGet16(ofs + 2) << 16);
}

void IntSet32(u8 ofs, u32 v) {
    IntSet16(ofs, (u16)v);
    IntSet16(ofs + 2, (u16)(v >> 16));
}

// ---- directory ---------------------------------------------------------------

u8 ReadDir(u8 chip, u16 addr) {
    u8 raw[3];
    // The entry is a length byte, then the pointer's high and low bytes: {12, 0x01, 0x40} gives
    // len 12 and ptr 0x0140 = 320. On a failed read dir keeps its previous contents.
    u8 rc = I2C_Read_2x(chip, addr, raw, 3);
    if (rc)
        return rc;
    dir.len = raw[0];
    dir.ptr = (u16)((raw[1] << 8) | raw[2]);
    return 0;
}

u8 ReadDirAndPointee(u8 chip, u16 addr, void* buf) {
    u8 rc = ReadDir(chip, addr);
    if (rc)
        return rc;
    // A zero length or pointer marks an entry never filled; a length beyond DIR_MAX_LEN would
    // overrun the caller's buffer.
    if (dir.len == 0 || dir.ptr == 0)
        return EEP_NOT_FOUND;
    if (dir.len > DIR_MAX_LEN)
        return EEP_BAD_LENGTH;
    return I2C_Read_2x(chip, dir.ptr, buf, dir.len);
}

u8 WriteDir(u8 chip, u16 addr, u16 ptr, u8 len) {
    // Same byte order that ReadDir expects; the record the entry points at is not touched.
    u8 raw[3] = {len, (u8)(ptr >> 8), (u8)ptr};
    return I2C_Write_2x(chip, addr, raw, 3);
}

// A record of known size through its directory entry, copied out only when
// it was read whole; a different stored length is refused.
static u8 ReadRecord(u8 chip, u16 dir_addr, void* out, u8 size) {
    // dir.len is checked against DIR_MAX_LEN before the read and against size after it, so out
    // stays unchanged on any error.
    u8 rc = ReadDirAndPointee(chip, dir_addr, buffer.raw);
    if (rc)
        return rc;
    if (dir.len != size)
        return EEP_BAD_LENGTH;
    CopyBytes(out, buffer.raw, size);
    return 0;
}

static u8 WriteRecord(u8 chip, u16 dir_addr, const void* data, u8 size) {
    // Only the entry is read: a record is rewritten in place and never moved or resized.
    u8 rc = ReadDir(chip, dir_addr);
    if (rc)
        return rc;
    if (dir.len == 0 || dir.ptr == 0)
        return EEP_NOT_FOUND;
    if (dir.len != size)
        return EEP_BAD_LENGTH;
    return I2C_Write_2x(chip, dir.ptr, data, size);
}

// ---- sensor head and lifetime --------------------------------------------------

u8 Para_Mk_to_RAM(u8 phys) {
    if (phys >= NPHYS)
        return EEP_NOT_FOUND;
    SEN_MK_STRUCT mk;
    // On failure the sensor's loaded bit is cleared, so SenToRam refuses it with code 1; phys_mk
    // keeps its old contents.
    u8 rc = ReadRecord(ChipOfPhysSensor(phys), DIR_MK, &mk, sizeof(mk));
    if (rc) {
        para_mk_loaded &= (u8) ~(1 << phys);
        return rc;
    }
    ram_mk_t* m = &phys_mk[phys];
    // ftime is in seconds; the entry keeps whole days, which PatchEcLt compares.
    m->fdate = Days(mk.ftime);
    m->srnr = mk.srnr;
    m->mknr = mk.mknr;
    m->ntc = mk.ntc;
    m->svz = mk.svz;
    m->styp_gase = mk.styp_gase;
    m->tmin = mk.tmin;
    m->tmax = mk.tmax;
    para_mk_loaded |= (u8)(1 << phys);
    return 0;
}

void PatchEcLt(u8 phys) {
    static const u16 majors[] = {343, 344, 345, 369, 389};
    // The hundreds of the head number: mknr 34512 gives major 345.
    u16 major = phys_mk[phys].mknr / 100;
    // Limits of these heads made before April 2008 were stored too low.
    if (phys_mk[phys].fdate > 10317)
        return;
    // Heads with fdate at 10317 days or less and one of these majors get the limit 28000; all
    // others keep what was read.
    for (u8 i = 0; i < sizeof(majors) / sizeof(majors[0]); i++) {
        if (major == majors[i]) {
            phys_lt[phys].max = 28000;
            return;
        }
    }
}

u8 Para_Lt_to_RAM(u8 phys) {
    if (phys >= NPHYS)
        return EEP_NOT_FOUND;
    SEN_LT_STRUCT lt;
    u8 rc = ReadRecord(ChipOfPhysSensor(phys), DIR_LT, &lt, sizeof(lt));
    if (rc) {
        para_lt_loaded &= (u8) ~(1 << phys);
        return rc;
    }
    phys_lt[phys] = lt;
    // The patch runs after every read, so for these heads phys_lt holds the patched value rather
    // than the stored one.
    PatchEcLt(phys);
    para_lt_loaded |= (u8)(1 << phys);
    return 0;
}

u8 Para_RAM_to_Lt(u8 phys) {
    if (phys >= NPHYS)
        return EEP_NOT_FOUND;
    // Writes the RAM copy back, patched limit included, into the record found through DIR_LT.
    return WriteRecord(ChipOfPhysSensor(phys), DIR_LT, &phys_lt[phys], sizeof(SEN_LT_STRUCT));
}

// ---- range selection -----------------------------------------------------------

s8 NextMB(u8 sensor, s8 r) {
    // The low three bits of styp_gase count the ranges; the bits above give the type. With styp (9
    // << 3) | 3 on sensor 4, r = -1 gives 0, r = 0 gives 2 and r = 2 gives -1.
    u8 styp = phys_mk[Logical2Physical(sensor)].styp_gase;
    r++;
    // Range 1 of this catalytic type is not a gas of its own.
    if (sensor == 4 && (styp >> 3) == 9 && r == 1)
        r = 2;
    if (r >= (styp & 7))
        return -1;
    return r;
}

s8 SelectEcMb(u8 sensor) {
    // Sensor 0 always uses range 1, without reading anything.
    if (sensor == 0)
        return 1;
    u8 chip = ChipOfSensor(sensor);
    SEN_GAS_STRUCT r0, r1;
    s8 r = 0;
    // Range 1 is chosen only when both gas records read whole, name the same non-zero gas and
    // range 1 reaches further; any read failure falls back to range 0.
    if (ReadRecord(chip, DIR_RANGE(0) + DIR_GAS, &r0, sizeof(r0)) == 0 &&
        ReadRecord(chip, DIR_RANGE(1) + DIR_GAS, &r1, sizeof(r1)) == 0 && r1.ga != 0 &&
        r0.ga == r1.ga && r0.mbe_max < r1.mbe_max)
        r = 1;
    // Keeps the choice for sensor 1 as 0 or 1.
    if (sensor == 1)
        ec1_has_double_range = (u8)r;
    return r;
}

// ---- patches -------------------------------------------------------------------

void PatchPlLin(u8 sensor) {
    // Only the sensor-4 table of a 221-major head on gas 81 whose second point is 430 is replaced;
    // any other stored table is kept.
    if (sensor != 4 || sensors[4].sgas.ga != 81 || MkMajor(4) != 221 || ec_pl_lin[4][1] != 430)
        return;
    CopyBytes(ec_pl_lin[4], c3h8_lin, sizeof(c3h8_lin));
}

void PatchPlTk(u8 sensor) {
    if (sensor != 4)
        return;
    // Major 211 or 221 picks the replacement; 21106, 21107, 22100 and 22101 also get a factory
    // table to compare against.
    u16 mknr = phys_mk[Logical2Physical(4)].mknr;
    const s16* table = 0;
    const s16* unmodified = 0;
    if (mknr / 100 == 211) {
        table = atk_mk211;
        if (mknr == 21106 || mknr == 21107)
            unmodified = atk_mk211_unmodified;
    } else if (mknr / 100 == 221) {
        table = atk_mk221;
        if (mknr == 22100 || mknr == 22101)
            unmodified = atk_mk221_unmodified;
    }
    if (!table)
        return;
    // These variants may carry a table of their own; only the factory one is replaced.
    if (unmodified && !SameTable(ec_pl_atk[4], unmodified, 9))
        return;
    // Both replacement tables hold 9 values, so this size fits either one.
    CopyBytes(ec_pl_atk[4], table, sizeof(atk_mk211));
}

u8 FixSensorCalStruct(u8 sensor, u8 r, SEN_CAL_STRUCT* cal) {
    u8 chip = ChipOfSensor(sensor);
    u16 addr = TIME_STRUCT_ADDR(r);
    SEN_TIME_STRUCT t;
    // Without a readable time structure nothing changes and 0 is returned.
    if (I2C_Read_2x(chip, addr, &t, sizeof(t)))
        return 0;
    sim_log("Sensor %d: Lese Zeitstruktur\n", sensor);
    bool copied = false;
    // A negative zero or span entry marks the matching day in cal by setting bit 15, which
    // SenToRam later reads back as a calibration failure bit.
    for (u8 i = 0; i < 3; i++) {
        if (t.zero[i] < 0) {
            cal->zero_day[i] = (u16)(cal->zero_day[i] | 0x8000);
            sim_log("  Kopiere Null-Fehler [%d]\n", i);
            copied = true;
        }
        if (t.span[i] < 0) {
            cal->span_day[i] = (u16)(cal->span_day[i] | 0x8000);
            sim_log("  Kopiere Kal-Fehler [%d]\n", i);
            copied = true;
        }
    }
    // Zeros without a valid check: the structure is never read again.
    u8 zeros[sizeof(SEN_TIME_STRUCT) + 2];
    FillBytes(zeros, 0, sizeof(zeros));
    sim_log("  Entwerte Zeitstruktur\n");
    // Primary and mirror copies are both overwritten, and the codes of all the writes are ORed
    // together.
    u8 rc = I2C_Write(chip, addr, zeros, sizeof(zeros), 'W');
    rc |= I2C_Write(chip, (u16)(addr + I2C_MIRROR_OFFSET), zeros, sizeof(zeros), 'W');
    // The calibration record is rewritten only if a failure mark was added.
    if (copied) {
        sim_log("  Schreibe neue Datumsstruktur\n");
        rc |= WriteRecord(chip, DIR_RANGE(r) + DIR_CAL, cal, sizeof(SEN_CAL_STRUCT));
    }
    // SenToRam drops this result; if the zero writes fail, the structure stays and is read again
    // at the next load.
    return rc;
}

u8 UpdatePlEepExtension() {
    const u8 chip = ChipOfSensor(4);
    SEN_PL_STRUCT ext;
    sim_log("UpdatePlEepExtension\n");
    // Keep the compensation words of a record that is there.
    if (I2C_Read_2x(chip, PL_EXT_ADDR, &ext, sizeof(ext)))
        FillBytes(&ext, 0, sizeof(ext));
    // Whether read or zero-filled, the record is marked version 1.
    ext.version = 1;
    // Pending values from the internal record move into the extension, and the flag is cleared and
    // saved, so they are taken over once; otherwise the defaults below apply.
    if (i2c_int[INT_PL_PENDING]) {
        ext.zero_pwm2 = i2c_int[INT_PL_ZERO_PWM2];
        ext.zero_pwm1 = i2c_int[INT_PL_ZERO_PWM1];
        ext.zero_offset2 = i2c_int[INT_PL_ZERO_OFFSET2];
        ext.zero_offset1 = i2c_int[INT_PL_ZERO_OFFSET1];
        i2c_int[INT_PL_PENDING] = 0;
        Para_Intern_Write();
    } else {
        // mvoltage 0 lets Para_Pl_Extra_to_RAM choose 75 or 45 from pl.variant.
        ext.mvoltage = 0;
        ext.zero_pwm2 = 100;
        ext.zero_pwm1 = 100;
        ext.zero_offset2 = 0;
        ext.zero_offset1 = 0;
    }
    u8 rc = I2C_Write_2x(chip, PL_EXT_ADDR, &ext, sizeof(ext));
    // The directory entry is written after the record, pointing at PL_EXT_ADDR with the record's
    // size.
    rc |= WriteDir(chip, DIR_PL, PL_EXT_ADDR, sizeof(ext));
    return rc;
}

u8 Para_Pl_Extra_to_RAM() {
    const u8 chip = ChipOfSensor(4);
    SEN_PL_STRUCT ext;
    // Sensors made before the extension have no entry, or one that never held data.
    if (ReadDir(chip, DIR_PL) || dir.len == 0 || dir.ptr == 0) {
        // Creates the record and its entry; the read below then goes through the new entry.
        u8 rc = UpdatePlEepExtension();
        if (rc)
            return rc;
    }
    u8 rc = ReadRecord(chip, DIR_PL, &ext, sizeof(ext));
    if (rc)
        return rc;
    // Only the leading sizeof(pl_extra) bytes are taken into RAM.
    CopyBytes(&pl_extra, &ext, sizeof(pl_extra));
    if (pl_extra.mvoltage == 0)
        pl_extra.mvoltage = pl.variant ? 75 : 45;
    return 0;
}

// ---- sensor data ---------------------------------------------------------------

static u8 ReadTables(u8 sensor, u8 chip, u8 r) {
    // Returns 64 when atk or mtk fails, leaving all three tables as they were. Returns 128 when
    // lin fails, after atk and mtk were already replaced and patched.
    s16 atk[9], mtk[9], lin[17];
    if (ReadRecord(chip, DIR_RANGE(r) + DIR_ATK, atk, sizeof(atk)) ||
        ReadRecord(chip, DIR_RANGE(r) + DIR_MTK, mtk, sizeof(mtk)))
        return 64;
    CopyBytes(ec_pl_atk[sensor], atk, sizeof(atk));
    CopyBytes(ec_pl_mtk[sensor], mtk, sizeof(mtk));
    // Patching after the copy means the comparison is made against what the memory held.
    PatchPlTk(sensor);
    if (ReadRecord(chip, DIR_RANGE(r) + DIR_LIN, lin, sizeof(lin)))
        return 128;
    CopyBytes(ec_pl_lin[sensor], lin, sizeof(lin));
    PatchPlLin(sensor);
    return 0;
}

static u8 SenToRam(u8 sensor) {
    sensor_t* se = &sensors[sensor];
    u8 phys = Logical2Physical(sensor);
    u8 chip = ChipOfSensor(sensor);
    // Error codes are single bits: 1 head data, 2 lifetime, 4 extension, 8 gas search, 16 gas
    // record, 32 calibration, 64 and 128 tables; the first failure ends the load.
    if (!(para_mk_loaded & (1 << phys)))
        return 1;
    if (!(para_lt_loaded & (1 << phys)))
        return 2;
    // Cleared on every load, so only the check below can set it.
    se->para_flags &= (u8)~SEN_PARA_PL_CONVERT;

    u8 r;
    // Sensor 4, and a PID on sensor 2, get their gas by searching for the gas number of the
    // i2c_gas set; every other sensor reads the gas record of its range.
    if (sensor == 4 || (sensor == 2 && IsPID(2))) {
        if (sensor == 4 && Para_Pl_Extra_to_RAM())
            return 4;
        // The device cross-sensitivity is the catalytic sensor's; the PID's
        // search passes through it but must not leave its own gas there.
        DEV_CSS_STRUCT pl_css = dev_css;
        // On a failed search a PID gets the saved cross-sensitivity back, while sensor 4 keeps
        // whatever the search left.
        if (SearchGasInSensor(sensor, i2c_gas[sensor].ga) < 0) {
            if (sensor != 4)
                dev_css = pl_css;
            return 8;
        }
        // The range is taken from se->mb as it stands after the search.
        r = se->mb;
        // Set when sensor 4 works on gas 59 in a unit other than its alarm set's and ConvertPlUnit
        // returns 1.
        if (sensor == 4 && se->sgas.ga == 59 && se->sgas.ge != i2c_gas[4].ge &&
            ConvertPlUnit(i2c_gas[4].ge, i2c_gas[4].lel) == 1)
            se->para_flags |= SEN_PARA_PL_CONVERT;
        sim_log("CSS:\n");
        sim_log("  leitgas: %d\n", dev_css.ga);
        sim_log("  mb:      %d\n", dev_css.mb);
        sim_log("  fact:    %d\n", dev_css.fact);
        if (sensor != 4)
            dev_css = pl_css;
    } else {
        // SelectEcMb returns only 0 or 1, so the cast loses nothing.
        r = (u8)SelectEcMb(sensor);
        SEN_GAS_STRUCT g;
        if (ReadRecord(chip, DIR_RANGE(r) + DIR_GAS, &g, sizeof(g)))
            return 16;
        // This head type came without a tolerance band.
        if (phys_mk[phys].mknr == 36505 && g.band == 0)
            g.band = (s8)(g.mbe_max / 30);
        // The gas record and range replace the sensor's only after a whole read.
        se->sgas = g;
        se->mb = r;
    }
    sim_log("Sensor %d: MB %d\n", sensor, r);

    SEN_CAL_STRUCT cal;
    if (ReadRecord(chip, DIR_RANGE(r) + DIR_CAL, &cal, sizeof(cal)))
        return 32;
    // Runs before the days are split, so any marks it adds show up in cal_fail_bits.
    FixSensorCalStruct(sensor, r, &cal);
    u16 zero = cal.zero_day[0];
    u16 span = cal.span_day[0];
    // Bit 15 of each day carries a failure mark: zero_day 0x8123 gives 0x0123 and sets bit 0 of
    // cal_fail_bits; bit 1 comes from span_day.
    se->zero_day = zero & 0x7FFF;
    se->span_day = span & 0x7FFF;
    se->cal_fail_bits = (u8)(((zero & 0x8000) ? 0x01 : 0) | ((span & 0x8000) ? 0x02 : 0));

    // Tables come last; their codes 64 and 128 are the result only when everything else loaded.
    return ReadTables(sensor, chip, r);
}

u8 Para_Sen_to_RAM(u8 sensor) {
    if (sensor >= NSENSORS)
        return 0xFF;
    sim_log("=== Para_Sen_to_RAM_EC_PL, Sensor %d\n", sensor);
    // load_error takes the code, 0 included, so each load overwrites the one before.
    u8 code = SenToRam(sensor);
    sensors[sensor].load_error = code;
    if (code)
        sim_log("*** Para_Sen_to_RAM_EC_PL, Sensor %d, error code %d\n", sensor, code);
    else if (sensor == 4)
        MBWalk_Pl(); // the gases this bead can be switched to, for the menus and the console
    return code;
}

u8 Para_RAM_to_Sen(u8 sensor) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    const sensor_t* se = &sensors[sensor];
    u8 chip = ChipOfSensor(sensor);
    // Works on a copy, so the sensor's RAM set keeps its own gas and spans.
    SEN_GAS_STRUCT g = se->sgas;
    if (sensor == 4) {
        // The memory keeps the lead gas and its own sensitivity.
        g.ga = dev_css.ga;
        g.span_nom = CssInvFactorize(4, g.span_nom);
        g.span_akt = CssInvFactorize(4, g.span_akt);
    }
    // Written to the record of the range in se->mb; a stored length other than the record size
    // refuses the write.
    u8 rc = WriteRecord(chip, DIR_RANGE(se->mb) + DIR_GAS, &g, sizeof(g));
    if (sensor == 4) {
        SEN_PL_STRUCT ext;
        if (I2C_Read_2x(chip, PL_EXT_ADDR, &ext, sizeof(ext)))
            FillBytes(&ext, 0, sizeof(ext));
        // RAM values overwrite the leading bytes of the stored record; bytes past pl_extra keep
        // what the memory held, or zero if the read failed.
        CopyBytes(&ext, &pl_extra, sizeof(pl_extra));
        ext.version = 1;
        rc |= I2C_Write_2x(chip, PL_EXT_ADDR, &ext, sizeof(ext));
    }
    return rc;
}

u8 Para_Cal_to_RAM(u8 sensor, SEN_CAL_STRUCT* cal) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    // The calibration record of the range in use, length-checked like every record.
    return ReadRecord(ChipOfSensor(sensor), DIR_RANGE(sensors[sensor].mb) + DIR_CAL, cal,
                      sizeof(SEN_CAL_STRUCT));
}

u8 Para_RAM_to_Cal(u8 sensor, const SEN_CAL_STRUCT* cal) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    return WriteRecord(ChipOfSensor(sensor), DIR_RANGE(sensors[sensor].mb) + DIR_CAL, cal,
                       sizeof(SEN_CAL_STRUCT));
}

// ---- gas table -----------------------------------------------------------------

u8 Para_Gastab_Read(u8 k, I2C_GAS_STRUCT* gas) {
    if (k >= GASTAB_ENTRIES)
        return EEP_NOT_FOUND;
    I2C_GAS_STRUCT g;
    // On failure the caller gets an all-zero set together with the non-zero code.
    u8 rc = I2C_Read_2x(I2C_EEP_INT, EEP_GASTAB_ADDR(k), &g, sizeof(g));
    if (rc)
        FillBytes(&g, 0, sizeof(g));
    *gas = g;
    return rc;
}

u8 Para_Gastab_Write(u8 k, const I2C_GAS_STRUCT* gas) {
    if (k >= GASTAB_ENTRIES)
        return EEP_NOT_FOUND;
    return I2C_Write_2x(I2C_EEP_INT, EEP_GASTAB_ADDR(k), gas, sizeof(I2C_GAS_STRUCT));
}

u8 Para_Gastab_Search(u8 ga, u8 ge, I2C_GAS_STRUCT* gas) {
    I2C_GAS_STRUCT g;
    // The library is a list: the scan stops at the first unreadable entry or one with a zero ga or
    // ge, so entries past a gap are never found.
    for (u8 k = GASTAB_LIBRARY_FIRST; k < GASTAB_ENTRIES; k++) {
        if (Para_Gastab_Read(k, &g) || g.ga == 0 || g.ge == 0)
            break;
        if (g.ga == ga && g.ge == ge) {
            // gas may be null when only the returned index is needed.
            if (gas)
                *gas = g;
            return k;
        }
    }
    return EEP_NOT_FOUND;
}

u8 Para_Gastab_Set() {
    // Locale byte 0x11 picks the US set, and entries past the factory ones are blanked. The first
    // failing write ends the loop, leaving later entries as they were.
    const I2C_GAS_STRUCT* table = i2c_int[INT_LOCALE] == 0x11 ? gastab_init_usa : gastab_init_eu;
    sim_log("Setting Gastab\n");
    for (u8 k = 0; k < GASTAB_ENTRIES; k++) {
        u8 rc = Para_Gastab_Write(k, k < GASTAB_FACTORY_ENTRIES ? &table[k] : &gastab_empty);
        if (rc)
            return rc;
    }
    return 0;
}

u8 Para_Sen_to_Gastab(u8 sensor) {
    const SEN_GAS_STRUCT* sg = &sensors[sensor].sgas;
    // A gas that GaTableIdx does not know leaves i2c_gas untouched.
    if (GaTableIdx(sg->ga) == 0)
        return EEP_NOT_FOUND;
    I2C_GAS_STRUCT* g = &i2c_gas[sensor];
    // Alarm levels come from the range end: mbe_max 500 gives a0 = a1 = 5, a2 = 5 (0 for a toxic
    // gas) and cgas 100.
    s16 level = (s16)(sg->mbe_max / 100);
    *g = gastab_empty;
    g->ga = sg->ga;
    g->ge = sg->ge;
    g->pot = sg->pot;
    g->a0 = level;
    g->a1 = level;
    g->a2 = ToxGas(sensor) ? 0 : level;
    g->cgas = (s16)(sg->mbe_max / 5);
    // Marks the set as computed rather than taken from a table.
    sensors[sensor].para_flags |= SEN_PARA_DERIVED;
    return 0;
}

// Re-expresses the concentrations of an alarm set in 10^pot; beyond a factor
// of 100 only the exponent is taken over (result 2).
static u8 ScaleGastabPot(I2C_GAS_STRUCT* g, s8 pot) {
    // d is the old exponent minus the new one. From pot -1 to -2, d = 1 and 200 becomes 2000; from
    // -1 to 0, d = -1 and 200 becomes 20, with remainders dropped.
    s8 d = (s8)(g->pot - pot);
    // The exponent is stored even when the values are left alone; result 2 reports that case.
    g->pot = pot;
    if (d > 2 || d < -2)
        return 2;
    s16 f = d == 2 ? 100 : d == 1 ? 10 : d == -1 ? 10 : d == -2 ? 100 : 1;
    if (f == 1)
        return 0;
    bool up = d > 0;
    // Scaling up goes through MulDiv; scaling down is plain integer division.
    g->a0 = up ? MulDiv(g->a0, f, 1) : (s16)(g->a0 / f);
    g->a1 = up ? MulDiv(g->a1, f, 1) : (s16)(g->a1 / f);
    g->a2 = up ? MulDiv(g->a2, f, 1) : (s16)(g->a2 / f);
    g->stel = up ? MulDiv(g->stel, f, 1) : (s16)(g->stel / f);
    g->twa = up ? MulDiv(g->twa, f, 1) : (s16)(g->twa / f);
    g->cgas = up ? MulDiv(g->cgas, f, 1) : (s16)(g->cgas / f);
    return 0;
}

u8 AdjustGastabPot(u8 sensor, s8 pot) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    // Returns 2 when the exponents differ by more than 2, otherwise 0.
    return ScaleGastabPot(&i2c_gas[sensor], pot);
}

static u8 GastabForPl() {
    I2C_GAS_STRUCT* g = &i2c_gas[4];
    const SEN_GAS_STRUCT* sg = &sensors[4].sgas;
    const I2C_GAS_STRUCT* factory = i2c_int[INT_LOCALE] == 0x11 ? gastab_init_usa : gastab_init_eu;
    // A sensor on gas 59 or 81 whose set holds another gas starts from factory entry 4 or the
    // gastab_init_c3h8 set before the unit checks below.
    if (sg->ga == 59 && g->ga != 59)
        *g = factory[4];
    else if (sg->ga == 81 && g->ga != 81)
        *g = gastab_init_c3h8;
    // Any other gas mismatch gets a derived set; if the derivation fails, i2c_gas[4] stays as
    // picked above.
    if (g->ga != sg->ga) {
        if (Para_Sen_to_Gastab(4))
            return EEP_NOT_FOUND;
    } else if (g->ge == 3 && sg->ge == 2) {
        if (g->ga == 59) {
            ConvertPlGastab2Vol();
        } else {
            g->ge = sg->ge;
            g->pot = sg->pot;
        }
    } else if (g->ge == 2 && sg->ge == 3) {
        if (g->ga == 59) {
            ConvertPlGastab2Lel();
            g->lel = (u8)SearchLEL(59);
        } else {
            g->ge = sg->ge;
            g->pot = sg->pot;
        }
    } else if (g->ge != sg->ge) {
        if (Para_Sen_to_Gastab(4))
            return EEP_NOT_FOUND;
    }
    // For gas 59 only the lel values 44 and 50 are kept, and anything else becomes 44; other gases
    // take theirs from SearchLEL.
    if (g->ga == 59) {
        if (g->lel != 44 && g->lel != 50)
            g->lel = 44;
    } else {
        g->lel = (u8)SearchLEL(g->ga);
    }
    return 0;
}

static u8 GastabForEc(u8 sensor) {
    I2C_GAS_STRUCT* g = &i2c_gas[sensor];
    const SEN_GAS_STRUCT* sg = &sensors[sensor].sgas;
    I2C_GAS_STRUCT lib;
    // Order of choice: the library entry for gas and unit, then the PID default for unit 1, then
    // the default set for gas 55, and otherwise a derived set.
    if (Para_Gastab_Search(sg->ga, sg->ge, &lib) != EEP_NOT_FOUND) {
        *g = lib;
    } else if (IsPID(sensor) && sg->ge == 1) {
        *g = gastab_init_pid;
        g->ga = sg->ga;
    } else if (sg->ga == 55) {
        *g = gastab_init_co2;
    } else {
        return Para_Sen_to_Gastab(sensor);
    }
    // Only table-based picks are marked as default; the derived path sets SEN_PARA_DERIVED itself.
    sensors[sensor].para_flags |= SEN_PARA_DEFAULT;
    return 0;
}

u8 Para_Gastab_to_RAM(u8 sensor) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    sensor_t* se = &sensors[sensor];
    I2C_GAS_STRUCT* g = &i2c_gas[sensor];
    u8 res = 0;
    // The set is re-picked only when its gas or unit differs from the sensor's.
    if (g->ga != se->sgas.ga || g->ge != se->sgas.ge)
        res = sensor == 4 ? GastabForPl() : GastabForEc(sensor);
    if (res == 0) {
        // An empty set gives 15, but scaling and limiting still run on it.
        if (g->ga == 0 || g->ge == 0)
            res = 15;
        // Result 2 from the rescale, or any change made by LimitAlarmThresholds, marks the set as
        // derived.
        bool changed = ScaleGastabPot(g, se->sgas.pot) != 0;
        if (LimitAlarmThresholds(sensor))
            changed = true;
        if (changed)
            se->para_flags |= SEN_PARA_DERIVED;
    }
    // load_error keeps the first error; a gas table error lands there only when the sensor loaded
    // cleanly.
    if (res && se->load_error == 0)
        se->load_error = res;
    return res;
}

u8 Para_RAM_to_Gastab(u8 sensor) {
    if (sensor >= NSENSORS)
        return EEP_NOT_FOUND;
    const I2C_GAS_STRUCT* g = &i2c_gas[sensor];
    // Gas table entry n holds the set of sensor n.
    u8 rc = Para_Gastab_Write(sensor, g);
    if (sensor < 4) {
        // The library entry of this gas follows the set in use.
        u8 k = Para_Gastab_Search(g->ga, g->ge, 0);
        // Only library entries up to index 25 follow, and only for sensors below 4.
        if (k != EEP_NOT_FOUND && k <= 25)
            rc |= Para_Gastab_Write(k, g);
    }
    return rc;
}

// ---- internal data -------------------------------------------------------------

u8 Para_Intern_Read() {
    u8 tmp[INT_SIZE];
    // DEV_ERR_INTERN stays set during the read; it is cleared at the end only if it was clear
    // before and the read itself succeeded.
    u8 failed_before = device.errors & DEV_ERR_INTERN;
    device.errors |= DEV_ERR_INTERN;
    u8 rc = I2C_Read_2x(I2C_EEP_INT, EEP_INT_ADDR, tmp, INT_SIZE);
    bool unreadable = rc != 0;
    if (rc == 0) {
        CopyBytes(i2c_int, tmp, INT_SIZE);
        // The locale byte holds the language in its low nibble and the region in its high one;
        // out-of-range values fall back to 0.
        u8 lang = i2c_int[INT_LOCALE] & 0x0F;
        u8 region = i2c_int[INT_LOCALE] >> 4;
        sprache = lang > 2 ? 0 : lang;
        device.lel_standard = region > 1 ? 0 : region;
        // The top bit of the autocal gas byte is dropped on every load.
        i2c_int[INT_AUTOCAL_GAS] &= 0x7F;
        // Name texts used to be numbered from 0.
        if (i2c_int[INT_NAME_TEXT] < 200)
            i2c_int[INT_NAME_TEXT] = (u8)(i2c_int[INT_NAME_TEXT] - 56);
        // An unknown version counts as a failure, and the defaults below then overwrite parts of
        // the loaded record.
        if (i2c_int[INT_VERSION] >= INT_VERSION_INVALID)
            rc = 1;
    }
    // Only these fields are reset; after an unreadable record the rest of i2c_int keeps what it
    // held before.
    if (rc) {
        sprache = 0;
        device.lel_standard = 0;
        IntSet16(INT_UREF, 2440);
        i2c_int[INT_SENSOR_ENABLE] = 0;
        i2c_int[7] = 0;
        i2c_int[INT_CONTRAST] = 8;
        // err_int blocks Para_Intern_Write until an unprotected write succeeds.
        err_int = 1;
    } else {
        err_int = 0;
    }
    // A record lost in both copies is a critical error; one of a version this
    // firmware does not know runs the device on the defaults above.
    if (!failed_before && !unreadable)
        device.errors &= (u8)~DEV_ERR_INTERN;
    return rc;
}

u8 Para_Intern_Write_Unprotected() {
    device.errors |= DEV_ERR_INTERN;
    // Packs the locale back: sprache 1 and lel_standard 1 give 0x11.
    i2c_int[INT_LOCALE] = (u8)(sprache | (device.lel_standard << 4));
    u8 rc = I2C_Write_2x(I2C_EEP_INT, EEP_INT_ADDR, i2c_int, INT_SIZE);
    // On failure DEV_ERR_INTERN stays set, along with err_int.
    if (rc) {
        // The memory took nothing: a critical error, and no further writes.
        err_int = 1;
        return rc;
    }
    err_int = 0;
    device.errors &= (u8)~DEV_ERR_INTERN;
    return 0;
}

u8 Para_Intern_Write() {
    // Returns 1 without writing while err_int is set.
    if (err_int)
        return 1;
    return Para_Intern_Write_Unprotected();
}

u8 Para_Intern_Set() {
    // Starts from all zeros, so any field not set below is 0.
    FillBytes(i2c_int, 0, INT_SIZE);
    i2c_int[INT_VERSION] = 5;
    i2c_int[INT_VARIANT] = 2;
    IntSet16(INT_UREF, 2440);
    IntSet16(INT_AMP_CAL, 300);
    IntSet16(INT_PARAM_13, 100);
    IntSet16(INT_PARAM_15, 100);
    i2c_int[INT_ANTI_LAZY] = 3;
    i2c_int[INT_OPTIONS] = 128;
    i2c_int[INT_AUTOCAL_AIR] = 223;
    i2c_int[INT_CONTRAST] = 8;
    // The next inspection is 31536000 seconds, that is 365 days, from now.
    IntSet32(INT_NEXT_INSPECTION, GetSeconds() + 31536000UL);
    i2c_int[INT_NAME_TEXT] = 200;
    IntSet16(INT_LOGGER_INTERVAL, 60);
    // Logger channels 0 to 4 go in the first five slots, 0xFF in the other seven.
    for (u8 i = 0; i < 12; i++)
        i2c_int[INT_LOGGER_CHANNELS + i] = i < 5 ? i : 0xFF;
    i2c_int[INT_DEVICE_OPTIONS] = 1;
    // Language and region are kept: the write stores them from sprache and lel_standard.
    return Para_Intern_Write_Unprotected();
}

// ---- texts ---------------------------------------------------------------------

static u16 TextAddr(u8 t) {
    // Texts 0..99 run upward from 2048 and texts 200..209 downward from 4064, 18 bytes apart: text
    // 5 sits at 2138 and text 209 at 3902. Any other number gives 0, which callers treat as
    // invalid.
    if (t <= 99)
        return (u16)(2048 + 18 * t);
    if (t >= 200 && t <= 209)
        return (u16)(4064 - 18 * (t - 200));
    return 0;
}

static void BlankText(char* text) {
    // TEXT_SIZE - 1 blanks, then a terminator.
    FillBytes(text, ' ', TEXT_SIZE - 1);
    text[TEXT_SIZE - 1] = 0;
}

u8 Para_Text_Read(u8 t, char* text) {
    u16 addr = TextAddr(t);
    // An invalid number yields a blank text and 1; a failed read yields a blank text and the I2C
    // code.
    if (!addr) {
        BlankText(text);
        return 1;
    }
    char tmp[TEXT_SIZE];
    u8 rc = I2C_Read_2x(I2C_EEP_INT, addr, tmp, TEXT_SIZE);
    if (rc) {
        BlankText(text);
        return rc;
    }
    CopyBytes(text, tmp, TEXT_SIZE);
    return 0;
}

u8 Para_Text_Write(u8 t, const char* text) {
    u16 addr = TextAddr(t);
    if (!addr)
        return 1;
    char tmp[TEXT_SIZE];
    FillBytes(tmp, 0, TEXT_SIZE);
    // Copies up to TEXT_SIZE characters, stopping at the terminator; the rest stays zero.
    for (u8 i = 0; i < TEXT_SIZE && text[i]; i++)
        tmp[i] = text[i];
    return I2C_Write_2x(I2C_EEP_INT, addr, tmp, TEXT_SIZE);
}

// "PREFIX NN" in 15 characters, blank-padded; n = 0 leaves the number out.
static void FactoryText(char* d, const char* prefix, u8 n) {
    BlankText(d);
    u8 i = 0;
    for (; prefix[i]; i++)
        d[i] = prefix[i];
    // The number follows one blank: "NAME" with 3 gives "NAME 03". There are only two digits, so n
    // must stay below 100.
    if (n) {
        d[i + 1] = (char)('0' + n / 10);
        d[i + 2] = (char)('0' + n % 10);
    }
}

u8 Para_Text_Set() {
    char text[TEXT_SIZE];
    u8 rc = 0;
    // Writes positions 0..9 and names 200..209: number 0 gets the bare prefix, 1..5 are numbered
    // and 6..9 are blank. Every write is tried, and the codes are ORed.
    for (u8 t = 0; t < 10; t++) {
        if (t <= 5)
            FactoryText(text, "POSITION", t);
        else
            BlankText(text);
        rc |= Para_Text_Write(t, text);
        if (t <= 5)
            FactoryText(text, "NAME", t);
        else
            BlankText(text);
        rc |= Para_Text_Write((u8)(200 + t), text);
    }
    return rc;
}

// ---- service visit -------------------------------------------------------------

u8 ServiceRestore() {
    u8 rc = 0;
    // Same DEV_ERR_INTERN handling as Para_Intern_Read: the flag is held during the restore and
    // cleared at the end only if it was clear before, whatever failed.
    u8 failed_before = device.errors & DEV_ERR_INTERN;
    device.errors |= DEV_ERR_INTERN;
    for (u8 s = 0; s < NSENSORS; s++) {
        if (srv_changes[s] & SRV_CHG_GASTAB) {
            sim_log("Restoring gas table %d\n", s);
            // An unreadable set is not taken as zeros: thresholds at the
            // range start would switch the sensor's alarms off.
            I2C_GAS_STRUCT g;
            u8 grc = Para_Gastab_Read(s, &g);
            if (grc == 0)
                i2c_gas[s] = g;
            rc |= grc;
        }
        if (srv_changes[s] & SRV_CHG_SENSOR) {
            sim_log("Restoring sensor data %d\n", s);
            // The load's bit-coded error is ORed into the result.
            rc |= Para_Sen_to_RAM(s);
        }
        // Each sensor's marks are cleared whether or not its restore succeeded.
        srv_changes[s] = 0;
    }
    u8 device_changes = srv_changes[SRV_CHG_DEVICE];
    // Device marks are cleared before their restores run.
    srv_changes[SRV_CHG_DEVICE] = 0;
    if (device_changes & SRV_CHG_INTERN) {
        sim_log("Restoring internal data\n");
        rc |= Para_Intern_Read();
    }
    if (device_changes & SRV_CHG_TIME) {
        u32 t;
        sim_log("Restoring time\n");
        u8 clk = ClockRead(&t);
        // A chip that lost its time now runs from the fallback: the device
        // follows it, but nothing was restored.
        if (clk != CLK_BUS_ERROR)
            SetSeconds(t);
        // Any clock result other than CLK_OK sets DEV_ERR_CLOCK and fails the restore, even when
        // the time was taken over.
        if (clk != CLK_OK) {
            device.errors |= DEV_ERR_CLOCK;
            rc |= 1;
        }
    }
    if (!failed_before)
        device.errors &= (u8)~DEV_ERR_INTERN;
    return rc;
}
