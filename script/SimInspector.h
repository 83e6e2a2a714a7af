// The inspector console: a few commands that look into the firmware's
// memory and drive the simulated gases; other registered words go to the
// script interpreter. Text in, text out; a window shows the display text.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where a command's output goes. Errors are told apart so that the
// simulator's console can report them as failures; the display shows both.
class InspectorSink {
public:
    virtual ~InspectorSink() = default;
    virtual void out(const std::string& text) = 0;
    virtual void error(const std::string& text) { out(text); }
    virtual void clear() {}

    void outf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void errorf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

struct InspectorCommandInfo {
    const char* name;
    const char* usage;       // may be empty: the help shows the name
    const char* description; // may be empty
};

// The inspector's own command table, in help order.
const std::vector<InspectorCommandInfo>& sim_inspector_commands();

// Runs one line (or its words, the command word first) into `sink`. Script
// commands come before the table, so a table name the interpreter also
// knows is never reached.
void sim_inspector_run(const std::string& line, InspectorSink& sink);
void sim_inspector_run_words(const std::vector<std::string>& words, InspectorSink& sink);
void sim_inspector_help(InspectorSink& sink);

// The console display: executes into its text, which a window may show.
void sim_inspector_execute_cmd(const char* line);
void sim_inspector_out(const std::string& text);
// Cut at 255 characters, as the display's formatted append is.
void sim_inspector_out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::string& sim_inspector_text();
void sim_inspector_clear();
// Called after every change of the display text.
void sim_inspector_set_listener(std::function<void()> listener);

// Exactly one finite number and nothing after it; orn::SyntaxException
// "Not a valid double: <text>" otherwise.
double parseDouble(const std::string& text);
