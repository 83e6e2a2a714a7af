#include "SimConsole.h"
#include "SimEepromCommands.h"
#include "SimI2C.h"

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
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0); // no temporary left behind
}

TEST_F(EepromCommands, Failures) {
    const struct {
        std::string line, error;
    } cases[] = {
        {"save-eeprom", "Usage: save-eeprom FILE"},
        {"save-eeprom a b", "Usage: save-eeprom FILE"},
        {"save-eeprom " + dir_ + "/no/such/dir/x.bin",
         "Cannot write " + dir_ + "/no/such/dir/x.bin"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(console_.execute(c.line, 0, error)) << c.line;
        EXPECT_EQ(error, c.error);
    }
    // An existing file is kept when the new one cannot be written.
    const std::string path = dir_ + "/keep.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0777), 0); // the temporary cannot be created
    std::string error;
    EXPECT_FALSE(console_.execute("save-eeprom " + path, 0, error));
    EXPECT_EQ(ReadFile(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(out_.str(), "");
}
