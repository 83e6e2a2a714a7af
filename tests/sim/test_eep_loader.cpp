/*
 * Tests how the simulator fills the internal EEPROM and then adjusts it at start-up. The Loader
 * tests run in a fresh temporary working directory with fresh options and devices. They check
 * which source wins: the built-in resource or a file under EEPROMs/. They also check where sensor
 * images land, what LoadFromFile returns for raw and description files, and how gas-table
 * overrides are written twice, 1024 bytes apart. The Modify tests zero the internal data and set
 * the clock to a fixed `now`, so every date-derived value can be checked by exact arithmetic.
 */
#include "LogCapture.h"
#include "MdfBase.h"
#include "SimClock.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimHost.h"
#include "SimI2C.h"
#include "SimModify.h"
#include "SimOptions.h"
#include "cnv.h"
#include "eep.h"
#include "hardware.h"
#include "main.h"
#include "sensor.h"
#include "sim_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// With K730_TEST_DATA set, the data lives beside that directory; otherwise two levels above this
// source file. For example, __FILE__ "x/tests/sim/test_eep_loader.cpp" gives
// "x/tests/sim/../../data/eeprom/<name>".
std::string DataFile(const std::string& name) {
    const char* tests = std::getenv("K730_TEST_DATA");
    std::string here = __FILE__;
    std::string dir =
        tests ? std::string(tests) + "/.." : here.substr(0, here.rfind('/')) + "/../..";
    return dir + "/data/eeprom/" + name;
}

