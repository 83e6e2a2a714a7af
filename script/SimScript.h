// The script interpreter: a line is split into words, the first names a
// registered command, and the command leaves a text result.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class ScriptInterpreter;

// 0 = success; any other value is a failure and yields an empty result.
using ScriptInterpreterResult = int;

struct ScriptCommandContext {
    std::string name;
    std::vector<std::string> arguments;
};

using ScriptCommandFunction = ScriptInterpreterResult (*)(ScriptInterpreter& interp,
                                                          const ScriptCommandContext& ctx);

// Raised by object commands; the console prints the message.
class Sim_ScriptError : public std::runtime_error {
public:
    explicit Sim_ScriptError(const std::string& message) : std::runtime_error(message) {}
};

// The operations keep their slot order (paradoc, doc, Eval); the destructor
// comes after them.
class ScriptInterpreterCommand {
public:
    virtual std::string paradoc() const { return ""; }
    virtual std::string doc() const { return ""; }
    // Stores its text in interp.result; reports errors by throwing Sim_ScriptError.
    virtual ScriptInterpreterResult Eval(ScriptInterpreter& interp,
                                         const ScriptCommandContext& ctx) = 0;
    virtual ~ScriptInterpreterCommand() = default;
};

class ScriptInterpreter {
public:
    void CreateCommand(const std::string& name, ScriptCommandFunction fn) {
        RegisterCommand(name, fn);
    }
    void RegisterCommand(const std::string& name, ScriptCommandFunction fn) {
        functions_[name] = fn;
    }
    // Not owned: the object must outlive the interpreter's use of it.
    void RegisterCommand(const std::string& name, ScriptInterpreterCommand* cmd) {
        objects_[name] = cmd;
    }
    bool HasCommand(const std::string& name) const {
        return functions_.count(name) != 0 || objects_.count(name) != 0;
    }
    // Runs one line; the result text, or "" on failure (Sim_ScriptError passes through).
    std::string Eval(const std::string& line);

    std::string line;
    std::string result;

private:
    std::map<std::string, ScriptCommandFunction> functions_;
    std::map<std::string, ScriptInterpreterCommand*> objects_;
};

// `gastab2 <sensor|*>`: the working gas table of one or all logical sensors.
class Cmd_gastab : public ScriptInterpreterCommand {
public:
    std::string paradoc() const override { return "?sensor index?"; }
    std::string doc() const override { return "Returns the gas table for one or all sensors."; }
    ScriptInterpreterResult Eval(ScriptInterpreter& interp,
                                 const ScriptCommandContext& ctx) override;
};

// `log WORD`: writes the word to the simulator's log.
ScriptInterpreterResult cmd_log(ScriptInterpreter& interp, const ScriptCommandContext& ctx);

// The gas-table text shared with the inspector's `gt`: headers, then one
// line per sensor in [first, last].
std::string Sim_GasTableText(int first, int last);

ScriptInterpreter& Sim_Interpreter();
std::string Sim_ExecuteCommand(const std::string& line);
bool Sim_HasCommand(const std::string& name);
// Registers `log` and `gastab2`; once, before the firmware starts.
void Sim_InitScript();
