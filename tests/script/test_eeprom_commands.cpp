/*
 * Drives the save-eeprom and sensor-patch console commands against the simulated I2C devices.
 * SetUp makes a fresh directory with mkdtemp, registers the commands and creates the devices;
 * TearDown deletes the directory and detaches all devices from the bus. Saved files are read back
 * byte by byte with ReadFile and compared with the 32768-byte memories behind eep_int and
 * eep_int2.
 */
#include "SimConsole.h"
#include "SimEepromCommands.h"
#include "SimI2C.h"
#include "SimSensorPatch.h"
#include "crc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class EepromCommands : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/k730_eepcmd_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        SimAddEepromCommands(console_, out_);
        sim_i2c_create_devices();
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        sim_i2c_bus.detachAll();
    }
    // Returns an empty vector when the file cannot be opened, so a missing file compares as having
    // no bytes.
    std::vector<unsigned char> ReadFile(const std::string& path) {
        std::vector<unsigned char> data;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return data;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            data.push_back((unsigned char)c);
        std::fclose(f);
        return data;
    }

    std::string dir_;
    std::ostringstream out_, err_;
    SimConsole console_{out_, err_};
};

} // namespace

TEST_F(EepromCommands, SavesTheWholeDeviceMemory) {
    // Setting the first and last byte makes a file that was cut short or shifted differ from the
    // memory.
    eep_int->setByte(0, 0x12);
    eep_int->setByte(32767, 0x34);
    const std::string path = dir_ + "/saved.bin";
    std::string error;
    ASSERT_TRUE(console_.execute("save-eeprom " + path, 0, error)) << error;
    EXPECT_EQ(out_.str(), "EEPROM saved to " + path + "\n");
    std::vector<unsigned char> data = ReadFile(path);
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_EQ(std::vector<unsigned char>(data),
              std::vector<unsigned char>(eep_int->data(), eep_int->data() + 32768));
    // No file under the target's name with ".tmp" added may be left next to the saved file.
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0); // no temporary left behind
}

TEST_F(EepromCommands, Failures) {
    const struct {
        std::string line, error;
    } cases[] = {
        {"save-eeprom", "Usage: save-eeprom FILE [log]"},
        {"save-eeprom a b", "Usage: save-eeprom FILE [log]"},
        {"save-eeprom " + dir_ + "/no/such/dir/x.bin",
         "Cannot write " + dir_ + "/no/such/dir/x.bin: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(console_.execute(c.line, 0, error)) << c.line;
        EXPECT_EQ(error, c.error);
    }
    // An existing file is kept when it may not be replaced: read-only, by its
    // permission bits (which root would pass by).
    const std::string path = dir_ + "/keep.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    // Mode 0444 makes the file read-only by its permission bits; the save must refuse it, and the
    // three old bytes stay.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    std::string error;
    EXPECT_FALSE(console_.execute("save-eeprom " + path, 0, error));
    EXPECT_EQ(error, "Cannot write " + path + ": read-only file");
    EXPECT_EQ(ReadFile(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(out_.str(), "");
    // What an earlier process left under the old temporary name (the
    // target's, ".tmp" and a process number) blocks nothing.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // A directory, which cannot be opened as a file, sits at the temporary name for this process,
    // and the save must still succeed.
    ASSERT_EQ(mkdir((path + ".tmp" + std::to_string(getpid())).c_str(), 0777), 0);
    EXPECT_TRUE(console_.execute("save-eeprom " + path, 0, error)) << error;
    EXPECT_EQ(ReadFile(path).size(), 32768u);
}

TEST_F(EepromCommands, SavesTheLoggerMemory) {
    eep_int2->setByte(0, 0x56);
    eep_int2->setByte(32767, 0x78);
    const std::string path = dir_ + "/logger.bin";
    std::string error;
    ASSERT_TRUE(console_.execute("save-eeprom " + path + " log", 0, error)) << error;
    std::vector<unsigned char> data = ReadFile(path);
    ASSERT_EQ(data.size(), 32768u);
    EXPECT_EQ(data, std::vector<unsigned char>(eep_int2->data(), eep_int2->data() + 32768));
}

// A sensor memory record reached through its directory entry: the bytes are
// changed in the main copy and the mirror, with check bytes that match.
TEST_F(EepromCommands, SensorPatchGivesTheRecordNewCheckBytes) {
    // Each sensor memory has a main copy and a mirror 1024 bytes later; in both, the directory
    // entry at 190 holds the record length 6, a zero byte and the address 195.
    const unsigned base = 12288; // catalytic sensor
    const unsigned dir = 190, addr = 195, len = 6;
    const unsigned char entry[3] = {len, 0, addr};
    for (unsigned copy : {0u, 1024u}) {
        for (unsigned i = 0; i < 3; i++)
            eep_int->setByte(base + copy + dir + i, entry[i]);
        // The six record bytes and the two check bytes get 10 to 17, so that patched bytes can be
        // told from untouched ones.
        for (unsigned i = 0; i < len + 2; i++)
            eep_int->setByte(base + copy + addr + i, (unsigned char)(10 + i));
    }
    std::string error;
    // Before power-on the memory is not loaded yet: the change waits.
    ASSERT_TRUE(console_.execute("sensor-patch pl 190 3 57 9", 0, error)) << error;
    // Before sim_sensor_patch_loaded the patch only waits: offset 3 still holds its original 13.
    EXPECT_EQ(eep_int->data()[base + addr + 3], 13);
    // Marking the memory as loaded applies the waiting patch, which is why 57 and 9 appear at
    // offsets 3 and 4 in want.
    sim_sensor_patch_loaded();
    ASSERT_TRUE(console_.execute("sensor-patch pl 190 5 -1", 0, error)) << error;

    // The expected record is 10, 11 and 12 untouched, 57 and 9 from the waiting patch, and 255
    // from the byte given as -1.
    const std::vector<unsigned char> want = {10, 11, 12, 57, 9, 255};
    u8 chk[2];
    CheckInit(chk);
    CheckField(want.data(), chk, (u16)want.size());
    for (unsigned copy : {0u, 1024u}) {
        const unsigned char* p = eep_int->data() + base + copy + addr;
        EXPECT_EQ(std::vector<unsigned char>(p, p + len), want) << copy;
        // The check bytes follow the record with chk[1] first and chk[0] second, in both the main
        // copy and the mirror.
        EXPECT_EQ(p[len], chk[1]) << copy;
        EXPECT_EQ(p[len + 1], chk[0]) << copy;
    }

    const struct {
        std::string line, error;
    } cases[] = {
        {"sensor-patch pl 190 3", "Usage: sensor-patch ec1|ec2|ec3|pl DIR OFFSET BYTE..."},
        {"sensor-patch ir 190 3 1", "sensor-patch: unknown sensor memory: ir"},
        {"sensor-patch pl 190 5 1 2", "sensor-patch: the bytes do not fit the record of 6 bytes"},
        {"sensor-patch pl 5 0 1", "sensor-patch: no record at directory entry 5"},
        {"sensor-patch pl 190 0 256", "sensor-patch: byte -128 to 255 expected: 256"},
    };
    // Missing bytes, an unknown memory, a patch past the 6-byte record, a directory entry with no
    // record and a byte over 255 each fail with their own message.
    for (const auto& c : cases) {
        std::string e;
        EXPECT_FALSE(console_.execute(c.line, 0, e)) << c.line;
        EXPECT_EQ(e, c.error) << c.line;
    }
}
