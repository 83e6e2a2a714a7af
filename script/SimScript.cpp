/*
 * Runs one script line by splitting it at blanks and looking up the first word, first among the
 * function commands and then among the object commands. The result text is returned only when the
 * command reports 0. A single interpreter, built on first use, is shared through Sim_Interpreter,
 * and Sim_InitScript adds `log` and `gastab2` to it. Sim_GasTableText formats entries of `i2c_gas`
 * for `gastab2` and the inspector.
 */
#include "SimScript.h"

#include "Exception.h"
#include "NumberParser.h"
#include "SimHost.h"
#include "StringUtil.h"
#include "eep.h"

#include <cstdio>

std::string ScriptInterpreter::Eval(const std::string& text) {
    // `line` and `result` are public members. Clearing `result` keeps an earlier command's text
    // from being returned.
    line = text;
    result.clear();
    std::vector<std::string> words = orn::tokenize(line, " ");
    if (words.empty())
        return "";
    ScriptCommandContext ctx;
    ctx.name = words[0];
    ctx.arguments.assign(words.begin() + 1, words.end());

    ScriptInterpreterResult rc = 1;
    // Function commands are searched first, so a name registered in both maps runs the function.
    auto fn = functions_.find(ctx.name);
    if (fn != functions_.end()) {
        rc = fn->second(*this, ctx);
    } else {
        auto obj = objects_.find(ctx.name);
        if (obj == objects_.end()) {
            // The message is left in `result` while the return value stays empty.
            result = "Unknown command";
            return "";
        }
        rc = obj->second->Eval(*this, ctx);
    }
    // Any nonzero code gives "", even if the command set `result`.
    return rc == 0 ? result : std::string();
}

std::string Sim_GasTableText(int first, int last) {
    std::string text = "Gas table:\n  ga  ge  lel  pot\n";
    // The range is inclusive and not checked here; snprintf cuts any row at 80 characters.
    for (int s = first; s <= last; s++) {
        const I2C_GAS_STRUCT& g = i2c_gas[s];
        char row[80];
        std::snprintf(row, sizeof row, " %3u %3u  %3u  %3d    (sen #%d)\n", (unsigned)g.ga,
                      (unsigned)g.ge, (unsigned)g.lel, (int)g.pot, s);
        text += row;
    }
    return text;
}

ScriptInterpreterResult Cmd_gastab::Eval(ScriptInterpreter& interp,
                                         const ScriptCommandContext& ctx) {
    if (ctx.arguments.size() != 1)
        throw Sim_ScriptError("Arg error: 1 argument needed");
    const std::string& arg = ctx.arguments[0];
    // "*" selects every sensor from 0 to NSENSORS - 1.
    int first = 0, last = NSENSORS - 1;
    if (arg != "*") {
        int s;
        try {
            s = orn::NumberParser::parseInt32(arg);
        } catch (const orn::Exception&) {
            // Parse failures are rethrown as Sim_ScriptError so the console can print a message.
            throw Sim_ScriptError("invalid argument");
        }
        if (s < 0 || s >= NSENSORS)
            throw Sim_ScriptError("argument out of range");
        first = last = s;
    }
    interp.result = Sim_GasTableText(first, last);
    return 0;
}

ScriptInterpreterResult cmd_log(ScriptInterpreter&, const ScriptCommandContext& ctx) {
    if (ctx.arguments.size() != 1)
        return 1;
    sim_log_write(ctx.arguments[0]);
    return 0;
}

ScriptInterpreter& Sim_Interpreter() {
    static ScriptInterpreter interp;
    return interp;
}

std::string Sim_ExecuteCommand(const std::string& line) {
    return Sim_Interpreter().Eval(line);
}

bool Sim_HasCommand(const std::string& name) {
    return Sim_Interpreter().HasCommand(name);
}

void Sim_InitScript() {
    // The static object keeps the registered pointer valid. Map assignment makes a repeated call
    // overwrite the same entries.
    static Cmd_gastab gastab;
    Sim_Interpreter().RegisterCommand("log", cmd_log);
    Sim_Interpreter().RegisterCommand("gastab2", &gastab);
}
