/*
 * Tests command-line parsing through SimParseCmdline. The tests cover the exact messages for bad
 * or unknown arguments and which missing arguments end the parse. They also cover how values land
 * in the global sim_options, the range checks of the simulator's own options, and ini files read
 * with -ini. Each parse starts from SimResetOptions and captures stdout, so the tests compare the
 * whole printed text. The table tests print each case through PrintTo, so a failing case is named
 * by its arguments.
 */
#include "SimOptions.h"
#include "sim_hooks.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Parsed {
    bool ok;
    std::string out;
};

// words is a copy. argv points into its strings, which stay alive for the whole parse call, and a
// fixed program name goes first as argv[0].
Parsed Parse(std::vector<std::string> words) {
    SimResetOptions();
    words.insert(words.begin(), "k730sim");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    testing::internal::CaptureStdout();
    bool ok = SimParseCmdline((int)argv.size(), argv.data());
    // Flushed before the capture is read, so buffered output is included.
    std::fflush(stdout);
    return {ok, testing::internal::GetCapturedStdout()};
}

using testprint::PrintText;

// The words after the program name, as one text.
void PrintArgs(const std::vector<std::string>& args, std::ostream* os) {
    std::string line;
    for (const std::string& word : args) {
        // Puts single spaces between words and none before the first.
        line += (line.empty() ? "" : " ") + word;
    }
    PrintText(line.c_str(), os);
}

struct MessageCase {
    std::vector<std::string> args;
    std::string expected_output;
};

// gtest calls this to print a parameter, so failures show the arguments as one line of text.
void PrintTo(const MessageCase& c, std::ostream* os) {
    PrintArgs(c.args, os);
}

class OptionMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(OptionMessages, PrintExactly) {
    const MessageCase& c = GetParam();
    Parsed p = Parse(c.args);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.out, c.expected_output);
}

// Unknown options are reported and parsing goes on with ok true. -disable 0 prints nothing. A bad
// second -disable or -lazydays prints its error and then the earlier value's message once more.
// -gt needs exactly four comma fields: a sensor number out of range is named, and a field that
// fails is reported by its position, 1 to 4.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionMessages,
    testing::Values(MessageCase{{"-bogus"}, "Unknown option: -bogus\n"},
                    MessageCase{{"-DE"}, "Unknown option: -DE\n"}, // compared case-sensitively
                    MessageCase{{"-bogus", "-also"},
                                "Unknown option: -bogus\nUnknown option: -also\n"},
                    MessageCase{{"-disable", "0x07"}, "Disabling sensors: 0x7\n"},
                    MessageCase{{"-disable", "5"}, "Disabling sensors: 0x5\n"},
                    MessageCase{{"-disable", "0"}, ""},
                    MessageCase{{"-disable", "7x"}, "-disable: Cannot parse argument: 7x\n"},
                    MessageCase{{"-disable", "3", "-disable", "7x"},
                                "Disabling sensors: 0x3\n-disable: Cannot parse argument: 7x\n"
                                "Disabling sensors: 0x3\n"},
                    MessageCase{{"-lazydays", "0x41"}, "Anti-Lazy days: 0x41\n"},
                    MessageCase{{"-lazydays", "abc"}, "-lazydays: Cannot parse argument: abc\n"},
                    MessageCase{{"-lazydays", "0", "-lazydays", "x"},
                                "Anti-Lazy days: 0x0\n-lazydays: Cannot parse argument: x\n"
                                "Anti-Lazy days: 0x0\n"},
                    MessageCase{{"-gt", "EC2,3,1,-1"}, ""},
                    MessageCase{{"-gt", "5,1,1,1"}, "-gt: invalid sensor number: 5\n"},
                    MessageCase{{"-gt", "-1,1,1,1"}, "-gt: invalid sensor number: -1\n"},
                    MessageCase{{"-gt", "1,2,3"}, "-gt: Cannot parse argument: 1,2,3\n"},
                    MessageCase{{"-gt", "1,2,3,4,5"}, "-gt: Cannot parse argument: 1,2,3,4,5\n"},
                    MessageCase{{"-gt", "X1,2,3,4"}, "-gt: cannot parse argument 1\n"},
                    MessageCase{{"-gt", "1,Gold,3,4"}, "-gt: cannot parse argument 2\n"},
                    MessageCase{{"-gt", "1,CH4,furlong,4"}, "-gt: cannot parse argument 3\n"},
                    MessageCase{{"-gt", "1,CH4,ppm,4.4"}, "-gt: cannot parse argument 4\n"},
                    MessageCase{{"-ec2_lt", "two"}, ""}, MessageCase{{"-perf", "ec9"}, ""},
                    MessageCase{{"--speed", "10"}, ""}, MessageCase{{"--speed", "0.1"}, ""},
                    MessageCase{{"--speed", "1000"}, ""},
                    MessageCase{{"-ini", "/nonexistent/k730.ini"},
                                "Read error\nFailed to open ini file /nonexistent/k730.ini\n"}));

