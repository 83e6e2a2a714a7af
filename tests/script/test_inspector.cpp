/*
 * Checks the inspector's commands for gas tables, life times, EEPROM dumps, cross sensitivity,
 * span, echo and log in two ways. Through the console, output and error text are compared byte for
 * byte; through the inspector display, the text gathers each typed line's output or error. The
 * fixture fills shared firmware state with known values before each test: the first 0x40 internal
 * EEPROM bytes hold their own address, sensor 1 has a gas table row, physical sensor 2 a life time
 * record and sensor 4 a span. Script interpreter commands are reached from the console too, with
 * their errors prefixed 'Script error: '.
 */
#include "SimConsole.h"
#include "SimEnvCommands.h"
#include "SimEnvironment.h"
#include "SimI2C.h"
#include "SimInspector.h"
#include "SimInspectorCommands.h"
#include "SimScript.h"
#include "css.h"
#include "eep.h"
#include "sensor.h"

#include "Exception.h"
#include "GasNames.h"
#include "SimPanel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The console with the inspector's commands over a memory with known bytes.
class Inspector : public testing::Test {
protected:
    void SetUp() override {
        SimAddEnvironmentCommands(console_, out_);
        SimAddInspectorCommands(console_, out_);
        Sim_InitScript();
        sim_i2c_create_devices();
        // Byte i holds the value i, so a dump shows its own addresses: 'eep int 0 20' prints 00 to
        // 13 in hex, while bytes not written here read ff.
        for (unsigned i = 0; i < 0x40; i++)
            eep_int->setByte(i, (unsigned char)i);
        // The table prints these fields in the order ga, ge, lel, pot, so the row {4, 5, 3, 10}
        // shows as '4 5 10 3'.
        i2c_gas[1] = {4, 5, 3, 10, 0, 0, 0, 0, 0, 0, 0};
        // Only the last three values appear in 'lt 2', as ctr 1200, max 65535 and stat 2.
        phys_lt[2] = {7, 1200, 65535, 2};
        sensors[4].sgas.span_akt = -1234;
        sim_env = SimEnvironment{};
        sim_env_apply_all();
    }
    // Detaching the devices after each test means the next SetUp creates them on an empty bus.
    void TearDown() override { sim_i2c_bus.detachAll(); }

    // Console output of one line; `error` holds its error message.
    std::string Run(const std::string& line) {
        // out_ is emptied first so the returned text holds this line's output only, while ok_
        // keeps the success flag.
        out_.str("");
        error_.clear();
        ok_ = console_.execute(line, 0, error_);
        return out_.str();
    }
    std::ostringstream out_, err_;
    SimConsole console_{out_, err_};
    std::string error_;
    bool ok_ = false;
};

// gt and gastab2 print the same table, and '*' selects all five sensors 0 to 4.
TEST_F(Inspector, ConsoleCommandsPrintExactText) {
    const std::string table_head = "Gas table:\n  ga  ge  lel  pot\n";
    const std::string row1 = "   4   5   10    3    (sen #1)\n";
    const std::string zero_row = "   0   0    0    0    (sen #";
    const std::string all = table_head + zero_row + "0)\n" + row1 + zero_row + "2)\n" + zero_row +
                            "3)\n" + zero_row + "4)\n";
    // A start before the memory prints '--' for that address and the dump goes on with address 0.
    // A length of 0 prints only the heading, and echo trims the line's outer spaces.
    const struct {
        const char* line;
        std::string out;
    } cases[] = {
        {"gt *", all},
        {"gt 1", table_head + row1},
        {"gastab2 *", all + "\n"}, // the result plus the console's line break
        {"gastab2  1", table_head + row1 + "\n"},
        {"lt 2", "Gas table:\n  ctr  max  stat\n  1200 65535 2   (phys sen #2)\n"},
        {"eep int 0 20", "EEPROM int:\n00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n"
                         "10 11 12 13 \n"},
        {"eep int 62 3", "EEPROM int:\n3e 3f ff \n"},
        {"eep int 5 0", "EEPROM int:\n"},
        {"eep int -1 2", "EEPROM int:\n-- 00 \n"},
        {"span", "Span (PL): -1234\n"},
        {"log two words", ""},
        {"clr", ""},
        {"echo  #mark 1  ", "#mark 1\n"}, // outer spaces go, inner ones stay
        {"echo", "\n"},
    };
    // Every case must both print its text and succeed.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line), c.out) << c.line;
        EXPECT_TRUE(ok_) << c.line << ": " << error_;
    }
}