// An ASSERT failure here returns only from this helper, so the calling test goes on and fails at
// its own checks.
void WriteFile(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // For empty data the write is skipped but the file is still created with zero length, which
    // the empty.bin case needs.
    if (!data.empty()) {
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
}

// Runs in a fresh working directory (the loader looks for EEPROMs/ there)
// with fresh memories and options.
class Loader : public ::testing::Test {
protected:
    // The old directory is saved before chdir so TearDown can return to it; options are reset
    // before the devices are recreated, which starts them erased.
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        char tmpl[] = "/tmp/k730_loader_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        SimResetOptions();
        sim_i2c_create_devices();
        // Points into the resource table; Builtin() copies it, so tests compare against an
        // unchanged reference.
        builtin_ = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(builtin_, nullptr);
    }
    void TearDown() override {
        // The directory is left before it is deleted, so the next test does not start in a removed
        // working directory.
        ASSERT_EQ(chdir(old_cwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        sim_i2c_bus.detachAll();
    }
    // Copies the 32768 bytes of the internal memory, the size named in the loader's own
    // short-image message.
    Bytes Memory() const { return Bytes(eep_int->data(), eep_int->data() + 32768); }
    Bytes Builtin() const { return Bytes(builtin_->data, builtin_->data + builtin_->size); }
    // Offsets at which the memory differs from `ref`.
    std::vector<unsigned> Changed(const Bytes& ref) const {
        std::vector<unsigned> at;
        Bytes now = Memory();
        for (unsigned i = 0; i < now.size(); i++)
            if (now[i] != ref[i])
                at.push_back(i);
        return at;
    }

    std::string dir_;
    char old_cwd_[4096];
    const SimResource* builtin_ = nullptr;
    LogCapture log;
};

} // namespace

// The fresh directory has no EEPROMs/ folder, so the loader falls back to the resource and logs
// exactly one line.
TEST_F(Loader, BuiltInImageWithoutAnImageFile) {
    SimLoadEeproms();
    EXPECT_EQ(log.text, "Loading EEP Int1 from resource.\n");
    EXPECT_EQ(Memory(), Builtin());
}

TEST_F(Loader, ImageFileWinsOverTheBuiltInImage) {
    ASSERT_EQ(mkdir("EEPROMs", 0777), 0);
    // The pattern i*7+3 taken mod 256 makes the file differ from the built-in image, so a match
    // proves it came from the file.
    Bytes image(32768);
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (unsigned char)(i * 7 + 3);
    WriteFile("EEPROMs/eep_int_non_smart.bin", image);
    SimLoadEeproms();
    EXPECT_EQ(log.text, "Loading EEP Int1 from file EEPROMs/eep_int_non_smart.bin.\n");
    EXPECT_EQ(Memory(), image);
}

// The EC1 area is 4096..6143; of the 4096-byte file only the first 2048 bytes are used, and
// everything else must equal the built-in image.
TEST_F(Loader, SensorImageFillsOnlyItsArea) {
    WriteFile("ec1.bin", Bytes(4096, 0x5A));
    std::snprintf(sim_options.ec1_image, SIM_PATH_MAX, "ec1.bin");
    SimLoadEeproms();
    Bytes mem = Memory();
    Bytes builtin = Builtin();
    for (unsigned i = 0; i < mem.size(); i++) {
        const unsigned char want = i >= 4096 && i < 6144 ? 0x5A : builtin[i];
        ASSERT_EQ(mem[i], want) << "byte " << i;
    }
}

// The CC area starts at 12288 and is checked against MdfBase's own conversion of the same file;
// everything from 14336 on must stay built-in.
TEST_F(Loader, SensorImagesFromDescriptionFiles) {
    const std::string path = DataFile("ec2_co.mdf");
    orn::MdfBase mdf;
    mdf.readMdfFromFile(path);
    std::snprintf(sim_options.cc_image, SIM_PATH_MAX, "%s", path.c_str());
    SimLoadEeproms();
    const Bytes mem = Memory();
    const Bytes builtin = Builtin();
    EXPECT_EQ(Bytes(mem.begin() + 12288, mem.begin() + 14336),
              Bytes(mdf.memory().data(), mdf.memory().data() + 2048));
    EXPECT_EQ(Bytes(mem.begin() + 14336, mem.end()), Bytes(builtin.begin() + 14336, builtin.end()));
}

// The built-in image is loaded first, so "unchanged" has a known reference; rfind(...,0)==0 checks
// that stderr begins with the prefix.
TEST_F(Loader, BrokenDescriptionIsReportedAndLoadsNothing) {
    WriteFile("broken.mdf", Bytes{'[', 'e', 'c', 'm', 'k', '\n', 'x', '\n'});
    eep_int->loadFromMemory(builtin_->data, 0, builtin_->size);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadFromFile(eep_int.get(), "broken.mdf", 4096, 2048), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Error converting mdf->bin: ", 0), 0u) << err;
    EXPECT_EQ(Memory(), Builtin());
}

// Return codes: 0 for loaded, -1 for a raw file that cannot be used, 1 for a description that
// cannot be converted. Length 0 takes the whole file and length 4 clips it to four bytes.
TEST_F(Loader, RawFileCases) {
    WriteFile("ten.bin", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    WriteFile("empty.bin", Bytes{});
    ASSERT_EQ(mkdir("adir", 0777), 0);
    ASSERT_EQ(mkdir("adir.mdf", 0777), 0);
    struct Case {
        const char* path;
        unsigned offset, length;
        int result;
        Bytes at_offset; // what the memory then holds from offset on
    };
    const Case cases[] = {
        {"ten.bin", 100, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF}},
        {"ten.bin", 200, 4, 0, {1, 2, 3, 4, 0xFF}},
        {"ten.bin", 32764, 0, 0, {1, 2, 3, 4}}, // the rest falls beyond the memory
        {"empty.bin", 300, 0, 0, {0xFF}},
        {"missing.bin", 400, 0, -1, {0xFF}},
        {"adir", 400, 0, -1, {0xFF}},
        {"", 400, 0, -1, {0xFF}},
        // A description that cannot be read is a conversion failure.
        {"adir.mdf", 400, 0, 1, {0xFF}},
        {"missing.mdf", 400, 0, 1, {0xFF}},
    };
    // Stderr is captured over all cases: only the two description failures print, and raw-file
    // failures stay silent.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Recreated for each case so every case starts from an erased memory and its writes cannot
        // leak into the next.
        sim_i2c_create_devices(); // erased: 0xFF
        EXPECT_EQ(LoadFromFile(eep_int.get(), c.path, c.offset, c.length), c.result) << c.path;
        Bytes mem = Memory();
        EXPECT_EQ(Bytes(mem.begin() + c.offset, mem.begin() + c.offset + c.at_offset.size()),
                  c.at_offset)
            << c.path << " at " << c.offset;
        // Counts the bytes that are not 0xFF over the whole memory; no file holds more than 10
        // bytes, so anything beyond that was written outside the target.
        size_t written = 0;
        for (unsigned char b : mem)
            written += b != 0xFF;
        EXPECT_LE(written, 10u) << c.path;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error converting mdf->bin: Not a regular file: adir.mdf\n"
              "Error converting mdf->bin: Read error\n");
}

