/*
 * Exercises the simulator's script interpreter. It covers the gastab2 command printing the shared
 * i2c_gas table, argument errors thrown as Sim_ScriptError, empty results for unknown, blank and
 * failing lines, and the log command writing one word to a file. The fixture resets the shared
 * interpreter with Sim_InitScript and gives sensors 0 and 4 gas table rows, leaving sensors 1 to 3
 * at zero. Most tests go through Sim_ExecuteCommand on the shared interpreter; one builds a
 * private ScriptInterpreter to show that its commands stay separate.
 */
#include "SimHost.h"
#include "SimScript.h"
#include "eep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

class Interpreter : public testing::Test {
protected:
    void SetUp() override {
        Sim_InitScript();
        // The fields are ga, ge, pot, lel, so this row prints as ga 2, ge 3, lel 0, pot -1.
        i2c_gas[0] = {2, 3, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        // Sensor 4 prints as ga 59, ge 1, lel 44, pot 0.
        i2c_gas[4] = {59, 1, 0, 44, 0, 0, 0, 0, 0, 0, 0};
    }
};

const char* const kAllSensors = "Gas table:\n"
                                "  ga  ge  lel  pot\n"
                                "   2   3    0   -1    (sen #0)\n"
                                "   0   0    0    0    (sen #1)\n"
                                "   0   0    0    0    (sen #2)\n"
                                "   0   0    0    0    (sen #3)\n"
                                "  59   1   44    0    (sen #4)\n";

// Leading, repeated and trailing spaces around the words are ignored. gastab2 and log are script
// commands, while gt belongs only to the inspector's table.
TEST_F(Interpreter, GasTableForOneOrAllSensors) {
    EXPECT_EQ(Sim_ExecuteCommand("gastab2 *"), kAllSensors);
    EXPECT_EQ(Sim_ExecuteCommand("  gastab2   4 "), "Gas table:\n"
                                                    "  ga  ge  lel  pot\n"
                                                    "  59   1   44    0    (sen #4)\n");
    EXPECT_TRUE(Sim_HasCommand("gastab2"));
    EXPECT_TRUE(Sim_HasCommand("log"));
    EXPECT_FALSE(Sim_HasCommand("gt"));
}

// Errors throw Sim_ScriptError carrying the bare message, without the console's 'Script error: '
// prefix. A fraction and a number as large as 99999999999 are invalid rather than out of range.
TEST_F(Interpreter, GasTableArgumentErrors) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"gastab2", "Arg error: 1 argument needed"},
        {"gastab2 1 2", "Arg error: 1 argument needed"},
        {"gastab2 5", "argument out of range"},
        {"gastab2 -1", "argument out of range"},
        {"gastab2 x", "invalid argument"},
        {"gastab2 1.5", "invalid argument"},
        {"gastab2 99999999999", "invalid argument"},
    };
    for (const auto& c : cases) {
        try {
            Sim_ExecuteCommand(c.line);
            ADD_FAILURE() << c.line << ": no error";
        } catch (const Sim_ScriptError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.line;
        }
    }
}

// An unknown command returns no text but leaves 'Unknown command' in result and the typed line in
// line, and a blank line clears result.
TEST_F(Interpreter, UnknownAndEmptyLinesGiveNoText) {
    ScriptInterpreter& interp = Sim_Interpreter();
    EXPECT_EQ(Sim_ExecuteCommand("fly away"), "");
    EXPECT_EQ(interp.result, "Unknown command");
    EXPECT_EQ(interp.line, "fly away");
    EXPECT_EQ(Sim_ExecuteCommand("   "), "");
    EXPECT_EQ(interp.result, "");
}

// A failing function command's text is not returned even when it set one.
TEST_F(Interpreter, FailedFunctionCommandReturnsEmptyText) {
    ScriptInterpreter interp;
    // The command gets its name and the words after it, and repeated spaces make no empty
    // arguments, so 'echo a  b' has 2. A nonzero return marks failure, and Eval then returns an
    // empty string even though result was set.
    interp.CreateCommand("echo", [](ScriptInterpreter& i, const ScriptCommandContext& ctx) {
        i.result = ctx.name + ":" + std::to_string(ctx.arguments.size());
        return ctx.arguments.empty() ? 1 : 0;
    });
    EXPECT_EQ(interp.Eval("echo a  b"), "echo:2");
    EXPECT_EQ(interp.Eval("echo"), "");
    EXPECT_FALSE(Sim_HasCommand("echo")); // a private interpreter
}

// log appends its argument with no separator or newline, and only when there is exactly one word.
// 'log two words' and bare 'log' write nothing, and spaces around the word are dropped.
TEST_F(Interpreter, LogWritesExactlyOneWord) {
    char path[] = "/tmp/k730_scriptlog_XXXXXX";
    // mkstemp makes a unique file, which is closed at once because only its path is passed on.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    ASSERT_TRUE(sim_log_open_file(path, error)) << error;
    EXPECT_EQ(Sim_ExecuteCommand("log two words"), "");
    EXPECT_EQ(Sim_ExecuteCommand("log"), "");
    EXPECT_EQ(Sim_ExecuteCommand("log  first"), "");
    EXPECT_EQ(Sim_ExecuteCommand("log second "), "");
    EXPECT_EQ(Sim_ExecuteCommand("log %s%d%%"), ""); // verbatim, never a format
    sim_log_close();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file is removed before the check so that a failing expectation leaves nothing behind.
    std::remove(path);
    EXPECT_EQ(text.str(), "firstsecond%s%d%%");
}

} // namespace
