// Parameter memory: the records of the sensor memories and of the device's
// internal memory, and their working copies in RAM.
#pragma once

#include "types.h"

#define NPHYS 4 // physical sensor positions with a memory
#define SEN_RANGES 6

// Status codes besides the bus codes of the two-wire driver.
#define EEP_NOT_FOUND 255 // empty directory entry, entry or gas not found
#define EEP_BAD_LENGTH 254

// Sensor memory layout: directory entries (length, pointer high, pointer low,
// then the check) and the fixed records.
#define DIR_MK 0
#define DIR_RANGE(r) (5 + 30 * (r))
#define DIR_GAS 0
#define DIR_CAL 5
#define DIR_ATK 10
#define DIR_MTK 15
#define DIR_LIN 20
#define DIR_CSS 25
#define DIR_LT 185
#define DIR_PL 190
#define PL_EXT_ADDR 195
#define TIME_STRUCT_ADDR(r) (896 + 16 * (r))
#define DIR_MAX_LEN 34

// Internal memory layout (chip 0xA0).
#define EEP_INT_ADDR 0
#define EEP_LASTCONFIG_ADDR 144
#define EEP_GASTAB_ADDR(k) (256 + 22 * (k))
#define GASTAB_ENTRIES 34
#define GASTAB_LIBRARY_FIRST 8
#define GASTAB_FACTORY_ENTRIES 28
#define TEXT_SIZE 16

// Device internal data, byte offsets of the stored record; multi-byte fields
// are little-endian (IntGet16 and friends).
#define INT_SIZE 126
#define INT_VERSION 0
#define INT_VARIANT 1
#define INT_SERIAL 2
#define INT_LOCALE 6 // bits 0-3 language, 4-7 region
#define INT_UREF 8
#define INT_MUX_CAL 10
#define INT_AMP_CAL 11
#define INT_PARAM_13 13
#define INT_PARAM_15 15
#define INT_ANTI_LAZY 17
#define INT_ALARM_MINUTE 18
#define INT_ALARM_DAILY 20
#define INT_BACKLIGHT 21
#define INT_LAST_BUMP 47
#define INT_BUMP_RESULT 51
#define INT_BUMP_INTERVAL 53
#define INT_CAL_INTERVAL 55
#define INT_OPERATING_TIME 57
#define INT_SENSOR_BITS 63
#define INT_OPTIONS 64
#define INT_SENSOR_ENABLE 65
#define INT_AUTOCAL_AIR 66
#define INT_AUTOCAL_GAS 67
#define INT_CONTRAST 68
#define INT_ALARM_DISPLAY 69
#define INT_NEXT_INSPECTION 75
#define INT_TEXT 79
#define INT_BLIP 96
#define INT_POSITION_TEXT 97
#define INT_NAME_TEXT 98
#define INT_LOGGER_INTERVAL 99
#define INT_LOGGER_MODE 101
#define INT_LOGGER_CHANNELS 102
#define INT_PL_ZERO_PWM2 114
#define INT_PL_ZERO_PWM1 115
#define INT_PL_ZERO_OFFSET2 117
#define INT_PL_ZERO_OFFSET1 118
#define INT_PL_PENDING 120
#define INT_DEVICE_OPTIONS 123
#define INT_SOUND 124
#define INT_VERSION_INVALID 16

// Bits of the option byte INT_OPTIONS.
#define INT_OPT_RESTRICTED 0x01  // access "Restricted": the main menu asks for the code
#define INT_OPT_REAL_VALUES 0x20 // readings without the tolerance band
#define INT_OPT_LOGGER 0x40      // data logger available

// Status bits of a sensor's loaded data (sensor_t.para_flags).
#define SEN_PARA_DERIVED 0x02    // alarm set derived from the range
#define SEN_PARA_DEFAULT 0x08    // alarm set from the library or a built-in default
#define SEN_PARA_PL_CONVERT 0x10 // catalytic unit conversion pending