TEST_F(Loader, GasTableOverrideOfTheCatalyticSensor) {
    // Entry 4 starts at 256+22*4=344 and its mirror at 344+1024=1368; only those two 20-byte
    // ranges may change.
    sim_options.gas_table[4] = {1, 81, 3, -1};
    SimLoadEeproms();
    std::vector<unsigned> changed = Changed(Builtin());
    ASSERT_FALSE(changed.empty());
    for (unsigned at : changed)
        EXPECT_TRUE((at >= 344 && at <= 363) || (at >= 1368 && at <= 1387)) << at;

    // The firmware reads the entry with a valid check, from either copy.
    sim_use_virtual_clock(0);
    sim_core.running = 1;
    sim_core.init();
    I2C_GAS_STRUCT g;
    ASSERT_EQ(Para_Gastab_Read(4, &g), 0);
    // The override's last value, -1, lands as the byte 255, as the fourth field here.
    const I2C_GAS_STRUCT want = {81, 3, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&g, &want, sizeof(g)), 0);
    // With the main copy spoilt, the read must still succeed from the mirror at +1024.
    eep_int->setByte(344, 0); // the main copy spoilt: the mirror still reads
    ASSERT_EQ(Para_Gastab_Read(4, &g), 0);
    EXPECT_EQ(g.ga, 81);
    sim_core.running = 0;
    sim_use_wall_clock();
}

TEST_F(Loader, GasTableOverridesOfEverySensor) {
    // Entry k sits at 256+22k; for k=2 that is 300, holding 92 at 300 and 20 at 303, mirrored at
    // 1324.
    for (int k = 0; k < 5; k++)
        sim_options.gas_table[k] = {1, 90 + k, 1, 10 * k};
    SimLoadEeproms();
    Bytes mem = Memory();
    for (int k = 0; k < 5; k++) {
        const unsigned b = 256 + 22 * k;
        EXPECT_EQ(mem[b], 90 + k);
        EXPECT_EQ(mem[b + 3], 10 * k);
        EXPECT_EQ(Bytes(mem.begin() + b, mem.begin() + b + 20),
                  Bytes(mem.begin() + b + 1024, mem.begin() + b + 1044));
    }
    // Entry 5 and the sensor areas are untouched.
    const Bytes builtin = Builtin();
    // Bytes 364–365 and 1388–1389, the last two of entry 4's 22-byte slots, are left out of both
    // comparisons.
    EXPECT_EQ(Bytes(mem.begin() + 366, mem.begin() + 1024),
              Bytes(builtin.begin() + 366, builtin.begin() + 1024));
    EXPECT_EQ(Bytes(mem.begin() + 1390, mem.end()), Bytes(builtin.begin() + 1390, builtin.end()));
}

// ---- start-up modifications ------------------------------------------------------

class Modify : public ::testing::Test {
protected:
    // Switches and options are reset, and the internal data is zeroed so expected values do not
    // depend on earlier tests; the seconds are pinned so date fields are exact.
    void SetUp() override {
        SimResetOptions();
        sim_switches = SimSwitches();
        std::memset(i2c_int, 0, sizeof(i2c_int));
        SetSeconds(now);
    }
    const u32 now = 1449057600; // 2025-12-01 12:00
    LogCapture log;
};

