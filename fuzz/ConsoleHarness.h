// Fuzz harness for console lines: the headless console, the inspector and
// the script interpreter. It takes one input and checks what must hold
// whatever it is.
#pragma once

#include "FuzzCheck.h"
#include "SimConsole.h"
#include "SimEnvCommands.h"
#include "SimI2C.h"
#include "SimInspector.h"
#include "SimInspectorCommands.h"
#include "SimScript.h"
#include "SimValues.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace k730fuzz {

// ---- console lines -----------------------------------------------------------------

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline bool Printable(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// Lines separated by line feeds, each run by the console (with the environment
// and inspector commands; those that write files or open connections are left
// out), by the inspector window's entry and by the script interpreter.
inline int ConsoleFuzzOne(const uint8_t* data, size_t size) {
    static NullBuffer null_buffer;
    static std::ostream null_out(&null_buffer);
    static std::unique_ptr<SimConsole> console;
    if (!console) {
        sim_values_register_core();
        sim_i2c_create_devices();
        console = std::make_unique<SimConsole>(null_out, null_out);
        console->on_quit = [](int) {};
        SimAddEnvironmentCommands(*console, null_out);
        SimAddInspectorCommands(*console, null_out);
        Sim_InitScript();
    }
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    int64_t now = 0;
    while (start <= size) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        size_t end = nl ? (size_t)(nl - text) : size;
        std::string line(text + start, end - start);
        std::string error;
        bool ok = console->execute(line, now, error);
        K730_FUZZ_CHECK(ok || !error.empty(), "failure without a message");
        K730_FUZZ_CHECK(Printable(error), "control bytes in the message");
        now += 1000;
        sim_inspector_execute_cmd(line.c_str());
        try {
            Sim_ExecuteCommand(line);
        } catch (const Sim_ScriptError&) {
        }
        start = end + 1;
    }
    sim_inspector_clear();
    return 0;
}

} // namespace k730fuzz