// Stored records, byte for byte as in the memories.
#pragma pack(push, 1)
struct SEN_MK_STRUCT {
    u8 version;
    u32 ftime; // production time, seconds since 1980
    u16 srnr;
    u16 mknr;
    u16 ntc;
    s8 svz;
    u8 styp_gase; // bits 0-2 number of ranges, 3-7 sensor type
    s8 tmin;
    s8 tmax;
    char gasstr[3];
};

struct SEN_LT_STRUCT {
    u16 srnr;
    u16 ctr;
    u16 max;
    u8 stat;
};

struct SEN_GAS_STRUCT {
    u8 ga;
    u8 ge;
    s16 mbb;
    s16 mbe_act;
    s16 mbe_max;
    s8 res_min;
    s8 pot;
    s8 band;
    s8 stab;
    u8 reserved;
    s16 zero_nom;
    s16 zero_akt;
    s16 span_nom;
    s16 span_akt;
    s16 power;
};

// Newest first; bit 15 of a day marks a failed calibration.
struct SEN_CAL_STRUCT {
    u16 zero_day[3];
    u16 span_day[3];
    s16 zero_val[3];
    s16 span_val[3];
};

// The older form of the failure marks: a negative entry is a failure.
struct SEN_TIME_STRUCT {
    s16 zero[3];
    s16 span[3];
};

struct SEN_CSS_ENTRY {
    u8 ga;
    s16 fact; // per mille of the lead gas's sensitivity
};

#define CSS_MAX 8
struct SEN_CSS_STRUCT {
    SEN_CSS_ENTRY e[CSS_MAX];
};

struct SEN_PL_STRUCT {
    u8 version;
    s8 mvoltage;
    u8 zero_pwm2;
    u8 zero_pwm1;
    u8 zero_offset2;
    u8 zero_offset1;
    s16 tc_comp2;
    s16 tc_comp1;
    u8 reserved[8];
};

// The first six bytes of the catalytic extension.
struct pl_extra_t {
    u8 version;
    s8 mvoltage;
    u8 zero_pwm2;
    u8 zero_pwm1;
    u8 zero_offset2;
    u8 zero_offset1;
};

struct I2C_GAS_STRUCT {
    u8 ga;
    u8 ge;
    s8 pot;
    u8 lel; // lower explosion limit in 0.1 Vol%
    s16 a0;
    s16 a1;
    s16 a2;
    s16 stel;
    s16 twa;
    s16 cgas;
    s16 reserved;
};
#pragma pack(pop)

// Working copy of a sensor head.
struct ram_mk_t {
    u16 fdate; // production day
    u16 srnr;
    u16 mknr;
    u16 ntc;
    s8 svz;
    u8 styp_gase;
    s8 tmin;
    s8 tmax;
};

// The last directory entry read, pointer in host order.
struct dir_t {
    u8 len;
    u16 ptr;
};

union BUFFER_UNION {
    u8 raw[64];
    SEN_MK_STRUCT mk;
    SEN_LT_STRUCT lt;
    SEN_GAS_STRUCT gas;
    SEN_CAL_STRUCT cal;
    SEN_TIME_STRUCT time;
    SEN_CSS_STRUCT css;
    SEN_PL_STRUCT pl;
    I2C_GAS_STRUCT gastab;
    s16 table[17];
};

extern ram_mk_t phys_mk[NPHYS];
extern SEN_LT_STRUCT phys_lt[NPHYS];
extern I2C_GAS_STRUCT i2c_gas[NSENSORS];
extern u8 i2c_int[INT_SIZE];
extern char i2c_txt[2 * TEXT_SIZE]; // selected position text, then name text
extern s16 ec_pl_atk[NSENSORS][9];
extern s16 ec_pl_mtk[NSENSORS][9];
extern s16 ec_pl_lin[NSENSORS][17];
extern pl_extra_t pl_extra;
extern dir_t dir;
extern BUFFER_UNION buffer;
extern u8 ec1_has_double_range;
extern u8 err_int; // internal data invalid: ordinary writes are refused

