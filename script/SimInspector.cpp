/*
 * Implements the inspector console. sim_inspector_run splits a line into words, and
 * sim_inspector_run_words dispatches them: first to help and span, then to the script interpreter,
 * then to kTable's handlers. Each handler checks its words and writes text or errors into an
 * InspectorSink, so one set of commands serves both the display window and other sinks. The
 * display side keeps one shared buffer, display_text, and calls the single registered listener
 * after each append or clear.
 */
#include "SimInspector.h"

#include "Exception.h"
#include "GasNames.h"
#include "NumberParser.h"
#include "SimEnvironment.h"
#include "SimI2C.h"
#include "SimScript.h"
#include "StringUtil.h"
#include "css.h"
#include "eep.h"
#include "sensor.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

using Words = std::vector<std::string>;
using Handler = void (*)(const Words&, InspectorSink&);

// Wraps the throwing parseInt32 as a bool; *v is written only when the parse succeeds.
bool ParseInt(const std::string& text, int* v) {
    try {
        *v = orn::NumberParser::parseInt32(text);
        return true;
    } catch (const orn::Exception&) {
        return false;
    }
}

// "*" or an index in [0, count); false after printing the error.
bool SelectRange(const Words& w, int count, int* first, int* last, InspectorSink& sink) {
    if (w.size() != 2) {
        sink.error("Arg error: 1 argument needed\n");
        return false;
    }
    // "*" selects indices 0 to count - 1, while a number such as 2 selects only index 2.
    if (w[1] == "*") {
        *first = 0;
        *last = count - 1;
        return true;
    }
    int v;
    if (!ParseInt(w[1], &v)) {
        sink.error("Error: invalid argument\n");
        return false;
    }
    if (v < 0 || v >= count) {
        sink.error("Arg error: out of range\n");
        return false;
    }
    *first = *last = v;
    return true;
}

void CmdClr(const Words&, InspectorSink& sink) {
    sink.clear();
}

void CmdGt(const Words& w, InspectorSink& sink) {
    int first, last;
    if (SelectRange(w, NSENSORS, &first, &last, sink))
        sink.out(Sim_GasTableText(first, last));
}

void CmdLt(const Words& w, InspectorSink& sink) {
    int first, last;
    if (!SelectRange(w, NPHYS, &first, &last, sink))
        return;
    sink.out("Gas table:\n  ctr  max  stat\n");
    for (int p = first; p <= last; p++)
        sink.outf(" %5d %5d %d   (phys sen #%d)\n", (int)phys_lt[p].ctr, (int)phys_lt[p].max,
                  (int)phys_lt[p].stat, p);
}

void CmdEep(const Words& w, InspectorSink& sink) {
    if (w.size() != 4) {
        sink.error("Arg error: 3 arguments needed\n");
        return;
    }
    // Only the id "int" is accepted, and only while the device memory exists; any other id gets
    // the unknown-id message.
    if (w[1] != "int" || !eep_int) {
        sink.errorf("Arg error: unknown EEPROM id '%s'\n", w[1].c_str());
        return;
    }
    int start, len;
    if (!ParseInt(w[2], &start)) {
        sink.error("Error: invalid argument (start)\n");
        return;
    }
    if (!ParseInt(w[3], &len)) {
        sink.error("Error: invalid argument (len)\n");
        return;
    }
    const ISimDma& mem = *eep_int;
    // A dump never runs longer than the memory; bytes outside it show as "--".
    len = std::min<int64_t>(len, mem.getSize());
    std::string text = "EEPROM " + w[1] + ":";
    for (int i = 0; i < len; i++) {
        // Prints sixteen bytes per row: a newline goes before bytes 0, 16, 32 and so on, which
        // also puts the first row under the header.
        if (i % 16 == 0)
            text += "\n";
        int64_t addr = (int64_t)start + i;
        unsigned char b;
        char cell[8];
        // addr is kept in 64 bits so start + i cannot overflow an int, and it is range-checked
        // before the narrowing cast. A nonzero getByte result also prints "--".
        if (addr >= 0 && addr <= UINT32_MAX && mem.getByte((unsigned)addr, &b) == 0)
            std::snprintf(cell, sizeof cell, "%02x ", b);
        else
            std::snprintf(cell, sizeof cell, "-- ");
        text += cell;
    }
    sink.out(text + "\n");
}