struct MissingCase {
    std::vector<std::string> args;
    std::string expected_output;
};

void PrintTo(const MissingCase& c, std::ostream* os) {
    PrintArgs(c.args, os);
}

class MissingArgument : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingArgument, StopsParsing) {
    Parsed p = Parse(GetParam().args);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.out, GetParam().expected_output);
}

// An option that takes a value, given as the last word, ends parsing with ok false. Earlier
// messages still come first.
INSTANTIATE_TEST_SUITE_P(
    Table, MissingArgument,
    testing::Values(MissingCase{{"-ec1"}, "Missing argument to go with -ec1\n"},
                    MissingCase{{"-de", "-gt"}, "Missing argument to go with -gt\n"},
                    MissingCase{{"-bogus", "-ini"},
                                "Unknown option: -bogus\nMissing argument to go with -ini\n"},
                    MissingCase{{"--script"}, "Missing argument to go with --script\n"}));

TEST(Options, HelpAnywhereStillParsesTheRest) {
    // --help prints the usage, but the words after it are still parsed.
    Parsed p = Parse({"-uk", "--help", "-disable", "3"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(sim_options.help_shown, 1);
    EXPECT_EQ(sim_options.language, 1);
    EXPECT_EQ(sim_options.disable_mask, 3);
    EXPECT_EQ(p.out.rfind("Usage: K7xxSim.exe ...\n  -ini        <IniFile>\n", 0), 0u);
    EXPECT_NE(p.out.find("  -lazydays   <bitmask>    (Anti-Lazy days)\n"), std::string::npos);
    EXPECT_NE(p.out.find("Disabling sensors: 0x3\n"), std::string::npos);
}

TEST(Options, LanguagesMapToTheirNumbers) {
    const char* words[] = {"-de", "-uk", "-us", "-fr", "-es", "-fi", "-pl", "-ru"};
    // The order of the words gives language numbers 0 to 7.
    for (int i = 0; i < 8; i++) {
        Parse({words[i]});
        EXPECT_EQ(sim_options.language, i) << words[i];
    }
}

TEST(Options, ImagePathsAndScenarioNumbers) {
    // -pid fills ec2_image, and -perf ec2 sets only the EC2 flag.
    Parse({"-ec1", "a.bin", "-pid", "b.bin", "-ec3", "c.mdf", "-cc", "d.bin", "-ir", "e.bin",
           "-ec2_lt", "2", "-ec3_lt", "1", "-btcal", "4", "-perf", "ec2"});
    EXPECT_STREQ(sim_options.ec1_image, "a.bin");
    EXPECT_STREQ(sim_options.ec2_image, "b.bin");
    EXPECT_STREQ(sim_options.ec3_image, "c.mdf");
    EXPECT_STREQ(sim_options.cc_image, "d.bin");
    EXPECT_STREQ(sim_options.ir_image, "e.bin");
    EXPECT_EQ(sim_options.ec2_lifetime, 2);
    EXPECT_EQ(sim_options.ec3_lifetime, 1);
    EXPECT_EQ(sim_options.btcal, 4);
    EXPECT_EQ(sim_options.perf_error_ec2, 1);
    EXPECT_EQ(sim_options.perf_error_ec1, 0);
}

TEST(Options, OverlongPathIsRejectedAndKeepsTheOldOne) {
    // 300 characters is too long, so the earlier path stays and a message is printed.
    Parsed p = Parse({"-ec1", "old.bin", "-ec1", std::string(300, 'x')});
    EXPECT_STREQ(sim_options.ec1_image, "old.bin");
    EXPECT_NE(p.out.find("-ec1: path too long"), std::string::npos);
}

TEST(Options, GasTableOverrideStoredOnlyWhenAllFourParse) {
    Parse({"-gt", "EC2,3,1,-1"});
    EXPECT_EQ(sim_options.gas_table[2].set, 1);
    EXPECT_EQ(sim_options.gas_table[2].gas_type, 3);
    EXPECT_EQ(sim_options.gas_table[2].gas_unit, 1);
    EXPECT_EQ(sim_options.gas_table[2].lel, -1);

    // The sensor can be given as a word: pl maps to index 4, CH4 to gas type 59 and %LEL to unit
    // 3.
    Parse({"-gt", "pl,CH4,%LEL,44"});
    EXPECT_EQ(sim_options.gas_table[4].set, 1);
    EXPECT_EQ(sim_options.gas_table[4].gas_type, 59);
    EXPECT_EQ(sim_options.gas_table[4].gas_unit, 3);

    // The reset in Parse clears earlier entries, and sensor 5 is refused, so no entry is set.
    Parse({"-gt", "5,1,1,1"});
    for (const SimGasTableOverride& o : sim_options.gas_table)
        EXPECT_EQ(o.set, 0);
}

TEST(Options, ConnectionWords) {
    // tcpip stands for localhost:9900, other words are kept as given, and without -con the value
    // is empty.
    Parse({"-con", "tcpip"});
    EXPECT_EQ(sim_options.connection, "localhost:9900");
    Parse({"-con", "COM4"});
    EXPECT_EQ(sim_options.connection, "COM4");
    Parse({});
    EXPECT_EQ(sim_options.connection, "");
}

TEST(Options, SimulatorOwnOptions) {
    Parsed p = Parse({"--headless", "--virtual-time", "--start-time", "2026-03-01T10:20:30",
                      "--script", "s.k730", "--log", "out.log"});
    EXPECT_EQ(sim_options.headless, 1);
    EXPECT_EQ(sim_options.virtual_time, 1);
    // The parsed start time is only checked to be nonzero.
    EXPECT_NE(sim_options.start_time_us, 0);
    EXPECT_EQ(sim_options.script, "s.k730");
    EXPECT_EQ(sim_options.log_file, "out.log");
    EXPECT_EQ(p.out, "");
}

TEST(Options, SpeedAndSerialLog) {
    Parsed p = Parse({"--speed", "12.5", "--serial-log", "wire.txt"});
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(sim_options.speed, 12.5);
    EXPECT_EQ(sim_options.serial_log, "wire.txt");
}

// A typo or a bad value in the simulator's own options ends the start: a run
// on defaults would pass a test that checked nothing.
TEST(Options, OwnOptionsRefuseWhatTheyCannotUse) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--virtual-tim"}, "Unknown option: --virtual-tim (--help lists the options)\n"},
        {{"--headless", "--"}, "Unknown option: -- (--help lists the options)\n"},
        {{"--start-time", "yesterday"},
         "--start-time: Cannot use yesterday: expected YYYY-MM-DDTHH:MM:SS from "
         "1980-01-01T00:00:00 to 2099-12-31T23:59:59\n"},
        {{"--start-time", "2026-02-30T10:00:00"},
         "--start-time: Cannot use 2026-02-30T10:00:00: expected YYYY-MM-DDTHH:MM:SS from "
         "1980-01-01T00:00:00 to 2099-12-31T23:59:59\n"},
        {{"--start-time", "1979-12-31T23:59:59"},
         "--start-time: Cannot use 1979-12-31T23:59:59: expected YYYY-MM-DDTHH:MM:SS from "
         "1980-01-01T00:00:00 to 2099-12-31T23:59:59\n"},
        {{"--start-time", "2100-01-01T00:00:00"},
         "--start-time: Cannot use 2100-01-01T00:00:00: expected YYYY-MM-DDTHH:MM:SS from "
         "1980-01-01T00:00:00 to 2099-12-31T23:59:59\n"},
        {{"--speed", "0.05"}, "--speed: Cannot use 0.05: expected a factor from 0.1 to 1000\n"},
        {{"--speed", "1001"}, "--speed: Cannot use 1001: expected a factor from 0.1 to 1000\n"},
        {{"--speed", "10x"}, "--speed: Cannot use 10x: expected a factor from 0.1 to 1000\n"},
        {{"--speed", "nan"}, "--speed: Cannot use nan: expected a factor from 0.1 to 1000\n"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_EQ(p.out, c.message);
        // Each refusal returns false and leaves start_time_us at zero.
        EXPECT_EQ(sim_options.start_time_us, 0);
    }
    // Both ends of the range are accepted.
    for (const char* edge : {"1980-01-01T00:00:00", "2099-12-31T23:59:59"}) {
        Parsed p = Parse({"--start-time", edge});
        EXPECT_TRUE(p.ok) << edge;
        EXPECT_NE(sim_options.start_time_us, 0) << edge;
    }
}

class IniOptions : public testing::Test {
protected:
    // One file per test and process: ctest runs these cases in parallel.
    std::string path = testing::TempDir() + "k730_options_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(::getpid()) + ".ini";
    // Writes the whole text over any earlier content; the temporary stream closes at the end of
    // the statement.
    void Write(const std::string& text) { std::ofstream(path) << text; }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(IniOptions, OverlaysApplyWhereTheIniStands) {
    Write("[EEP/Nonsmart]\nEC1Overlay = one.mdf\nEC3Overlay=three.bin\nEC2Overlay=\n");
    // The ini replaces the ec1 path given before it, the -ec3 after it replaces the ini's value,
    // and an empty EC2Overlay clears ec2 without a message.
    Parsed p = Parse({"-ec1", "early.bin", "-ini", path, "-ec3", "late.bin"});
    EXPECT_STREQ(sim_options.ec1_image, "one.mdf");
    EXPECT_STREQ(sim_options.ec2_image, "");
    EXPECT_STREQ(sim_options.ec3_image, "late.bin");
    EXPECT_EQ(p.out, "EC1 overlay: one.mdf\nEC3 overlay: three.bin\nIni file " + path + " read\n");
}

TEST_F(IniOptions, AccessCodesReplaceTheDefaultsWhenTypeable) {
    Parsed p = Parse({});
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_GERMAN), "PLXA");
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_DS_DEBUG), "ZMFY");
    EXPECT_EQ(sim_access_code(ACCESS_CODE_COUNT), nullptr);

    // Logger is too short and Spanish has lowercase letters. DsDebug shows that spaces and dots
    // are accepted.
    Write("[Access]\nGerman = DE01\nLogger = 12\nSpanish = es01\nDsDebug = A B.\n");
    p = Parse({"-ini", path});
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_GERMAN), "DE01");
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_DS_DEBUG), "A B.");
    // Too short, or not typeable in the code field: the default stays.
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_LOGGER), "KVTM");
    EXPECT_STREQ(sim_access_code(ACCESS_CODE_SPANISH), "PLXD");
    EXPECT_NE(p.out.find("Access code Logger: four characters"), std::string::npos);
    EXPECT_NE(p.out.find("expected: es01\n"), std::string::npos);
    EXPECT_NE(p.out.find("Ini file " + path + " read\n"), std::string::npos);
}

TEST_F(IniOptions, ParseErrorIsReportedAsFailure) {
    Write("[EEP/Nonsmart\n");
    Parsed p = Parse({"-ini", path});
    EXPECT_EQ(p.out.rfind("Parse error in line 1", 0), 0u);
    EXPECT_NE(p.out.find("Failed to open ini file " + path + "\n"), std::string::npos);
}

} // namespace