TEST_F(Modify, InternalDataGetsFixedTestValues) {
    i2c_int[INT_OPTIONS] = 0x80;
    i2c_int[INT_DEVICE_OPTIONS] = 0x01;
    i2c_int[INT_SENSOR_BITS] = 0x01;
    // Event 2 applies the internal-data changes. Worked values: 518400 s is 6 days back, and
    // 31104000 s is 360 days ahead. The options gain bit 0x40 (0x80 becomes 0xC0), the device
    // options gain 0x80, and the sensor enable 30 is 0x1E.
    sim_notify(2, 0);
    EXPECT_EQ(i2c_int[INT_OPTIONS], 0xC0);
    EXPECT_EQ(IntGet32(INT_LAST_BUMP), now - 518400);
    EXPECT_EQ(IntGet16(INT_BUMP_RESULT), 0);
    EXPECT_EQ(IntGet16(INT_BUMP_INTERVAL), 7);
    EXPECT_EQ(IntGet16(INT_CAL_INTERVAL), 28);
    EXPECT_EQ(IntGet32(INT_NEXT_INSPECTION), now + 31104000);
    EXPECT_EQ(IntGet32(INT_OPERATING_TIME), now);
    EXPECT_EQ(i2c_int[INT_VARIANT], 2);
    EXPECT_EQ(IntGet32(INT_SERIAL), 7104509u);
    EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], 30);
    EXPECT_EQ(i2c_int[INT_SENSOR_BITS], 0x01);
    EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS], 0x81);
}

// The enable value is 30 with the mask bits cleared: 0x02 gives 28, 0x1E gives 0, and 0x01 leaves
// 30. Setting anti-lazy days stores the mask and sets bit 0 of the device options.
TEST_F(Modify, DisableMaskAndAntiLazyDays) {
    const struct {
        u8 mask;
        u8 lazy_set, lazy_mask;
        u8 bits, enable, options, anti_lazy;
    } cases[] = {
        {0x00, 0, 0, 0x00, 30, 0x80, 3},
        {0x02, 0, 0, 0x02, 28, 0x80, 3},
        {0x1E, 0, 0, 0x1E, 0, 0x80, 3},
        {0x01, 0, 0, 0x01, 30, 0x80, 3}, // sensor 0 is not among the enabled ones anyway
        {0x00, 1, 0x41, 0x00, 30, 0x81, 0x41},
    };
    for (const auto& c : cases) {
        std::memset(i2c_int, 0, sizeof(i2c_int));
        i2c_int[INT_ANTI_LAZY] = 3;
        sim_options.disable_mask = c.mask;
        sim_options.anti_lazy_days_set = c.lazy_set;
        sim_options.anti_lazy_days_mask = c.lazy_mask;
        SimModifyInternalData();
        EXPECT_EQ(i2c_int[INT_SENSOR_BITS], c.bits) << (int)c.mask;
        EXPECT_EQ(i2c_int[INT_SENSOR_ENABLE], c.enable) << (int)c.mask;
        EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS], c.options) << (int)c.mask;
        EXPECT_EQ(i2c_int[INT_ANTI_LAZY], c.anti_lazy) << (int)c.mask;
    }
}

// The switch suppresses every change, even with a disable mask given.
TEST_F(Modify, NothingChangesWhileSwitchedOff) {
    sim_switches.do_not_modify_internal_data = true;
    sim_options.disable_mask = 0x02;
    sim_notify(2, 0);
    for (u8 b : i2c_int)
        EXPECT_EQ(b, 0);
}

// Options 0 and 1 map directly, 2 becomes language 1 with LEL standard 1, and 3 or more become
// language 2.
TEST_F(Modify, Language) {
    const struct {
        int option;
        u8 sprache, lel_standard;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 2, 0}, {7, 2, 0}};
    for (const auto& c : cases) {
        sim_core.setLanguage(c.option);
        device.lel_standard = 9;
        SimModifyInternalData();
        EXPECT_EQ(sprache, c.sprache) << c.option;
        EXPECT_EQ(device.lel_standard, c.lel_standard) << c.option;
    }
    SimSetLanguage(1, 7);
    EXPECT_EQ(device.lel_standard, 1); // limited to 1
    SimSetLanguage(2, 1);
    EXPECT_EQ(sprache, 2);
    EXPECT_EQ(device.lel_standard, 0);
}

