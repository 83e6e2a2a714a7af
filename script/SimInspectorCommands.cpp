/*
 * Puts the inspector's commands on the simulator console. All of them share one handler, which
 * runs the words through sim_inspector_run_words into a ConsoleSink. Normal text goes to `out`,
 * error text is gathered into the console's `error`, and the command fails when `error` is
 * non-empty afterwards.
 */
#include "SimInspectorCommands.h"

#include "SimConsole.h"
#include "SimHost.h"
#include "SimInspector.h"
#include "SimScript.h"

#include <string>
#include <vector>

namespace {

class ConsoleSink : public InspectorSink {
public:
    ConsoleSink(std::ostream& out, std::string& error) : out_(out), error_(error) {}
    void out(const std::string& text) override { out_ << text; }
    void error(const std::string& text) override {
        std::string msg = text;
        // Trailing newlines are stripped and several errors are joined with "; ", so "Arg error:
        // out of range\n" becomes one clause on a single line.
        while (!msg.empty() && msg.back() == '\n')
            msg.pop_back();
        if (!error_.empty())
            error_ += "; ";
        error_ += msg;
    }

private:
    std::ostream& out_;
    std::string& error_;
};

} // namespace

void SimAddInspectorCommands(SimConsole& console, std::ostream& out) {
    sim_script_init = Sim_InitScript;

    auto handler = [&out](const std::vector<std::string>& words, std::string& error) {
        ConsoleSink sink(out, error);
        sim_inspector_run_words(words, sink);
        out.flush();
        return error.empty();
    };
    for (const InspectorCommandInfo& c : sim_inspector_commands()) {
        // The table's gas is left out; the console's gas comes from the environment commands,
        // which also accept gas names.
        if (std::string(c.name) == "gas")
            continue;
        // The help is the usage, or the name when the usage is empty, then three spaces and the
        // description, as in "clr   Clears the window".
        std::string usage = *c.usage ? c.usage : c.name;
        if (*c.description)
            usage += "   " + std::string(c.description);
        console.addCommand(c.name, usage, handler);
    }
    // These words are not table entries. span and h are answered directly by the dispatch, while
    // the others go to the script interpreter when it knows them and are otherwise reported as
    // unknown.
    console.addCommand("span", "span   prints the span of the catalytic sensor", handler);
    console.addCommand("h", "h   lists the inspector's commands", handler);
    console.addCommand("gastab2",
                       "gastab2 ?sensor index?   Returns the gas table for one or all "
                       "sensors.",
                       handler);
    console.addCommand("log", "log WORD   writes the word to the simulator's log", handler);
}