// Failures print nothing to out_. The hex form 0x10 is not a valid start, and only 'int' is a
// known EEPROM id in this setup.
TEST_F(Inspector, ConsoleCommandErrors) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"gt", "Arg error: 1 argument needed"},
        {"gt 1 2", "Arg error: 1 argument needed"},
        {"gt 5", "Arg error: out of range"},
        {"gt -1", "Arg error: out of range"},
        {"gt one", "Error: invalid argument"},
        {"lt 4", "Arg error: out of range"},
        {"css 5", "Arg error: out of range"},
        {"css", "Arg error: 1 argument needed"},
        {"eep int 0", "Arg error: 3 arguments needed"},
        {"eep ec1 0 20", "Arg error: unknown EEPROM id 'ec1'"},
        {"eep pl 0 20", "Arg error: unknown EEPROM id 'pl'"},
        {"eep int x 20", "Error: invalid argument (start)"},
        {"eep int 0 2y", "Error: invalid argument (len)"},
        {"eep int 0x10 2", "Error: invalid argument (start)"},
        {"gastab2", "Script error: Arg error: 1 argument needed"},
        {"gastab2 5", "Script error: argument out of range"},
        {"gastab2 -1", "Script error: argument out of range"},
        {"gastab2 q", "Script error: invalid argument"},
        {"gas pl 2.5x", "Error: invalid argument 2"},
        {"gas pl", "Arg error: 2 or 3 arguments needed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.line), "") << c.line;
        EXPECT_FALSE(ok_) << c.line;
        EXPECT_EQ(error_, c.error) << c.line;
    }
}

// help lists the inspector table's usages together with console commands such as press and gas.
// The alias 'h' must begin with the same header and the clr entry.
TEST_F(Inspector, HelpListsInspectorAndConsoleCommands) {
    std::string help = Run("help");
    for (const char* usage :
         {"gt  <number>   Dumps gas table for sensor <number>", "eep_gt   Dumps",
          "gastab2 ?sensor index?", "press KEYS", "gas SENSOR VALUE"})
        EXPECT_NE(help.find(usage), std::string::npos) << usage << "\n" << help;
    EXPECT_EQ(Run("h").rfind("Known commands:\n    clr\n      Clears the window\n", 0), 0u);
}

// Sensor 4's record is gas 59, unit 1, factor 1250, and the catalytic sensor's list holds two
// entries, the second all zero. 'css *' prints the record and then the list, where the zero entry
// comes out as a line of blanks; 'css 0' prints nothing.
TEST_F(Inspector, CrossSensitivityOfTheCatalyticSensor) {
    dev_css = {59, 1, 1250};
    pl_ga_list = {};
    pl_ga_list.count = 2;
    pl_ga_list.ga[0] = 59;
    pl_ga_list.ge[0] = 1;
    pl_ga_list.ga[1] = 0;
    pl_ga_list.ge[1] = 0;
    std::string text = Run("css *");
    ASSERT_TRUE(ok_) << error_;
    // Only sensor 4 has a record; the names come from the gas name table.
    std::string first =
        std::string("Sensor #4: ") + orn::gasTypeToCString(59) + " , mb = 1 , fact = 1250\n";
    EXPECT_EQ(text, first + "  2 gases in list:\n    " + orn::gasUnitToCString(1) + " " +
                        orn::gasTypeToCString(59) + "\n     \n");
    EXPECT_EQ(Run("css 0"), "");
}