void CmdEepGt(const Words&, InspectorSink& sink) {
    if (!eep_int) {
        sink.error("Arg error: unknown EEPROM id 'int'\n");
        return;
    }
    std::string text;
    // Prints 34 rows, k = 0 to 33, each reading three bytes at 0x100 + 22 * k: row 2, for example,
    // reads 0x12C to 0x12E. getByte's result is not checked, and b starts at zero for each row.
    for (int k = 0; k <= 33; k++) {
        unsigned char b[3] = {0, 0, 0};
        for (int j = 0; j < 3; j++)
            eep_int->getByte(0x100 + 22 * k + j, &b[j]);
        char row[64];
        std::snprintf(row, sizeof row, "%02d: ga = %d ge = %d pot = %d \n", k, b[0], b[1], b[2]);
        text += row;
    }
    sink.out(text + "\n");
}

void CmdCss(const Words& w, InspectorSink& sink) {
    int first, last;
    if (!SelectRange(w, NSENSORS, &first, &last, sink))
        return;
    for (int s = first; s <= last; s++) {
        const DEV_CSS_STRUCT* css = GetDevCSS((u8)s);
        // A sensor without a CSS record is skipped silently, and one without a gas list prints
        // only its header line.
        if (!css)
            continue;
        sink.outf("Sensor #%d: %s , mb = %d , fact = %d\n", s, orn::gasTypeToCString(css->ga),
                  (int)css->mb, (int)css->fact);
        const pl_ga_list_t* list = GetGaList((u8)s);
        if (!list)
            continue;
        // At most PL_GA_LIST_MAX entries are printed, whatever the list's count holds.
        int count = std::min<int>(list->count, PL_GA_LIST_MAX);
        sink.outf("  %d gases in list:\n", count);
        for (int i = 0; i < count; i++)
            sink.outf("    %s %s\n", orn::gasUnitToCString(list->ge[i]),
                      orn::gasTypeToCString(list->ga[i]));
    }
}

void CmdGas(const Words& w, InspectorSink& sink) {
    if (w.size() < 3 || w.size() > 4) {
        sink.error("Arg error: 2 or 3 arguments needed\n");
        return;
    }
    static const char* const kNames[] = {"ec1", "ec2", "ec3", "pl"};
    int sensor = 0;
    for (int i = 0; i < 4; i++)
        if (w[1] == kNames[i])
            sensor = i + 1;
    // Only the four names or an integer are taken here, so a gas name is refused as invalid
    // argument 1.
    if (sensor == 0 && !ParseInt(w[1], &sensor)) {
        sink.error("Error: invalid argument 1\n");
        return;
    }
    double target;
    try {
        // parseDouble throws on trailing text or a non-finite value, which is reported as argument
        // 2.
        target = parseDouble(w[2]);
    } catch (const orn::Exception&) {
        sink.error("Error: invalid argument 2\n");
        return;
    }
    int steps = 50;
    if (w.size() == 4 && !ParseInt(w[3], &steps)) {
        sink.error("Error: invalid argument 3\n");
        return;
    }
    sim_gas_target(sensor, target, steps);
}

struct TableEntry {
    InspectorCommandInfo info;
    Handler handler;
};

const TableEntry kTable[] = {
    {{"clr", "clr", "Clears the window"}, CmdClr},
    {{"gt", "gt  <number>", "Dumps gas table for sensor <number>"}, CmdGt},
    {{"lt", "lt <number>", "Dumps life time for sensor <number>"}, CmdLt},
    {{"eep", "eep <int|ec1|ec2|ec3|pl> <start> <len>", "Dumps an EEPROM's contents"}, CmdEep},
    {{"css", "css <number>", ""}, CmdCss},
    {{"gas", "gas <1|2|3|4|ec1|ec2|ec3|pl> <gas value> [steps (50)]", ""}, CmdGas},
    {{"eep_gt", "", "Dumps (parts of) the gas table in the internal EEPROM"}, CmdEepGt},
};