// today = now/86400. The zero day is always today-7. The span day moves back only for scenarios 1
// and 3 of sensor 2 (370 days) and scenario 1 of sensor 3 (91 days). Sensors 1 and 4 keep their
// lifetime values.
TEST_F(Modify, SensorDatesAndLifetimeScenarios) {
    const u16 today = (u16)(now / 86400);
    struct Case {
        u8 sensor;
        int scenario;
        u16 span_day, ctr, max;
        u8 stat;
        u16 mknr;
    };
    const Case cases[] = {
        {2, 0, (u16)(today - 7), 18144, 27984, 1, 34102},
        {2, 1, (u16)(today - 370), 20000 + 2160, 20000, 1, 34102},
        {2, 2, (u16)(today - 7), 64100, 20000, 2, 34102},
        {2, 3, (u16)(today - 370), 18144, 27984, 1, 34102},
        {3, 0, (u16)(today - 7), 3000, 18984, 1, 42704},
        {3, 1, (u16)(today - 91), 19008, 20000, 1, 37701},
        {3, 2, (u16)(today - 7), 24000, 20000, 2, 37701},
        {1, 2, (u16)(today - 7), 500, 20000, 0, 33201}, // other sensors keep their lifetime
        {4, 1, (u16)(today - 7), 500, 20000, 0, 23100},
    };
    for (const Case& c : cases) {
        // phys_lt and phys_mk are indexed by the physical slot, not by the sensor number.
        const u8 p = Logical2Physical(c.sensor);
        phys_lt[p] = {1, 500, 20000, 0};
        phys_mk[p].mknr = c.sensor == 1   ? 33201
                          : c.sensor == 2 ? 34102
                          : c.sensor == 3 ? 37701
                                          : 23100;
        phys_mk[p].svz = 12;
        sensors[c.sensor].zero_day = sensors[c.sensor].span_day = 5;
        sensors[c.sensor].cal_fail_bits = sensors[c.sensor].cal_tagged = 3;
        sim_options.ec2_lifetime = c.sensor == 2 ? c.scenario : 0;
        sim_options.ec3_lifetime = c.sensor == 3 ? c.scenario : 0;
        sim_notify(3, c.sensor);
        const std::string what = std::to_string(c.sensor) + "/" + std::to_string(c.scenario);
        EXPECT_EQ(sensors[c.sensor].zero_day, today - 7) << what;
        EXPECT_EQ(sensors[c.sensor].span_day, c.span_day) << what;
        EXPECT_EQ(sensors[c.sensor].cal_fail_bits, 0) << what;
        EXPECT_EQ(sensors[c.sensor].cal_tagged, 0) << what;
        EXPECT_EQ(phys_lt[p].ctr, c.ctr) << what;
        EXPECT_EQ(phys_lt[p].max, c.max) << what;
        EXPECT_EQ(phys_lt[p].stat, c.stat) << what;
        EXPECT_EQ(phys_mk[p].mknr, c.mknr) << what;
        EXPECT_EQ(phys_mk[p].svz, 1) << what;
    }
}

// Event 0 dumps gas-table entry 3 to the log, printing pot as a signed -1.
TEST_F(Modify, GasTableDump) {
    i2c_gas[3] = {89, 2, -1, 0, 190, 170, 230, 0, 0, 209, 0};
    sim_dump(0, 3);
    EXPECT_EQ(log.text, "Gastable dump, sensor #3\n"
                        " ga = 89  ge = 2  pot = -1  lel = 0\n"
                        " a0 = 190  a1 = 170  a2 = 230  stel = 0  twa = 0  cgas = 209\n");
}