// The first entry printed comes from bytes 0x100 to 0x102, and bytes not written read 255. The
// byte at 0x3D6 shows up in the last entry printed, which ends the text with a blank line. The
// word after eep_gt is ignored.
TEST_F(Inspector, GasTableInTheInternalMemory) {
    eep_int->setByte(0x100, 9);
    eep_int->setByte(0x101, 8);
    eep_int->setByte(0x102, 0xFE);
    eep_int->setByte(0x3D6, 33);
    std::string text = Run("eep_gt ignored");
    ASSERT_TRUE(ok_) << error_;
    EXPECT_EQ(text.rfind("00: ga = 9 ge = 8 pot = 254 \n01: ga = 255 ge = 255 pot = 255 \n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n33: ga = 33 ge = 255 pot = 255 \n\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 33), "33: ga = 33 ge = 255 pot = 255 \n\n");
}

// The display: what a typed line leaves in the window's text.
TEST_F(Inspector, DisplayShowsOutputErrorsAndHelp) {
    // A null, empty or blank line leaves the display empty.
    sim_inspector_execute_cmd(nullptr);
    sim_inspector_execute_cmd("");
    sim_inspector_execute_cmd("    ");
    EXPECT_EQ(sim_inspector_text(), "");

    const std::string help = "Known commands:\n"
                             "    clr\n      Clears the window\n"
                             "    gt  <number>\n      Dumps gas table for sensor <number>\n"
                             "    lt <number>\n      Dumps life time for sensor <number>\n"
                             "    eep <int|ec1|ec2|ec3|pl> <start> <len>\n"
                             "      Dumps an EEPROM's contents\n"
                             "    css <number>\n"
                             "    gas <1|2|3|4|ec1|ec2|ec3|pl> <gas value> [steps (50)]\n"
                             "    eep_gt\n"
                             "      Dumps (parts of) the gas table in the internal EEPROM\n";
    // An unknown command names only its first word and appends the full help text, and clr empties
    // the display again.
    sim_inspector_execute_cmd("fly away");
    EXPECT_EQ(sim_inspector_text(), "Unknown command: fly\n" + help);
    sim_inspector_execute_cmd("clr");
    EXPECT_EQ(sim_inspector_text(), "");

    // Errors from table and script commands alike go to the display as lines in the order typed,
    // mixed with ordinary output.
    sim_inspector_execute_cmd("lt 4");
    sim_inspector_execute_cmd("gastab2");
    sim_inspector_execute_cmd("gas pl 2.5x");
    sim_inspector_execute_cmd("span");
    EXPECT_EQ(sim_inspector_text(), "Arg error: out of range\n"
                                    "Script error: Arg error: 1 argument needed\n"
                                    "Error: invalid argument 2\n"
                                    "Span (PL): -1234\n");
    sim_inspector_execute_cmd("clr");
    sim_inspector_execute_cmd("help");
    EXPECT_EQ(sim_inspector_text(), help);

    // The listener runs once per display change: once for clr and once for the formatted output.
    // It is removed before the checks.
    int changes = 0;
    sim_inspector_set_listener([&changes] { changes++; });
    sim_inspector_execute_cmd("clr");
    sim_inspector_out("%d-%s", 7, std::string(300, 'x').c_str());
    sim_inspector_set_listener(nullptr);
    EXPECT_EQ(changes, 2);
    // '7-' plus 300 x's is 302 characters, and the display keeps 255 of them.
    EXPECT_EQ(sim_inspector_text().size(), 255u); // the display's append is cut there
}

// Through the display a successful gas command prints nothing. After 49 of 50 steps the
// environment holds 49/50 of 2.5, which is 2.45, and the ramp is still active; the 50th step lands
// exactly on 2.5.
TEST_F(Inspector, GasRampsTheCatalyticInputInFiftySteps) {
    sim_inspector_execute_cmd("gas pl 2.5");
    EXPECT_EQ(sim_inspector_text(), "");
    for (int i = 0; i < 49; i++)
        sim_auto_sensor_control(nullptr);
    EXPECT_NEAR(sim_env.pl_concentration, 2.5 * 49 / 50, 1e-9);
    EXPECT_EQ(sim_auto_sensor_controller_pl.active, 1);
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_env.pl_concentration, 2.5);

    // A bad step count and an unknown input name each report the number of the argument at fault,
    // and the ec2 ramp is not started.
    sim_inspector_execute_cmd("gas ec2 10 x");
    sim_inspector_execute_cmd("gas ecx 10");
    EXPECT_EQ(sim_inspector_text(), "Error: invalid argument 3\nError: invalid argument 1\n");
    EXPECT_EQ(sim_auto_sensor_controller_ec2.active, 0);
}

// A script command shadows a table command of the same name.
TEST_F(Inspector, ScriptCommandsComeBeforeTheTable) {
    // Registering gt with the shared interpreter makes the display run this one instead of the
    // table's gt, and its result is shown with a line break.
    Sim_Interpreter().RegisterCommand("gt", [](ScriptInterpreter& i, const ScriptCommandContext&) {
        i.result = "from the script";
        return 0;
    });
    sim_inspector_execute_cmd("gt 1");
    EXPECT_EQ(sim_inspector_text(), "from the script\n");
}

// parseDouble accepts a leading space but refuses trailing text or a trailing space, an empty
// string, nan and inf. Each refusal throws orn::SyntaxException, whose message quotes the input.
TEST(ParseDouble, AcceptsOneNumberOnly) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2.5", true, 2.5}, {"-1e2", true, -100}, {" 7", true, 7},
        {"2.5x", false, 0}, {"2.5 ", false, 0},   {"", false, 0},
        {"x", false, 0},    {"nan", false, 0},    {"inf", false, 0},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_DOUBLE_EQ(parseDouble(c.text), c.value) << c.text;
            continue;
        }
        try {
            parseDouble(c.text);
            ADD_FAILURE() << "'" << c.text << "' accepted";
        } catch (const orn::SyntaxException& e) {
            EXPECT_EQ(e.message(), std::string("Not a valid double: ") + c.text);
        }
    }
}

} // namespace
