/*
 * Tests the firmware's parameter-memory layer on a simulated I2C bus with a virtual clock. It
 * covers the internal memory's records (internal data, texts, gas library, last configuration) and
 * the sensor heads' directory-based memories, plus the patches, alarm-set derivation and service
 * restore built on them. Memory gives each test freshly created, erased devices and zeroed
 * firmware tables; DefaultImage then loads the 32 KiB built-in image into the internal memory.
 * SensorWriter builds sensor memories through the firmware's own WriteDir and I2C_Write_2x,
 * placing records from address 215 upward. The tests read heads and lifetimes into RAM before
 * calling Para_Sen_to_RAM, and because all firmware state is global, each test resets what it
 * reads.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "clk.h"
#include "cnv.h"
#include "css.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "main.h"
#include "sensor.h"
#include "sensor_pl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The catalytic sensor's memory: the tests pair it with logical sensor 4 and physical head 3.
const u8 kPlChip = 0xAC;
// Used with logical sensor 2 and physical head 1.
const u8 kEc2Chip = 0xAA;

// The bus with fresh (erased) memories; every waiting point is one tick.
class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        sim_use_virtual_clock(0);
        sim_core.running = 1;
        sim_core.init();
        // Replaces the bus devices with erased ones; tests that loop over cases call it again so
        // that each case starts from empty memories.
        sim_i2c_create_devices();
        // The firmware tables are globals shared by every test in the process, so they are zeroed
        // here to keep one test's sensors, gas sets and heads from reaching the next.
        std::memset(sensors, 0, sizeof(sensors));
        std::memset(i2c_gas, 0, sizeof(i2c_gas));
        std::memset(phys_mk, 0, sizeof(phys_mk));
        std::memset(i2c_int, 0, sizeof(i2c_int));
        // The loaded flags, error marks, region and language start at zero as well.
        para_mk_loaded = para_lt_loaded = 0;
        err_int = 0;
        device.errors = 0;
        device.lel_standard = 0;
        sprache = 0;
    }
    void TearDown() override {
        // Detaching every device and returning to the wall clock leaves no simulated bus or
        // virtual time behind for the suites run after this one.
        sim_i2c_bus.detachAll();
        sim_core.running = 0;
        sim_use_wall_clock();
    }

    std::vector<u8> Raw(unsigned address, size_t n) const {
        // Reads the internal memory's store directly, bypassing the firmware's read path and its
        // checks, so tests can see the raw layout, such as the mirror copy; address + n must stay
        // inside the store.
        return std::vector<u8>(eep_int->data() + address, eep_int->data() + address + n);
    }
    template <typename T> std::vector<u8> Bytes(const T& v) const {
        const u8* p = reinterpret_cast<const u8*>(&v);
        return std::vector<u8>(p, p + sizeof(T));
    }

    LogCapture log;
};

// The built-in image on the bus, as after power-on.
class DefaultImage : public Memory {
protected:
    void SetUp() override {
        Memory::SetUp();
        // The image must be the full 32768-byte memory; it is loaded at address 0, replacing the
        // erased contents left by Memory::SetUp.
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->size, 32768u);
        ASSERT_EQ(eep_int->loadFromMemory(r->data, 0, r->size), 0);
    }
    // Gas tables, heads and lifetimes, as the start-up reads them before the ranges.
    void LoadBasics() {
        // Each sensor's alarm set is read into i2c_gas; heads and lifetimes go into the phys_
        // tables by physical index.
        for (u8 s = 0; s < NSENSORS; s++)
            ASSERT_EQ(Para_Gastab_Read(s, &i2c_gas[s]), 0) << (int)s;
        for (u8 p = 0; p < NPHYS; p++) {
            ASSERT_EQ(Para_Mk_to_RAM(p), 0) << (int)p;
            ASSERT_EQ(Para_Lt_to_RAM(p), 0) << (int)p;
        }
    }
};

// Writes a sensor memory through the firmware's own directory and record
// functions: records from 215 upward, each with its directory entry.
class SensorWriter {
public:
    explicit SensorWriter(u8 chip) : chip_(chip) {}
    // Writes the directory entry first, pointing at next_, then the record itself; any failure
    // ends the test through ASSERT.
    void Put(u16 dir_addr, const void* data, u8 len) {
        ASSERT_EQ(WriteDir(chip_, dir_addr, next_, len), 0);
        ASSERT_EQ(I2C_Write_2x(chip_, next_, data, len), 0);
        // Records are spaced two bytes beyond their length, so a 34-byte record at 215 puts the
        // next one at 251.
        next_ = (u16)(next_ + len + 2);
    }
    // An entry with pointer 0 and length 0, which ReadDirAndPointee reports as EEP_NOT_FOUND.
    void Empty(u16 dir_addr) { ASSERT_EQ(WriteDir(chip_, dir_addr, 0, 0), 0); }

    // Head, lifetime and a complete range 0 with the given gas record.
    void Sensor(u8 styp_gase, const SEN_GAS_STRUCT& gas) {
        SEN_MK_STRUCT mk = {};
        mk.version = 1;
        // 16000 days expressed in seconds.
        mk.ftime = 16000u * 86400u;
        mk.srnr = 111;
        mk.mknr = 23100;
        mk.styp_gase = styp_gase;
        Put(DIR_MK, &mk, sizeof(mk));
        SEN_LT_STRUCT lt = {111, 10, 20000, 1};
        Put(DIR_LT, &lt, sizeof(lt));
        // Ranges beyond 0 must be added with Range.
        Range(0, gas);
    }
    void Range(u8 r, const SEN_GAS_STRUCT& gas) {
        Put(DIR_RANGE(r) + DIR_GAS, &gas, sizeof(gas));
        // Three zero days (100, 90, 80) and three span days (101, 91, 81), newest first; the
        // calibration-history test reads these.
        SEN_CAL_STRUCT cal = {{100, 90, 80}, {101, 91, 81}, {0, 0, 0}, {0, 0, 0}};
        Put(DIR_RANGE(r) + DIR_CAL, &cal, sizeof(cal));
        // The zero-drift corrections are all 0, the span corrections all 10000, and the
        // linearisation runs from 0 to 625*16 = 10000 in 17 steps.
        s16 atk[9] = {}, mtk[9], lin[17];
        for (int i = 0; i < 9; i++)
            mtk[i] = 10000;
        for (int i = 0; i < 17; i++)
            lin[i] = (s16)(625 * i);
        Put(DIR_RANGE(r) + DIR_ATK, atk, sizeof(atk));
        Put(DIR_RANGE(r) + DIR_MTK, mtk, sizeof(mtk));
        Put(DIR_RANGE(r) + DIR_LIN, lin, sizeof(lin));
        // Each range gets an empty cross-sensitivity entry unless Css replaces it.
        Empty(DIR_RANGE(r) + DIR_CSS);
    }
    void Css(u8 r, const std::vector<SEN_CSS_ENTRY>& entries) {
        // Three bytes per entry; the length is a u8, so more than 85 entries would wrap.
        Put(DIR_RANGE(r) + DIR_CSS, entries.data(), (u8)(3 * entries.size()));
    }

private:
    u8 chip_;
    u16 next_ = 215;
};

SEN_GAS_STRUCT Gas(u8 ga, u8 ge, s16 mbe_max, s8 pot, s16 span = 20000) {
    SEN_GAS_STRUCT g = {};
    g.ga = ga;
    g.ge = ge;
    // The current and maximum range ends are equal and both spans take span, so the record is
    // consistent without any calibration.
    g.mbe_act = mbe_max;
    g.mbe_max = mbe_max;
    g.res_min = 1;
    g.pot = pot;
    g.span_nom = span;
    g.span_akt = span;
    return g;
}

std::string Text(const char* s) {
    // Para_Text_Read returns texts padded to 15 characters with blanks; this builds that form from
    // a shorter expectation.
    std::string t(s);
    t.resize(15, ' ');
    return t;
}

} // namespace

// ---- the built-in image ----------------------------------------------------------

TEST_F(DefaultImage, EveryRecordReadsThroughTheFirmware) {
    // The internal record of the image must read without error, and err_int stays 0 for a good
    // record.
    ASSERT_EQ(Para_Intern_Read(), 0);
    EXPECT_EQ(i2c_int[INT_VERSION], 4);
    EXPECT_EQ(IntGet16(INT_UREF), 2450); // the analog front end's reference
    EXPECT_EQ(IntGet16(INT_AMP_CAL), 300);
    EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], 30);
    EXPECT_EQ(IntGet32(INT_SERIAL), 7104509u);
    EXPECT_EQ(err_int, 0);

    I2C_GAS_STRUCT g;
    // Every entry of the gas library reads back with its check intact.
    for (u8 k = 0; k < GASTAB_ENTRIES; k++)
        EXPECT_EQ(Para_Gastab_Read(k, &g), 0) << (int)k;

    char text[TEXT_SIZE];
    const struct {
        u8 t;
        const char* text;
    } texts[] = {{0, "POSITION"}, {3, "POSITION 03"}, {5, "POSITION 05"}, {9, ""},
                 {200, "NAME"},   {205, "NAME 05"},   {209, ""}};
    // Position texts 0..9 and name texts 200..209 as stored in the image: some hold a number,
    // others are blank.
    for (const auto& c : texts) {
        ASSERT_EQ(Para_Text_Read(c.t, text), 0) << (int)c.t;
        EXPECT_EQ(std::string(text), Text(c.text)) << (int)c.t;
    }

    LoadBasics();
    const struct {
        u8 sensor;
        u8 result;
        u8 ga, ge;
        s16 mbe_max;
        s8 pot;
        u8 mb;
    } sensors_expected[] = {
        {0, 16, 0, 0, 0, 0, 0}, // the second range of EC1 is not fitted
        {1, 0, 92, 1, 100, 0, 0},  {2, 0, 56, 1, 300, 0, 0},
        {3, 0, 89, 2, 250, -1, 0}, {4, 0, 59, 3, 1000, -1, 0},
    };
    // Sensor 0 fails with code 16, the same code LoadErrorsNameTheMissingRecord gets for a missing
    // range-0 gas record; the others load and take the gas, unit and decimal exponent of range 0.
    for (const auto& c : sensors_expected) {
        EXPECT_EQ(Para_Sen_to_RAM(c.sensor), c.result) << (int)c.sensor;
        EXPECT_EQ(sensors[c.sensor].load_error, c.result);
        if (c.result)
            continue;
        const SEN_GAS_STRUCT& sg = sensors[c.sensor].sgas;
        EXPECT_EQ(sg.ga, c.ga) << (int)c.sensor;
        EXPECT_EQ(sg.ge, c.ge) << (int)c.sensor;
        EXPECT_EQ(sg.mbb, 0) << (int)c.sensor;
        EXPECT_EQ(sg.mbe_max, c.mbe_max) << (int)c.sensor;
        EXPECT_EQ(sg.pot, c.pot) << (int)c.sensor;
        EXPECT_EQ(sensors[c.sensor].mb, c.mb) << (int)c.sensor;
        EXPECT_EQ(SensorGasCode(c.sensor), c.ga);
        EXPECT_EQ(SensorUnitCode(c.sensor), c.ge);
        EXPECT_EQ(sensors[c.sensor].zero_day, 16771) << (int)c.sensor;
        // The alarm set in the image already fits the sensor: nothing derived or scaled.
        I2C_GAS_STRUCT before = i2c_gas[c.sensor];
        EXPECT_EQ(Para_Gastab_to_RAM(c.sensor), 0) << (int)c.sensor;
        EXPECT_EQ(std::memcmp(&before, &i2c_gas[c.sensor], sizeof(before)), 0) << (int)c.sensor;
        EXPECT_EQ(sensors[c.sensor].para_flags, 0) << (int)c.sensor;
    }
    EXPECT_TRUE(log.contains("*** Para_Sen_to_RAM_EC_PL, Sensor 0, error code 16\n"));
    // The catalytic sensor measures its lead gas, with its extension record.
    EXPECT_EQ(dev_css.ga, 59);
    EXPECT_EQ(dev_css.fact, 1000);
    EXPECT_EQ(pl_extra.mvoltage, 45);
    EXPECT_EQ(pl_extra.zero_pwm2, 108);
    EXPECT_EQ(pl_extra.zero_pwm1, 0); // no power saving
    // CO reads a 100 ppm span; its table divides by three.
    EXPECT_EQ(ec_pl_lin[2][16], 30000);
    EXPECT_EQ(ec_pl_lin[1][16], 10000);
    // The zero-drift table takes out the bridge model's drift over temperature
    // (9.94 span units per degree); the span does not drift.
    const s16 atk[9] = {-398, -298, -199, -99, 0, 99, 199, 298, 398};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(ec_pl_atk[4][i], atk[i]) << i;
        EXPECT_EQ(ec_pl_mtk[4][i], 10000) << i;
    }
}

TEST_F(DefaultImage, GasLibraryIsTheFactoryTable) {
    // Entries 4 and up were written from the same values the firmware's set-up uses.
    for (u8 k = 4; k < GASTAB_ENTRIES; k++) {
        I2C_GAS_STRUCT g;
        ASSERT_EQ(Para_Gastab_Read(k, &g), 0);
        // Entries 4 and up match the EU factory set up to the factory count, and gastab_empty
        // after it.
        const I2C_GAS_STRUCT& want = k < GASTAB_FACTORY_ENTRIES ? gastab_init_eu[k] : gastab_empty;
        EXPECT_EQ(std::memcmp(&g, &want, sizeof(g)), 0) << "entry " << (int)k;
    }
}

TEST_F(DefaultImage, LastConfigurationNamesTheFittedSensors) {
    LoadBasics();
    for (u8 s = 1; s < NSENSORS; s++)
        ASSERT_EQ(Para_Sen_to_RAM(s), 0);
    u16 entries[24];
    // The last-configuration record holds three words per sensor (serial number, head number and
    // gas), and its 24 words leave room for eight sensors.
    ASSERT_EQ(I2C_Read_2x(I2C_EEP_INT, EEP_LASTCONFIG_ADDR, entries, sizeof(entries)), 0);
    EXPECT_EQ(entries[0] | entries[1] | entries[2], 0); // sensor 0 is not fitted
    for (u8 s = 1; s < NSENSORS; s++) {
        // Heads are kept by physical index, so the logical sensor is mapped first.
        const ram_mk_t& mk = phys_mk[Logical2Physical(s)];
        EXPECT_EQ(entries[3 * s], mk.srnr) << (int)s;
        EXPECT_EQ(entries[3 * s + 1], mk.mknr) << (int)s;
        EXPECT_EQ(entries[3 * s + 2], sensors[s].sgas.ga) << (int)s;
    }
}

TEST_F(DefaultImage, CatalyticGasListHoldsMethaneThriceAndItsCrossGases) {
    LoadBasics();
    MBWalk_Pl();
    // Methane three times, then the three cross gases; every entry carries unit 3.
    const u8 ga[] = {59, 59, 59, 81, 104, 98};
    ASSERT_EQ(pl_ga_list.count, sizeof(ga));
    for (u8 i = 0; i < sizeof(ga); i++) {
        EXPECT_EQ(pl_ga_list.ga[i], ga[i]) << (int)i;
        EXPECT_EQ(pl_ga_list.ge[i], 3) << (int)i;
    }
    // 104 stands at index 4; a gas absent from the list gives -1.
    EXPECT_EQ(FindInGaslist(4, 104), 4);
    EXPECT_EQ(FindInGaslist(4, 56), -1);
    EXPECT_EQ(FindInGaslist(2, 59), -2);
    EXPECT_TRUE(log.contains("  PL: added 2 entries for CH4\n"));
}

TEST_F(DefaultImage, LoadingTheCatalyticSensorBuildsItsGasList) {
    LoadBasics();
    // The list is emptied first, so a count of 6 shows that Para_Sen_to_RAM(4) rebuilt it itself.
    pl_ga_list.count = 0;
    ASSERT_EQ(Para_Sen_to_RAM(4), 0);
    EXPECT_EQ(pl_ga_list.count, 6);
    EXPECT_TRUE(log.contains("Liste aller Gase:\n"));
}

// ---- directory and records -------------------------------------------------------

TEST_F(Memory, DirectoryEntries) {
    SensorWriter w(kPlChip);
    // A 34-byte record placed at 215 through entry DIR_RANGE(1)+DIR_LIN; entry 100 is then
    // rewritten to point at it with various lengths.
    const u8 record[34] = {1, 2, 3};
    w.Put(DIR_RANGE(1) + DIR_LIN, record, 34);
    const struct {
        u8 len;
        u16 ptr;
        u8 result;
    } cases[] = {
        {34, 215, 0},
        {35, 215, EEP_BAD_LENGTH},
        {23, 0, EEP_NOT_FOUND},
        {0, 215, EEP_NOT_FOUND},
    };
    u8 buf[64];
    // A length matching the record reads; 35 is longer than the record and gives EEP_BAD_LENGTH;
    // pointer 0 or length 0 means no record. The global dir holds the entry read even when the
    // read fails.
    for (const auto& c : cases) {
        ASSERT_EQ(WriteDir(kPlChip, 100, c.ptr, c.len), 0);
        EXPECT_EQ(ReadDirAndPointee(kPlChip, 100, buf), c.result) << (int)c.len << " " << c.ptr;
        EXPECT_EQ(dir.len, c.len);
        EXPECT_EQ(dir.ptr, c.ptr);
    }
    // The pointer is stored high byte first.
    EXPECT_EQ(Raw(12288 + 100, 3), (std::vector<u8>{0, 0, 215}));
    // An entry that was never written fails its check.
    EXPECT_EQ(ReadDirAndPointee(kPlChip, 120, buf), 0x80);
}

TEST_F(Memory, CrossSensitivityListLongerThanEightIsRefused) {
    SensorWriter w(kPlChip);
    std::vector<SEN_CSS_ENTRY> entries;
    // Nine entries for gases 80..88, each with factor 100; range 1 gets only the first eight.
    for (u8 i = 0; i < 9; i++)
        entries.push_back({(u8)(80 + i), 100});
    w.Css(0, entries);
    entries.pop_back();
    w.Css(1, entries);
    SEN_CSS_STRUCT css;
    // More than eight entries gives -2 and a log line; otherwise ReadCss returns the entry count.
    EXPECT_EQ(ReadCss(4, 0, &css), -2);
    EXPECT_TRUE(log.contains("9 entries\n*** too long!\n"));
    EXPECT_EQ(ReadCss(4, 1, &css), 8);
    EXPECT_EQ(css.e[7].ga, 87);
    // PosOfGasInCss returns the gas's index (85 is the sixth entry, so index 5) or -1.
    EXPECT_EQ(PosOfGasInCss(85, &css), 5);
    EXPECT_EQ(PosOfGasInCss(99, &css), -1);
    EXPECT_EQ(ReadCss(4, 2, &css), -1); // no entry at all: the check fails
}

TEST(Ranges, NextRange) {
    const struct {
        u8 sensor, styp_gase;
        s8 r, next;
    } cases[] = {
        {4, 9 << 3 | 3, 0, 2}, // type 9: range 1 is skipped
        {4, 9 << 3 | 3, 2, -1}, {4, 8 << 3 | 3, 0, 1},
        {4, 8 << 3 | 3, 2, -1}, {3, 9 << 3 | 3, 0, 1}, // only the catalytic sensor skips
        {1, 1 << 3 | 1, 0, -1},
    };
    // styp_gase keeps the head type from bit 3 up and the range count in the low bits: 3 offers
    // ranges 0..2, 1 only range 0. NextMB gives -1 after the last range, and only sensor 4 with
    // type 9 skips range 1.
    for (const auto& c : cases) {
        // NextMB reads the head by its physical index.
        phys_mk[Logical2Physical(c.sensor)].styp_gase = c.styp_gase;
        EXPECT_EQ(NextMB(c.sensor, c.r), c.next)
            << (int)c.sensor << " " << (int)c.styp_gase << " " << (int)c.r;
    }
}

TEST_F(Memory, CatalyticTypeNineIsSearchedInRangesZeroThenTwo) {
    SensorWriter w(kPlChip);
    // Type 9 with three ranges: gas 59 in range 0, gas 59 in unit 2 in range 1, and gas 81 in
    // range 2.
    w.Sensor(9 << 3 | 3, Gas(59, 3, 1000, -1));
    w.Range(1, Gas(59, 2, 500, -2));
    w.Range(2, Gas(81, 3, 1000, -1));
    phys_mk[3].styp_gase = 9 << 3 | 3;
    // 0 means found: range 2 holds gas 81, range 1 is never visited, and dev_css follows the
    // chosen range.
    EXPECT_EQ(SearchGasInSensor(4, 81), 0);
    EXPECT_TRUE(log.contains("  MB: 0\n"));
    EXPECT_FALSE(log.contains("  MB: 1\n"));
    EXPECT_TRUE(log.contains("  MB: 2\n"));
    EXPECT_TRUE(log.contains("  MB 2 ist schon auf das gesuchte Gas eingerichtet.\n"));
    EXPECT_EQ(sensors[4].mb, 2);
    EXPECT_EQ(dev_css.mb, 2);
    EXPECT_EQ(dev_css.ga, 81);

    // A gas no range offers falls back to range 0.
    EXPECT_EQ(SearchGasInSensor(4, 104), 1);
    EXPECT_TRUE(log.contains("  *** Gas nicht gefunden, waehle 1.MB automatisch!\n"));
    EXPECT_EQ(sensors[4].mb, 0);
    EXPECT_EQ(sensors[4].sgas.ga, 59);
    EXPECT_EQ(SearchGasInSensor(4, 0), 1);
    EXPECT_TRUE(log.contains("  *** Es wird versucht, Gas 0 zu suchen!\n"));
}

TEST_F(Memory, CrossGasFactorScalesTheSpanInRamOnly) {
    SensorWriter w(kPlChip);
    w.Sensor(8 << 3 | 1, Gas(59, 3, 1000, -1, 20000));
    // Cross gas 1 is the fourth entry, with factor 1250.
    w.Css(0, {{81, 620}, {104, 880}, {98, 400}, {1, 1250}});
    phys_mk[3].styp_gase = 8 << 3 | 1;
    ASSERT_EQ(SearchGasInSensor(4, 1), 0);
    EXPECT_TRUE(log.contains("  Gas im CSS[3] gefunden, Faktor 1250.\n"));
    EXPECT_EQ(sensors[4].sgas.ga, 1);
    // The span is scaled by factor/1000, so 20000 * 1250 / 1000 = 25000, while the device
    // cross-sensitivity keeps the lead gas 59.
    EXPECT_EQ(sensors[4].sgas.span_nom, 25000);
    EXPECT_EQ(sensors[4].sgas.span_akt, 25000);
    EXPECT_EQ(dev_css.ga, 59);
    EXPECT_EQ(dev_css.fact, 1250);
    // CssFactorize applies 1250/1000 only for sensor 4, so 800 becomes 1000 and the inverse turns
    // 1000 back into 800; sensor 2 has no factor, so 800 stays 800.
    EXPECT_EQ(CssFactorize(4, 800), 1000);
    EXPECT_EQ(CssInvFactorize(4, 1000), 800);
    EXPECT_EQ(CssFactorize(2, 800), 800);

    u8 buf[64];
    // The stored record still names the lead gas with its unscaled span.
    ASSERT_EQ(ReadDirAndPointee(kPlChip, DIR_RANGE(0) + DIR_GAS, buf), 0);
    SEN_GAS_STRUCT stored;
    std::memcpy(&stored, buf, sizeof(stored));
    EXPECT_EQ(stored.ga, 59);
    EXPECT_EQ(stored.span_nom, 20000);

    // Writing back stores the lead gas and its own sensitivity.
    sensors[4].sgas.span_akt = 27500; // a calibration in the cross gas
    // Writing divides by the factor again: 27500 * 1000 / 1250 = 22000, and the nominal 25000 goes
    // back to 20000.
    ASSERT_EQ(Para_RAM_to_Sen(4), 0);
    ASSERT_EQ(ReadDirAndPointee(kPlChip, DIR_RANGE(0) + DIR_GAS, buf), 0);
    std::memcpy(&stored, buf, sizeof(stored));
    EXPECT_EQ(stored.ga, 59);
    EXPECT_EQ(stored.span_nom, 20000);
    EXPECT_EQ(stored.span_akt, 22000);
}

// The device cross-sensitivity is the catalytic sensor's: loading a PID
// sensor, which searches its gas the same way, must not take it over, or the
// catalytic readings and its stored range would use the PID's lead gas.
TEST_F(Memory, LoadingAPidSensorKeepsTheCatalyticCrossGas) {
    SensorWriter pl(kPlChip);
    pl.Sensor(8 << 3 | 1, Gas(59, 3, 1000, -1, 20000));
    pl.Css(0, {{1, 1250}});
    SensorWriter pid(kEc2Chip);
    // The PID head type, with a cross-sensitivity factor of 800 for gas 120.
    pid.Sensor(200 | 1, Gas(150, 1, 2000, -1, 15000));
    pid.Css(0, {{120, 800}});
    for (u8 p : {1, 3}) {
        ASSERT_EQ(Para_Mk_to_RAM(p), 0);
        ASSERT_EQ(Para_Lt_to_RAM(p), 0);
    }
    // IsPID needs the heads in RAM, which were loaded just above.
    ASSERT_TRUE(IsPID(2));
    i2c_gas[4].ga = 1;
    i2c_gas[4].ge = 3;
    i2c_gas[2].ga = 120;
    i2c_gas[2].ge = 1;
    ASSERT_EQ(Para_Sen_to_RAM(4), 0);
    ASSERT_EQ(dev_css.fact, 1250);

    ASSERT_EQ(Para_Sen_to_RAM(2), 0);
    EXPECT_TRUE(log.contains("  Gas im CSS[0] gefunden, Faktor 800.\n"));
    // 15000 * 800 / 1000 = 12000.
    EXPECT_EQ(sensors[2].sgas.span_akt, 12000); // the PID's own factor in its record
    // dev_css still holds the catalytic sensor's gas, range and factor.
    EXPECT_EQ(dev_css.ga, 59);
    EXPECT_EQ(dev_css.mb, 0);
    EXPECT_EQ(dev_css.fact, 1250);
    EXPECT_EQ(CssFactorize(4, 800), 1000);

    ASSERT_EQ(Para_RAM_to_Sen(4), 0);
    u8 buf[64];
    ASSERT_EQ(ReadDirAndPointee(kPlChip, DIR_RANGE(0) + DIR_GAS, buf), 0);
    SEN_GAS_STRUCT stored;
    std::memcpy(&stored, buf, sizeof(stored));
    EXPECT_EQ(stored.ga, 59);
    // Scaled back with 1250: 25000 * 1000 / 1250 = 20000, the unchanged stored span.
    EXPECT_EQ(stored.span_akt, 20000);
}

TEST_F(Memory, LoadErrorsNameTheMissingRecord) {
    const struct {
        u16 removed; // directory entry emptied; 0xFFFF: none
        u8 code;
    } cases[] = {
        {0xFFFF, 0},
        {DIR_MK, 1},
        {DIR_LT, 2},
        {DIR_RANGE(0) + DIR_GAS, 16},
        {DIR_RANGE(0) + DIR_CAL, 32},
        {DIR_RANGE(0) + DIR_ATK, 64},
        {DIR_RANGE(0) + DIR_MTK, 64},
        {DIR_RANGE(0) + DIR_LIN, 128},
    };
    // The codes are bits: head 1, lifetime 2, gas 16, calibration 32, either temperature table 64,
    // and linearisation 128. Each case recreates the devices, because a new SensorWriter starts at
    // 215 again and would overwrite the previous records.
    for (const auto& c : cases) {
        sim_i2c_create_devices();
        SensorWriter w(kEc2Chip);
        w.Sensor(1 << 3 | 1, Gas(56, 1, 300, 0));
        if (c.removed != 0xFFFF)
            w.Empty(c.removed);
        // Return values are ignored here, since the head or lifetime may be the removed record,
        // and that failure is what Para_Sen_to_RAM must report.
        Para_Mk_to_RAM(1);
        Para_Lt_to_RAM(1);
        log.text.clear();
        EXPECT_EQ(Para_Sen_to_RAM(2), c.code) << c.removed;
        EXPECT_EQ(sensors[2].load_error, c.code);
        if (c.code) {
            EXPECT_TRUE(log.contains("*** Para_Sen_to_RAM_EC_PL, Sensor 2, error code " +
                                     std::to_string(c.code) + "\n"))
                << log.text;
        }
    }
    // Sensor number 5 gives 0xFF.
    EXPECT_EQ(Para_Sen_to_RAM(5), 0xFF);
}

TEST_F(Memory, DoubleRangeOfTheFirstSensor) {
    const struct {
        u8 ga1;
        s16 max0, max1;
        s8 range;
    } cases[] = {
        {92, 100, 500, 1}, // same gas, larger second range
        {92, 500, 100, 0},
        {56, 100, 500, 0}, // a second gas: dual sensor
    };
    for (const auto& c : cases) {
        sim_i2c_create_devices();
        SensorWriter w(0xAE);
        // 0xAE is the first sensor's memory here, with a head holding two ranges.
        w.Sensor(1 << 3 | 2, Gas(92, 1, c.max0, 0));
        w.Range(1, Gas(c.ga1, 1, c.max1, 0));
        // SelectEcMb(1) picks range 1 only when both ranges hold the same gas and the second ends
        // higher, and it sets ec1_has_double_range to the same value.
        EXPECT_EQ(SelectEcMb(1), c.range) << (int)c.ga1 << " " << c.max0;
        EXPECT_EQ(ec1_has_double_range, c.range);
        EXPECT_EQ(SelectEcMb(0), 1); // always the second range
    }
}

// ---- calibration history -------------------------------------------------------

TEST_F(Memory, OldFailureMarksMoveIntoTheCalibrationRecord) {
    SensorWriter w(kEc2Chip);
    w.Sensor(1 << 3 | 1, Gas(56, 1, 300, 0));
    // In the old time record a negative entry marks a failure: -5 at index 1 of the first list and
    // -1 at index 2 of the second, matching the logged "Null-Fehler [1]" and "Kal-Fehler [2]".
    SEN_TIME_STRUCT t = {{5, -5, 0}, {0, 0, -1}};
    ASSERT_EQ(I2C_Write_2x(kEc2Chip, TIME_STRUCT_ADDR(0), &t, sizeof(t)), 0);
    Para_Mk_to_RAM(1);
    Para_Lt_to_RAM(1);
    ASSERT_EQ(Para_Sen_to_RAM(2), 0);
    EXPECT_TRUE(log.contains("Sensor 2: Lese Zeitstruktur\n  Kopiere Null-Fehler [1]\n"
                             "  Kopiere Kal-Fehler [2]\n  Entwerte Zeitstruktur\n"
                             "  Schreibe neue Datumsstruktur\n"));
    SEN_CAL_STRUCT cal;
    ASSERT_EQ(Para_Cal_to_RAM(2, &cal), 0);
    // A failure mark is bit 0x8000 set on the stored day; unmarked days keep their value.
    EXPECT_EQ(cal.zero_day[0], 100);
    EXPECT_EQ(cal.zero_day[1], 90 | 0x8000);
    EXPECT_EQ(cal.span_day[2], 81 | 0x8000);
    // Cleared in both copies: it is read only once.
    EXPECT_NE(I2C_Read_2x(kEc2Chip, TIME_STRUCT_ADDR(0), &t, sizeof(t)), 0);
    log.text.clear();
    ASSERT_EQ(Para_Sen_to_RAM(2), 0);
    // A second load finds no valid time record and logs nothing about it.
    EXPECT_FALSE(log.contains("Zeitstruktur"));

    // The newest days come into the working record with their failure bits.
    cal.zero_day[0] = 200 | 0x8000;
    cal.span_day[0] = 201;
    // Written back and loaded again: the working record takes the newest day of each list without
    // its mark, and cal_fail_bits 0x01 records the failed zero day.
    ASSERT_EQ(Para_RAM_to_Cal(2, &cal), 0);
    ASSERT_EQ(Para_Sen_to_RAM(2), 0);
    EXPECT_EQ(sensors[2].zero_day, 200);
    EXPECT_EQ(sensors[2].span_day, 201);
    EXPECT_EQ(sensors[2].cal_fail_bits, 0x01);
    // LastValidCalDate looks at the span days only: the newest unmarked one is 201; once that is
    // marked, 91; with 91 cleared to 0 the remaining 81 is marked, so 0. The unmarked zero day 80
    // is never used.
    EXPECT_EQ(LastValidCalDate(&cal), 201);
    cal.span_day[0] = 0x8000 | 201;
    EXPECT_EQ(LastValidCalDate(&cal), 91);
    cal.span_day[1] = 0;
    EXPECT_EQ(LastValidCalDate(&cal), 0); // the others failed or unset
}

// ---- patches -------------------------------------------------------------------

TEST(Patches, LifetimeLimitOfEarlyHeads) {
    const struct {
        u16 mknr, fdate, max;
    } cases[] = {
        {34301, 10317, 28000}, {38901, 9000, 28000},
        {36905, 10317, 28000}, {34301, 10318, 17000}, // made after March 2008
        {34101, 9000, 17000},
    };
    // Heads 34301, 38901 and 36905 with fdate up to 10317 have their lifetime maximum raised from
    // 17000 to 28000; fdate 10318 or head 34101 leave it at 17000.
    for (const auto& c : cases) {
        phys_mk[1].mknr = c.mknr;
        phys_mk[1].fdate = c.fdate;
        phys_lt[1].max = 17000;
        PatchEcLt(1);
        EXPECT_EQ(phys_lt[1].max, c.max) << c.mknr << " " << c.fdate;
    }
}

TEST(Patches, CatalyticTemperatureTable) {
    const s16 own[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const struct {
        u16 mknr;
        const s16* stored;
        const s16* result;
    } cases[] = {
        {21100, own, atk_mk211}, {21106, atk_mk211_unmodified, atk_mk211},
        {21107, own, own}, // a table of its own is kept
        {22105, own, atk_mk221}, {22101, atk_mk221_unmodified, atk_mk221},
        {22100, own, own},       {23100, own, own},
    };
    // The head number decides: 21100 and 22105 have their own table replaced, 21106 and 22101 have
    // the unmodified table replaced, and 21107, 22100 and 23100 keep theirs.
    for (const auto& c : cases) {
        phys_mk[3].mknr = c.mknr;
        std::memcpy(ec_pl_atk[4], c.stored, sizeof(own));
        PatchPlTk(4);
        EXPECT_EQ(std::memcmp(ec_pl_atk[4], c.result, sizeof(own)), 0) << c.mknr;
    }
}

TEST(Patches, PropaneLinearisation) {
    phys_mk[3].mknr = 22100;
    sensors[4].sgas.ga = 81;
    ec_pl_lin[4][1] = 430;
    // Head 22100 measuring propane (81) gets c3h8_lin, which is 625*i, the same ramp SensorWriter
    // stores; methane keeps its table.
    PatchPlLin(4);
    EXPECT_EQ(std::memcmp(ec_pl_lin[4], c3h8_lin, sizeof(c3h8_lin)), 0);
    for (int i = 0; i < 17; i++)
        EXPECT_EQ(c3h8_lin[i], 625 * i);
    ec_pl_lin[4][1] = 430;
    sensors[4].sgas.ga = 59; // methane keeps its table
    PatchPlLin(4);
    EXPECT_EQ(ec_pl_lin[4][1], 430);
}

TEST_F(Memory, CatalyticExtensionIsCreatedWhenMissing) {
    const struct {
        u8 pending, variant;
        u8 pwm2, pwm1, offset2;
        s8 mvoltage;
    } cases[] = {
        {0, 0, 100, 100, 0, 45},
        {0, 1, 100, 100, 0, 75},
        {1, 0, 120, 90, 7, 45}, // values waiting in the internal data
    };
    for (const auto& c : cases) {
        // Fresh devices for each case, so the extension is always missing and has to be created.
        sim_i2c_create_devices();
        i2c_int[INT_PL_PENDING] = c.pending;
        i2c_int[INT_PL_ZERO_PWM2] = 120;
        i2c_int[INT_PL_ZERO_PWM1] = 90;
        i2c_int[INT_PL_ZERO_OFFSET2] = 7;
        // Without a pending value the extension gets pwm 100 and 100, offset 0, and mvoltage 45 or
        // 75 depending on pl.variant; with INT_PL_PENDING set it takes the three internal values
        // and clears the flag.
        pl.variant = c.variant;
        ASSERT_EQ(Para_Pl_Extra_to_RAM(), 0);
        EXPECT_EQ(pl_extra.version, 1);
        EXPECT_EQ(pl_extra.zero_pwm2, c.pwm2);
        EXPECT_EQ(pl_extra.zero_pwm1, c.pwm1);
        EXPECT_EQ(pl_extra.zero_offset2, c.offset2);
        EXPECT_EQ(pl_extra.mvoltage, c.mvoltage);
        EXPECT_EQ(i2c_int[INT_PL_PENDING], 0);
        // The new extension is entered in the directory: 18 bytes at PL_EXT_ADDR.
        ASSERT_EQ(ReadDir(kPlChip, DIR_PL), 0);
        EXPECT_EQ(dir.len, 18);
        EXPECT_EQ(dir.ptr, PL_EXT_ADDR);
    }
    EXPECT_TRUE(log.contains("UpdatePlEepExtension\n"));
}

// ---- alarm sets ----------------------------------------------------------------

TEST_F(Memory, DecimalAdjustmentOfTheAlarmSet) {
    const struct {
        s8 set_pot, sensor_pot;
        s16 in, out;
        u8 result, flags;
    } cases[] = {
        {-1, 0, 55, 5, 0, 0}, // one decimal fewer: divided by 10
        {-2, 0, 1234, 12, 0, 0},
        {0, -1, 55, 550, 0, 0},
        {0, -2, 55, 5500, 0, 0},
        {-1, -1, 55, 55, 0, 0},
        {-3, 0, 55, 55, 0, SEN_PARA_DERIVED}, // beyond 100: only the exponent
        {2, -1, 55, 55, 0, SEN_PARA_DERIVED},
    };
    // The set's exponent is compared with the sensor's. A difference of one or two decimals scales
    // every threshold by 10 or 100, either dividing with truncation (55 to 5, 1234 to 12) or
    // multiplying (55 to 5500). A difference of three or more only takes the sensor's exponent and
    // flags the set derived.
    for (const auto& c : cases) {
        sensors[1].sgas = Gas(92, 1, 30000, c.sensor_pot);
        sensors[1].para_flags = 0;
        I2C_GAS_STRUCT& g = i2c_gas[1];
        g = gastab_empty;
        g.ga = 92;
        g.ge = 1;
        g.pot = c.set_pot;
        // All six thresholds get the same value, so one loop checks the scaling of each.
        g.a0 = g.a1 = g.a2 = g.stel = g.twa = g.cgas = c.in;
        EXPECT_EQ(Para_Gastab_to_RAM(1), c.result);
        EXPECT_EQ(g.pot, c.sensor_pot);
        for (s16 v : {(s16)g.a0, (s16)g.a1, (s16)g.a2, (s16)g.stel, (s16)g.twa, (s16)g.cgas})
            EXPECT_EQ(v, c.out) << (int)c.set_pot << " -> " << (int)c.sensor_pot;
        EXPECT_EQ(sensors[1].para_flags, c.flags) << (int)c.set_pot;
    }
    i2c_gas[1].pot = 2;
    // AdjustGastabPot returns 2 when only the exponent changed (2 to -1, three decimals) and 0
    // when it scaled (-1 to -2).
    EXPECT_EQ(AdjustGastabPot(1, -1), 2);
    EXPECT_EQ(i2c_gas[1].pot, -1);
    EXPECT_EQ(AdjustGastabPot(1, -2), 0);
}

TEST_F(Memory, ThresholdsAreClippedToTheRange) {
    sensors[3].sgas = Gas(89, 2, 250, -1);
    phys_mk[2].styp_gase = 2 << 3 | 1;
    // Fields in order: gas, unit, exponent, LEL, a0, a1, a2, two further fields, cgas, and a last
    // one. a2 of 400 lies above the range end 250, so it is clipped and the set flagged derived.
    i2c_gas[3] = {89, 2, -1, 0, 190, 170, 400, 0, 0, 209, 0};
    EXPECT_EQ(Para_Gastab_to_RAM(3), 0);
    EXPECT_EQ(i2c_gas[3].a2, 250);
    EXPECT_EQ(sensors[3].para_flags, SEN_PARA_DERIVED);
    // Methane in %LEL: at most 60 %LEL.
    sensors[4].sgas = Gas(59, 3, 1000, -1);
    // With exponent -1, a2 of 800 (80.0 %LEL) is cut to 600.
    i2c_gas[4] = {59, 3, -1, 44, 200, 400, 800, 0, 0, 680, 0};
    EXPECT_EQ(Para_Gastab_to_RAM(4), 0);
    EXPECT_EQ(i2c_gas[4].a2, 600);
}

TEST_F(DefaultImage, AlarmSetOfANewGasComesFromTheLibraryOrIsDerived) {
    LoadBasics();
    struct Case {
        u8 sensor, ga, ge;
        s16 mbe_max;
        s8 pot;
        u8 result, flags;
        I2C_GAS_STRUCT set;
    };
    const Case cases[] = {
        // The library's CO entry.
        {2, 56, 1, 300, 0, 0, SEN_PARA_DEFAULT, {56, 1, 0, 0, 30, 60, 0, 0, 0, 200, 0}},
        // The library's H2S entry, one decimal fewer.
        {1, 92, 1, 100, 0, 0, SEN_PARA_DEFAULT, {92, 1, 0, 0, 5, 10, 0, 0, 0, 50, 0}},
        // CO2 has a built-in set.
        {2, 55, 2, 500, -2, 0, SEN_PARA_DEFAULT, {55, 2, -2, 0, 50, 100, 0, 0, 0, 300, 0}},
        // Acetone is not in the library: thresholds from the range, none at level 3.
        {1, 1, 1, 2000, 0, 0, SEN_PARA_DERIVED, {1, 1, 0, 0, 20, 20, 0, 0, 0, 400, 0}},
        // The catalytic sensor switched to methane gets the factory set.
        {4, 59, 3, 1000, -1, 0, 0, {59, 3, -1, 44, 200, 400, 600, 0, 0, 680, 0}},
        // Propane: the built-in set, LEL from the table.
        {4, 81, 3, 1000, -1, 0, 0, {81, 3, -1, 17, 200, 400, 600, 0, 0, 500, 0}},
    };
    // Each case starts from an empty set and cleared flags, so the result shows where the set came
    // from: the library (SEN_PARA_DEFAULT), derivation from the range (SEN_PARA_DERIVED), or, for
    // sensor 4, the factory set without a flag. Acetone with a range end of 2000 gets a0 and a1 of
    // 20 and cgas 400.
    for (const Case& c : cases) {
        sensors[c.sensor].sgas = Gas(c.ga, c.ge, c.mbe_max, c.pot);
        sensors[c.sensor].para_flags = 0;
        sensors[c.sensor].load_error = 0;
        i2c_gas[c.sensor] = gastab_empty;
        EXPECT_EQ(Para_Gastab_to_RAM(c.sensor), c.result) << (int)c.ga;
        EXPECT_EQ(sensors[c.sensor].para_flags, c.flags) << (int)c.ga;
        EXPECT_EQ(std::memcmp(&i2c_gas[c.sensor], &c.set, sizeof(c.set)), 0)
            << (int)c.ga << ": a0 " << i2c_gas[c.sensor].a0 << " a1 " << i2c_gas[c.sensor].a1
            << " cgas " << i2c_gas[c.sensor].cgas << " lel " << (int)i2c_gas[c.sensor].lel;
    }
    // A gas without a name cannot be given a set.
    sensors[2].sgas = Gas(200, 1, 100, 0);
    sensors[2].load_error = 0;
    i2c_gas[2] = gastab_empty;
    // 255 is also stored as the sensor's load_error.
    EXPECT_EQ(Para_Gastab_to_RAM(2), 255);
    EXPECT_EQ(sensors[2].load_error, 255);
}

TEST_F(DefaultImage, StoringAnAlarmSetUpdatesItsLibraryEntry) {
    LoadBasics();
    I2C_GAS_STRUCT set = {56, 1, 0, 0, 25, 50, 0, 0, 0, 150, 0};
    i2c_gas[2] = set;
    // Storing sensor 2's set writes its own entry 2 and the library entry 13 for gas 56 in unit 1;
    // Para_Gastab_Search finds 13 for that pair and gives 255 for a unit the library lacks.
    ASSERT_EQ(Para_RAM_to_Gastab(2), 0);
    I2C_GAS_STRUCT g;
    ASSERT_EQ(Para_Gastab_Read(2, &g), 0);
    EXPECT_EQ(std::memcmp(&g, &set, sizeof(g)), 0);
    ASSERT_EQ(Para_Gastab_Read(13, &g), 0);
    EXPECT_EQ(std::memcmp(&g, &set, sizeof(g)), 0);
    EXPECT_EQ(Para_Gastab_Search(56, 1, nullptr), 13);
    EXPECT_EQ(Para_Gastab_Search(56, 2, nullptr), 255);
    // The catalytic set is entry 4 only.
    i2c_gas[4].a0 = 150;
    // For sensor 4 only entry 4 is written, so the library's methane entry 6 keeps a0 200.
    ASSERT_EQ(Para_RAM_to_Gastab(4), 0);
    ASSERT_EQ(Para_Gastab_Read(4, &g), 0);
    EXPECT_EQ(g.a0, 150);
    ASSERT_EQ(Para_Gastab_Read(6, &g), 0);
    EXPECT_EQ(g.a0, 200);
}

TEST_F(Memory, FactoryGasTablesOfBothRegions) {
    // Entry, gas, unit, pot, then region 0 / region 0x11: lel, a0, a1, a2, cgas.
    struct Row {
        u8 k, ga, ge;
        s8 pot;
        s16 eu[5], us[5];
    };
    const Row rows[] = {
        {4, 59, 3, -1, {44, 200, 400, 600, 680}, {50, 100, 200, 600, 500}},
        {5, 55, 2, -2, {0, 50, 100, 0, 300}, {0, 50, 100, 0, 300}},
        {6, 59, 3, -1, {44, 200, 400, 600, 680}, {50, 100, 200, 600, 500}},
        {8, 6, 1, 0, {0, 20, 40, 0, 100}, {0, 25, 50, 0, 100}},
        {9, 23, 1, -1, {0, 5, 10, 0, 100}, {0, 5, 10, 0, 50}},
        {10, 25, 1, -1, {0, 100, 200, 0, 100}, {0, 50, 100, 0, 100}},
        {11, 26, 1, -1, {0, 100, 200, 0, 100}, {0, 50, 100, 0, 500}},
        {12, 44, 1, -1, {0, 20, 40, 0, 100}, {0, 20, 50, 0, 100}},
        {13, 56, 1, 0, {0, 30, 60, 0, 200}, {0, 35, 200, 0, 200}},
        {14, 89, 2, -1, {0, 190, 170, 230, 209}, {0, 195, 170, 235, 209}},
        {15, 90, 1, -1, {0, 10, 20, 0, 100}, {0, 20, 50, 0, 50}},
        {16, 92, 1, -1, {0, 50, 100, 0, 500}, {0, 100, 150, 0, 200}},
        {17, 94, 1, -1, {0, 50, 100, 0, 250}, {0, 30, 50, 0, 100}},
        {18, 95, 1, -1, {0, 250, 500, 0, 250}, {0, 250, 500, 0, 500}},
        {19, 104, 1, 0, {0, 1000, 1500, 2000, 1000}, {0, 1000, 1500, 2000, 1000}},
        {20, 104, 2, -2, {0, 40, 80, 200, 200}, {0, 20, 40, 60, 100}},
        {21, 107, 1, -2, {0, 10, 20, 0, 70}, {0, 10, 20, 0, 70}},
        {22, 108, 1, -2, {0, 10, 20, 0, 100}, {0, 10, 20, 0, 100}},
        {23, 109, 1, -2, {0, 30, 60, 0, 500}, {0, 30, 100, 0, 500}},
        {24, 110, 1, -1, {0, 50, 100, 0, 50}, {0, 50, 100, 0, 50}},
        {25, 112, 1, -2, {0, 30, 60, 0, 100}, {0, 10, 30, 0, 100}},
        {26, 125, 6, -1, {0, 250, 500, 0, 370}, {0, 250, 500, 0, 370}},
    };
    // INT_LOCALE 0x11 selects each row's second column and 0x00 the first; each locale starts from
    // fresh devices, and entries not listed read as gastab_empty.
    for (u8 locale : {0x00, 0x11}) {
        sim_i2c_create_devices();
        i2c_int[INT_LOCALE] = locale;
        ASSERT_EQ(Para_Gastab_Set(), 0);
        I2C_GAS_STRUCT g;
        u8 k = 0;
        for (const Row& r : rows) {
            const s16* v = locale == 0x11 ? r.us : r.eu;
            for (; k < r.k; k++) { // entries between the rows are empty
                ASSERT_EQ(Para_Gastab_Read(k, &g), 0);
                EXPECT_EQ(std::memcmp(&g, &gastab_empty, sizeof(g)), 0) << (int)k;
            }
            ASSERT_EQ(Para_Gastab_Read(k, &g), 0);
            const I2C_GAS_STRUCT want = {r.ga, r.ge, r.pot, (u8)v[0], v[1], v[2],
                                         v[3], 0,    0,     v[4],     0};
            EXPECT_EQ(std::memcmp(&g, &want, sizeof(g)), 0) << (int)locale << " entry " << (int)k;
            k++;
        }
        for (; k < GASTAB_ENTRIES; k++) {
            ASSERT_EQ(Para_Gastab_Read(k, &g), 0);
            EXPECT_EQ(std::memcmp(&g, &gastab_empty, sizeof(g)), 0) << (int)k;
        }
        // Each entry has its mirror, 1024 bytes above.
        EXPECT_EQ(Raw(EEP_GASTAB_ADDR(16), 20), Raw(EEP_GASTAB_ADDR(16) + 1024, 20));
    }
    EXPECT_TRUE(log.contains("Setting Gastab\n"));
    // Entry 34 gives 255.
    EXPECT_EQ(Para_Gastab_Read(34, nullptr), 255);
}

TEST_F(Memory, FailedGasTableReadGivesZeros) {
    I2C_GAS_STRUCT g = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The fresh memory holds no valid entry 3, so the read's check fails with 0x80 and the output
    // is overwritten with gastab_empty rather than left as it was.
    EXPECT_EQ(Para_Gastab_Read(3, &g), 0x80);
    EXPECT_EQ(std::memcmp(&g, &gastab_empty, sizeof(g)), 0);
}

// ---- internal data -------------------------------------------------------------

TEST_F(Memory, InternalDataVersionSixteenIsInvalid) {
    i2c_int[INT_VERSION] = 16;
    IntSet16(INT_UREF, 2450);
    i2c_int[INT_SENSOR_ENABLE] = 30;
    i2c_int[INT_CONTRAST] = 12;
    i2c_int[7] = 5;
    i2c_int[INT_LOCALE] = 0x12;
    // Written without the protection so that the invalid version reaches the memory; stored keeps
    // the raw record plus the two bytes after it.
    ASSERT_EQ(Para_Intern_Write_Unprotected(), 0);
    const std::vector<u8> stored = Raw(0, INT_SIZE + 2);

    // Version 16 counts as damaged: the read returns 1, sets err_int and installs defaults
    // (reference 2440, contrast 8, sensors disabled, language and region 0), but does not set
    // DEV_ERR_INTERN.
    EXPECT_EQ(Para_Intern_Read(), 1);
    EXPECT_EQ(IntGet16(INT_UREF), 2440);
    EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], 0);
    EXPECT_EQ(i2c_int[INT_CONTRAST], 8);
    EXPECT_EQ(i2c_int[7], 0);
    EXPECT_EQ(sprache, 0);
    EXPECT_EQ(device.lel_standard, 0);
    EXPECT_EQ(err_int, 1);
    EXPECT_EQ(device.errors & DEV_ERR_INTERN, 0); // the defaults run the device
    // A damaged record is not written over by an ordinary write.
    EXPECT_EQ(Para_Intern_Write(), 1);
    EXPECT_EQ(Raw(0, INT_SIZE + 2), stored);
    // Version 15 is still good.
    i2c_int[INT_VERSION] = 15;
    ASSERT_EQ(Para_Intern_Write_Unprotected(), 0);
    EXPECT_EQ(Para_Intern_Read(), 0);
    EXPECT_EQ(err_int, 0);
}

TEST_F(Memory, InternalDataIsTidiedWhenRead) {
    const struct {
        u8 locale, language, region;
        u8 name_in, name_out;
    } cases[] = {
        {0x00, 0, 0, 200, 200}, {0x12, 2, 1, 3, 203},   {0x11, 1, 1, 0, 200},
        {0x13, 0, 1, 209, 209}, {0x21, 1, 0, 199, 143}, // values above the limits become 0
    };
    // Version 5 is valid. The locale byte holds sprache in the low nibble and lel_standard in the
    // high nibble; reading splits it again, and in these cases language 3 and region 2 become 0.
    // Name text 3 reads as 203, 0 as 200 and 199 as 143, while 200 and 209 are kept.
    for (const auto& c : cases) {
        i2c_int[INT_VERSION] = 5;
        i2c_int[INT_NAME_TEXT] = c.name_in;
        i2c_int[INT_AUTOCAL_GAS] = 0x83;
        // The locale byte is stored from sprache and lel_standard on writing.
        sprache = c.locale & 0x0F;
        device.lel_standard = c.locale >> 4;
        ASSERT_EQ(Para_Intern_Write_Unprotected(), 0);
        EXPECT_EQ(Raw(INT_LOCALE, 1)[0], c.locale);
        ASSERT_EQ(Para_Intern_Read(), 0);
        EXPECT_EQ(sprache, c.language) << std::hex << (int)c.locale;
        EXPECT_EQ(device.lel_standard, c.region) << std::hex << (int)c.locale;
        EXPECT_EQ(i2c_int[INT_NAME_TEXT], c.name_out);
        // Reading clears the top bit of INT_AUTOCAL_GAS, so 0x83 becomes 0x03.
        EXPECT_EQ(i2c_int[INT_AUTOCAL_GAS], 0x03);
    }
}

TEST_F(Memory, InternalDataDefaults) {
    sprache = 2;
    device.lel_standard = 1;
    // The defaults include version 5, locale 0x12 built from sprache 2 and lel_standard 1, the
    // reference 2440 stored low byte first at offsets 8 and 9, and the sensors disabled.
    ASSERT_EQ(Para_Intern_Set(), 0);
    std::vector<u8> r = Raw(0, INT_SIZE);
    const struct {
        u8 ofs, value;
    } bytes[] = {{0, 5},    {1, 2},    {6, 0x12},   {8, 2440 & 0xFF}, {9, 2440 >> 8},
                 {11, 44},  {12, 1},   {13, 100},   {15, 100},        {17, 3},
                 {64, 128}, {66, 223}, {68, 8},     {98, 200},        {99, 60},
                 {102, 0},  {106, 4},  {107, 0xFF}, {113, 0xFF},      {123, 1}};
    for (const auto& b : bytes)
        EXPECT_EQ(r[b.ofs], b.value) << (int)b.ofs;
    // The next inspection is one year ahead: 31536000 s is 365 days of 86400 s.
    EXPECT_EQ(IntGet32(INT_NEXT_INSPECTION), GetSeconds() + 31536000u);
    EXPECT_EQ(r[INT_SENSOR_ENABLE], 0);
    // The record has its mirror.
    EXPECT_EQ(Raw(0, INT_SIZE + 2), Raw(1024, INT_SIZE + 2));
}

// ---- texts ---------------------------------------------------------------------

TEST_F(Memory, TextsAndTheirPlaces) {
    const struct {
        u8 t;
        unsigned addr;
    } cases[] = {{0, 2048}, {99, 2048 + 18 * 99}, {200, 4064}, {209, 4064 - 18 * 9}};
    char text[TEXT_SIZE];
    const std::string sixteen = "Shaft 7, level 2";
    for (const auto& c : cases) {
        // At most 16 characters are kept, without a terminating zero.
        ASSERT_EQ(Para_Text_Write(c.t, "Shaft 7, level 2 and more"), 0);
        EXPECT_EQ(Raw(c.addr, 16), std::vector<u8>(sixteen.begin(), sixteen.end()));
        ASSERT_EQ(Para_Text_Read(c.t, text), 0);
        EXPECT_EQ(std::string(text, 16), "Shaft 7, level 2");
    }
    // Numbers 100..199 and 210 upward are refused with 1: reading fills in blanks, and writing is
    // refused too.
    for (u8 t : {150, 100, 199, 210}) {
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(Para_Text_Read(t, text), 1) << (int)t;
        EXPECT_EQ(std::string(text), std::string(15, ' '));
        EXPECT_EQ(Para_Text_Write(t, "X"), 1);
    }
    // A text that does not read gives blanks and the read's code.
    EXPECT_EQ(Para_Text_Read(50, text), 0x80);
    EXPECT_EQ(std::string(text), std::string(15, ' '));

    // The default texts number themselves by their index within the block (4 gives 04, 201 gives
    // 01); 207 stays blank.
    ASSERT_EQ(Para_Text_Set(), 0);
    ASSERT_EQ(Para_Text_Read(4, text), 0);
    EXPECT_EQ(std::string(text), "POSITION 04    ");
    ASSERT_EQ(Para_Text_Read(201, text), 0);
    EXPECT_EQ(std::string(text), "NAME 01        ");
    ASSERT_EQ(Para_Text_Read(207, text), 0);
    EXPECT_EQ(std::string(text), std::string(15, ' '));
}

// ---- service visit -------------------------------------------------------------

TEST_F(DefaultImage, ServiceRestoreUndoesOnlyTheMarkedChanges) {
    LoadBasics();
    ASSERT_EQ(Para_Intern_Read(), 0);
    for (u8 s = 1; s < NSENSORS; s++)
        ASSERT_EQ(Para_Sen_to_RAM(s), 0);
    i2c_gas[2].a0 = 99;
    sensors[2].sgas.span_akt = 1;
    i2c_gas[3].a0 = 99; // changed, but not marked
    i2c_int[INT_CONTRAST] = 3;
    // Only sensor 2's gas set and span and the device's internal data are marked; the change to
    // sensor 3's set is unmarked and must survive.
    srv_changes[2] = SRV_CHG_GASTAB | SRV_CHG_SPAN;
    srv_changes[SRV_CHG_DEVICE] = SRV_CHG_INTERN;
    log.text.clear();
    EXPECT_EQ(ServiceRestore(), 0);
    EXPECT_EQ(i2c_gas[2].a0, 30);
    // The values come back from the stored records: a0 30 and span_akt 21429 from the image, and
    // contrast 8.
    EXPECT_EQ(sensors[2].sgas.span_akt, 21429);
    EXPECT_EQ(i2c_gas[3].a0, 99);
    EXPECT_EQ(i2c_int[INT_CONTRAST], 8);
    EXPECT_TRUE(log.contains("Restoring gas table 2\n"));
    EXPECT_TRUE(log.contains("Restoring sensor data 2\n"));
    EXPECT_TRUE(log.contains("Restoring internal data\n"));
    EXPECT_FALSE(log.contains("Restoring gas table 3"));
    EXPECT_FALSE(log.contains("Restoring time"));
    // A restore clears every mark, so a second call restores nothing.
    for (u8 c : srv_changes)
        EXPECT_EQ(c, 0);
    log.text.clear();
    EXPECT_EQ(ServiceRestore(), 0);
    EXPECT_FALSE(log.contains("Restoring"));
}

// A stored alarm set that cannot be read back must not become zeros in use:
// thresholds at the range start switch the sensor's alarms off.
TEST_F(DefaultImage, FailedRestoreOfAnAlarmSetKeepsTheSetInUse) {
    LoadBasics();
    // Byte 3 of entry 2 is altered in both copies (the mirror lies 1024 above), so neither copy
    // passes its check.
    for (unsigned a : {EEP_GASTAB_ADDR(2) + 3, EEP_GASTAB_ADDR(2) + 1024 + 3})
        ASSERT_EQ(eep_int->setByte(a, (uint8_t)(eep_int->data()[a] ^ 0x5A)), 0);
    const I2C_GAS_STRUCT before = i2c_gas[2];
    ASSERT_NE(before.ga, 0);
    i2c_gas[2].a0 = 99;
    srv_changes[2] = SRV_CHG_GASTAB;
    // The restore fails, yet the set in use, including the edited a0, stays in place instead of
    // becoming zeros, and the mark is cleared all the same.
    EXPECT_NE(ServiceRestore(), 0);
    EXPECT_EQ(i2c_gas[2].ga, before.ga);
    EXPECT_EQ(i2c_gas[2].ge, before.ge);
    EXPECT_EQ(i2c_gas[2].a0, 99);
    EXPECT_EQ(i2c_gas[2].a1, before.a1);
    EXPECT_EQ(srv_changes[2], 0);
}

// Restoring the time reads the clock chip back; a chip that lost its time or
// cannot be read gives no time to restore: the restore fails and the clock
// error is marked, as at start-up.
TEST_F(DefaultImage, RestoringTheTimeFromAChipThatLostItFails) {
    enum Chip { kRunning, kLost, kMissing };
    const u32 chip_time = 1450000000UL, edited = 1460000000UL;
    const struct {
        Chip chip;
        bool failed;
        u32 time;
    } cases[] = {
        {kRunning, false, chip_time},
        {kLost, true, CLK_FALLBACK_TIME},
        {kMissing, true, edited}, // nothing read: the time is left as it is
    };
    for (const auto& c : cases) {
        sim_i2c_create_devices();
        // The clock chip holds chip_time at the start of each case.
        ASSERT_EQ(ClockWrite(chip_time), 0);
        if (c.chip == kLost) {
            // month13 overwrites the chip's seven time registers from 2 with an impossible date,
            // standing for a chip that lost its time.
            const u8 month13[7] = {0x00, 0x00, 0x12, 0x01, 0x00, 0x13, 0x26};
            ASSERT_EQ(I2C_Write(I2C_RTC, 2, month13, 7, 'W'), 0);
        } else if (c.chip == kMissing) {
            // Only the internal memory stays on the bus, so the clock chip does not answer.
            sim_i2c_bus.detachAll();
            sim_i2c_bus.attachSlave(eep_int.get());
        }
        device.errors = 0;
        // The device time is set away from the chip's time before the restore.
        SetSeconds(edited);
        srv_changes[SRV_CHG_DEVICE] = SRV_CHG_TIME;
        EXPECT_EQ(ServiceRestore() != 0, c.failed) << c.chip;
        // The one-second margin allows for a tick passing during the restore.
        EXPECT_GE(GetSeconds(), c.time) << c.chip;
        EXPECT_LE(GetSeconds(), c.time + 1) << c.chip;
        // DEV_ERR_CLOCK is set only when the restore failed.
        EXPECT_EQ(device.errors, c.failed ? DEV_ERR_CLOCK : 0) << c.chip;
        EXPECT_EQ(srv_changes[SRV_CHG_DEVICE], 0);
    }
}