// Built-in alarm sets.
extern const I2C_GAS_STRUCT gastab_init_eu[GASTAB_FACTORY_ENTRIES];
extern const I2C_GAS_STRUCT gastab_init_usa[GASTAB_FACTORY_ENTRIES];
extern const I2C_GAS_STRUCT gastab_init_pid;
extern const I2C_GAS_STRUCT gastab_init_co2;
extern const I2C_GAS_STRUCT gastab_init_c3h8;
extern const I2C_GAS_STRUCT gastab_empty;
extern const s16 c3h8_lin[17];
extern const s16 atk_mk211[9];
extern const s16 atk_mk221[9];
extern const s16 atk_mk211_unmodified[9];
extern const s16 atk_mk221_unmodified[9];

// Changes of an open service visit that ServiceSave writes and ServiceRestore
// undoes: per sensor a zero and a span calibration (sensor data) and bit 7 for
// its alarm set (alarm levels and span gas, the gas table); the entry after
// the sensors holds SRV_CHG_INTERN and SRV_CHG_TIME.
#define SRV_CHG_ZERO 0x01
#define SRV_CHG_SPAN 0x02
#define SRV_CHG_SENSOR (SRV_CHG_ZERO | SRV_CHG_SPAN)
#define SRV_CHG_GASTAB 0x80
#define SRV_CHG_SPAN_GAS SRV_CHG_GASTAB
#define SRV_CHG_INTERN 0x01
#define SRV_CHG_TIME 0x02
#define SRV_CHG_DEVICE NSENSORS
extern u8 srv_changes[NSENSORS + 1];

// Little-endian fields of i2c_int.
u16 IntGet16(u8 ofs);
void IntSet16(u8 ofs, u16 v);
u32 IntGet32(u8 ofs);
void IntSet32(u8 ofs, u32 v);

// Directory access; ReadDir leaves the entry in `dir`.
u8 ReadDir(u8 chip, u16 addr);
u8 ReadDirAndPointee(u8 chip, u16 addr, void* buf);
u8 WriteDir(u8 chip, u16 addr, u16 ptr, u8 len);

u8 Para_Mk_to_RAM(u8 phys);
u8 Para_Lt_to_RAM(u8 phys);
u8 Para_RAM_to_Lt(u8 phys);
// 255 for a sensor above 4; otherwise 0 or the load error (1, 2, 4, 8, 16,
// 32, 64, 128), also kept in the sensor's working record.
u8 Para_Sen_to_RAM(u8 sensor);
u8 Para_RAM_to_Sen(u8 sensor);
u8 Para_Cal_to_RAM(u8 sensor, SEN_CAL_STRUCT* cal);
u8 Para_RAM_to_Cal(u8 sensor, const SEN_CAL_STRUCT* cal);

u8 Para_Gastab_Read(u8 k, I2C_GAS_STRUCT* gas);
u8 Para_Gastab_Write(u8 k, const I2C_GAS_STRUCT* gas);
u8 Para_Gastab_Search(u8 ga, u8 ge, I2C_GAS_STRUCT* gas);
u8 Para_Gastab_to_RAM(u8 sensor);
u8 Para_RAM_to_Gastab(u8 sensor);
u8 Para_Gastab_Set();
u8 Para_Sen_to_Gastab(u8 sensor);
u8 AdjustGastabPot(u8 sensor, s8 pot);

u8 Para_Intern_Read();
u8 Para_Intern_Write();
u8 Para_Intern_Write_Unprotected();
u8 Para_Intern_Set();

// Texts of 16 bytes: positions 0-99, names 200-209.
u8 Para_Text_Read(u8 t, char* text);
u8 Para_Text_Write(u8 t, const char* text);
u8 Para_Text_Set();

s8 SelectEcMb(u8 sensor);
s8 NextMB(u8 sensor, s8 r);

void PatchEcLt(u8 phys);
void PatchPlLin(u8 sensor);
void PatchPlTk(u8 sensor);
u8 FixSensorCalStruct(u8 sensor, u8 r, SEN_CAL_STRUCT* cal);
u8 UpdatePlEepExtension();
u8 Para_Pl_Extra_to_RAM();

// Undoes the changes of a service visit (srv_changes); 0 or the OR of the
// failed reads.
u8 ServiceRestore();