// Formats the whole text, then cuts it to `limit` bytes.
std::string vformat_cut(const char* fmt, va_list ap, size_t limit) {
    std::string text = orn::vformat(fmt, ap);
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The display's text and the window that follows it.
std::string display_text;
// Empty until sim_inspector_set_listener is called, and DisplayChanged checks for that, so changes
// made before then only update display_text.
std::function<void()> display_listener;

void DisplayChanged() {
    if (display_listener)
        display_listener();
}

// Sends output to the display text; error keeps the base-class behaviour, so errors land in the
// same text.
class DisplaySink : public InspectorSink {
public:
    void out(const std::string& text) override { sim_inspector_out(text); }
    void clear() override { sim_inspector_clear(); }
};

} // namespace

// Formats the whole text with no length cut and passes it to the virtual out, so subclasses
// receive plain text.
void InspectorSink::outf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = orn::vformat(fmt, ap);
    va_end(ap);
    out(text);
}

void InspectorSink::errorf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = orn::vformat(fmt, ap);
    va_end(ap);
    error(text);
}

const std::vector<InspectorCommandInfo>& sim_inspector_commands() {
    // Built once on the first call, from kTable in table order, and shared by every later caller.
    static const std::vector<InspectorCommandInfo> infos = [] {
        std::vector<InspectorCommandInfo> v;
        for (const TableEntry& e : kTable)
            v.push_back(e.info);
        return v;
    }();
    return infos;
}

void sim_inspector_help(InspectorSink& sink) {
    std::string text = "Known commands:\n";
    for (const TableEntry& e : kTable) {
        // An empty usage falls back to the name, so eep_gt shows as "eep_gt". An empty description
        // adds no second line, as for css and gas.
        text += "    " + std::string(*e.info.usage ? e.info.usage : e.info.name) + "\n";
        if (*e.info.description)
            text += "      " + std::string(e.info.description) + "\n";
    }
    sink.out(text);
}

void sim_inspector_run_words(const Words& w, InspectorSink& sink) {
    if (w.empty())
        return;
    const std::string& cmd = w[0];
    // help and span are answered before the script check, so a script command of the same name
    // never replaces them.
    if (cmd == "h" || cmd == "help") {
        sim_inspector_help(sink);
        return;
    }
    if (cmd == "span") {
        sink.outf("Span (PL): %d\n", (int)sensors[4].sgas.span_akt);
        return;
    }
    if (Sim_HasCommand(cmd)) {
        // The line is rebuilt from the words with single spaces between them.
        std::string line = cmd;
        for (size_t i = 1; i < w.size(); i++)
            line += " " + w[i];
        try {
            std::string result = Sim_ExecuteCommand(line);
            if (!result.empty())
                sink.out(result + "\n");
        } catch (const Sim_ScriptError& e) {
            // Only Sim_ScriptError is caught here, and it goes to the sink's error side.
            sink.errorf("Script error: %s\n", e.what());
        }
        return;
    }
    for (const TableEntry& e : kTable) {
        if (cmd == e.info.name) {
            e.handler(w, sink);
            return;
        }
    }
    // An unknown word reports the error, then prints the help to the same sink.
    sink.errorf("Unknown command: %s\n", cmd.c_str());
    sim_inspector_help(sink);
}

void sim_inspector_run(const std::string& line, InspectorSink& sink) {
    sim_inspector_run_words(orn::tokenize(line, " "), sink);
}

void sim_inspector_execute_cmd(const char* line) {
    // A null line is ignored; output and errors both reach display_text through DisplaySink.
    if (!line)
        return;
    DisplaySink sink;
    sim_inspector_run(line, sink);
}

void sim_inspector_out(const std::string& text) {
    // This overload appends with no cut; only the formatted overload below cuts.
    display_text += text;
    DisplayChanged();
}

void sim_inspector_out(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat_cut(fmt, ap, 255);
    va_end(ap);
    sim_inspector_out(text);
}

const std::string& sim_inspector_text() {
    return display_text;
}

void sim_inspector_clear() {
    // Clearing also notifies the listener, so a window showing the text can empty too.
    display_text.clear();
    DisplayChanged();
}

void sim_inspector_set_listener(std::function<void()> listener) {
    display_listener = std::move(listener);
}

double parseDouble(const std::string& text) {
    double v;
    char rest;
    if (std::sscanf(text.c_str(), "%le%c", &v, &rest) != 1 || !std::isfinite(v))
        throw orn::SyntaxException("Not a valid double: " + text);
    return v;
}
