/*
 * Turns the command line and INI files into the global `sim_options`. `SimParseCmdline` walks argv
 * through the cursor that `SimIniCmdline`, `SimNextOpt` and `SimNextArg` share. It fetches each
 * option's argument before dispatching on the option name. `-ini` reads the file at that point in
 * the line, so options before and after it decide which values win. Firmware-side options report
 * bad values and keep the previous ones. The simulator's own options, and a missing argument, make
 * parsing fail instead. `sim_access_code` hands the codes from the INI section [Access] to the
 * firmware.
 */
#include "SimOptions.h"

#include "Exception.h"
#include "GasNames.h"
#include "IniFile.h"
#include "SimClock.h"
#include "StringUtil.h"
#include "Timestamp.h"
#include "screen.h"
#include "sim_hooks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

SimOptions sim_options;

namespace {

// Cursor state for `SimNextOpt` and `SimNextArg`. `opt_index` is the last argv entry consumed, and
// 0 is the program name.
int opt_argc = 0;
char** opt_argv = nullptr;
int opt_index = 0;
bool opt_missing = false;

const char* const usage_lines[] = {
    "Usage: K7xxSim.exe ...",
    "  -ini        <IniFile>",
    "  -de|uk|us|fr|es|pl|fi|ru",
    "  -ec1        <Binary sensor data>",
    "  -ec2|-pid   <Binary sensor data>",
    "  -ec3        <Binary sensor data>",
    "  -cc         <Binary sensor data>",
    "  -ir         <Binary sensor data>",
    "  -disable    <bitmask>    (disable individual sensors by mask)",
    "  -perf       ec<x>        (cause performance error on EC<x>)",
    "  -ec2_lt     1|2",
    "  -ec3_lt     1|2",
    "  -btcal      1...4",
    "  -gt         <sen>,<ga>,<ge>,<lel>",
    "                  (set gas table for sensor <sen>)",
    "                  <sen>: 0...NSENSORS-1",
    "                  <ga> : gas type (number or name)",
    "                  <ge> : gas unit (number or name)",
    "                  <lel>: LEL value (pot=-1)",
    "  -con        tcpip",
    "  -lazydays   <bitmask>    (Anti-Lazy days)",
};

const char* const own_usage_lines[] = {
    "",
    "Simulator options:",
    "  --headless               run without a window: console on stdin",
    "  --virtual-time           deterministic simulation clock, as fast as possible",
    "  --lockstep               the console's client paces the virtual clock (k730com,",
    "                           the Python harness); implies --headless --virtual-time",
    "  --speed <factor>         wall clock at FACTOR times real time (0.1 to 1000)",
    "  --start-time <YYYY-MM-DDTHH:MM:SS>",
    "                           calendar time the clock chip starts from",
    "  --script <file>          run console commands from a file (# starts a comment)",
    "  --log <file>             write the simulator log to a file (- for stderr)",
    "  --trace <file> <name>,...",
    "                           write the named values (see get) to a CSV file",
    "                           once per simulated second",
    "  --serial-log <file>      write every frame on the serial line to a file,",
    "                           one line each (the serial sniffer)",
    "  --update-shots           expect-shot writes its reference picture instead",
    "                           of comparing with it",
};

// Exactly one "%d" conversion, nothing after it.
bool ScanInt(const char* text, int* value) {
    char extra;
    // A second conversion means trailing text, so "12x" and "12 " are rejected. Leading blanks are
    // skipped by %d.
    return std::sscanf(text, "%d%c", value, &extra) == 1;
}

// "0x%x%c" first, then "%d%c"; exactly one conversion must succeed.
bool ScanMask(const char* text, unsigned* value) {
    char extra;
    unsigned hex;
    // Only a lowercase "0x" prefix takes the hex path. "0X1F" then fails the decimal scan too,
    // because 'X' follows the 0.
    if (std::sscanf(text, "0x%x%c", &hex, &extra) == 1) {
        *value = hex;
        return true;
    }
    int dec;
    if (std::sscanf(text, "%d%c", &dec, &extra) == 1) {
        *value = (unsigned)dec;
        return true;
    }
    return false;
}

void SetPath(char* field, const char* option, const char* path) {
    // The limit leaves room for the terminator, so at most 255 characters fit. A rejected path
    // leaves the field as it was.
    if (std::strlen(path) >= SIM_PATH_MAX) {
        std::printf("%s: path too long (at most %d characters): %s\n", option, SIM_PATH_MAX - 1,
                    path);
        return;
    }
    std::strcpy(field, path);
}

void ParseGasTable(const char* arg) {
    std::vector<std::string> tok = orn::tokenize(arg, ",");
    if (tok.size() != 4) {
        std::printf("-gt: Cannot parse argument: %s\n", arg);
        return;
    }
    static const char* const sensor_names[] = {"EC0", "EC1", "EC2", "EC3", "PL"};
    int sensor = -1;
    // Names are compared without regard to case. A first token that names no sensor must be a
    // number from 0 to 4.
    for (int i = 0; i < 5; i++)
        if (strcasecmp(tok[0].c_str(), sensor_names[i]) == 0)
            sensor = i;
    if (sensor < 0) {
        if (!ScanInt(tok[0].c_str(), &sensor)) {
            std::printf("-gt: cannot parse argument 1\n");
            return;
        }
        if (sensor < 0 || sensor > 4) {
            std::printf("-gt: invalid sensor number: %d\n", sensor);
            return;
        }
    }
    // A name is tried first, then a plain number. A number is stored without a range check.
    int ga = orn::gasTypeFromCString(tok[1].c_str());
    if (ga < 0 && !ScanInt(tok[1].c_str(), &ga)) {
        std::printf("-gt: cannot parse argument 2\n");
        return;
    }
    int ge = orn::gasUnitFromCString(tok[2].c_str());
    if (ge < 0 && !ScanInt(tok[2].c_str(), &ge)) {
        std::printf("-gt: cannot parse argument 3\n");
        return;
    }
    int lel;
    if (!ScanInt(tok[3].c_str(), &lel)) {
        std::printf("-gt: cannot parse argument 4\n");
        return;
    }
    // The override is written only after all four parts have parsed, so any error leaves the
    // earlier setting whole.
    SimGasTableOverride& o = sim_options.gas_table[sensor];
    o.gas_type = ga;
    o.gas_unit = ge;
    o.lel = lel;
    o.set = 1;
}

void ParseDisable(const char* arg) {
    unsigned mask;
    if (ScanMask(arg, &mask)) {
        // Only the low 8 bits are kept: 300 becomes 0x2C. A mask of 0 is accepted without a
        // message.
        sim_options.disable_mask = (uint8_t)mask;
        if (sim_options.disable_mask)
            std::printf("Disabling sensors: 0x%x\n", sim_options.disable_mask);
        return;
    }
    std::printf("-disable: Cannot parse argument: %s\n", arg);
    // On a bad argument the mask still in force is printed, if there is one.
    if (sim_options.disable_mask)
        std::printf("Disabling sensors: 0x%x\n", sim_options.disable_mask);
}

void ParseLazyDays(const char* arg) {
    unsigned mask;
    if (ScanMask(arg, &mask)) {
        sim_options.anti_lazy_days_set = 1;
        sim_options.anti_lazy_days_mask = (uint8_t)mask;
        std::printf("Anti-Lazy days: 0x%x\n", sim_options.anti_lazy_days_mask);
        return;
    }
    std::printf("-lazydays: Cannot parse argument: %s\n", arg);
    if (sim_options.anti_lazy_days_set)
        std::printf("Anti-Lazy days: 0x%x\n", sim_options.anti_lazy_days_mask);
}

// A number argument that is not a number leaves the value as it was.
void ParseNumber(const char* arg, int32_t* field) {
    int v;
    if (ScanInt(arg, &v))
        *field = v;
}

// A factor the wall clock can keep; otherwise the message and false.
bool ParseSpeed(const char* arg) {
    double v = 0;
    char extra;
    // Trailing text is rejected as in `ScanInt`. The factor must lie within `kSimSpeedMin` and
    // `kSimSpeedMax`, both inclusive.
    if (std::sscanf(arg, "%lf%c", &v, &extra) == 1 && v >= kSimSpeedMin && v <= kSimSpeedMax) {
        sim_options.speed = v;
        return true;
    }
    std::printf("--speed: Cannot use %s: expected a factor from 0.1 to 1000\n", arg);
    std::fflush(stdout);
    return false;
}

bool ParseStartTime(const char* arg) {
    int64_t us;
    if (SimParseCalendarTime(arg, &us)) {
        sim_options.start_time_us = us;
        return true;
    }
    std::printf("--start-time: Cannot use %s: expected YYYY-MM-DDTHH:MM:SS from %s to %s\n", arg,
                SIM_TIME_FIRST, SIM_TIME_LAST);
    std::fflush(stdout);
    return false;
}

} // namespace

bool SimParseCalendarTime(const std::string& text, int64_t* micros) {
    orn::Timestamp t, first, last;
    // The bounds are parsed on every call. Both ends are allowed, so exactly "2099-12-31T23:59:59"
    // passes.
    orn::Timestamp::parseIso(SIM_TIME_FIRST, first);
    orn::Timestamp::parseIso(SIM_TIME_LAST, last);
    if (!orn::Timestamp::parseIso(text, t) || t.micros() < first.micros() ||
        t.micros() > last.micros())
        return false;
    *micros = t.micros();
    return true;
}

void SimResetOptions() {
    sim_options = SimOptions{};
}

void SimIniCmdline(int argc, char** argv) {
    opt_argc = argc;
    opt_argv = argv;
    opt_index = 0;
    opt_missing = false;
}

char* SimNextOpt() {
    // The index is advanced before use, so the first call returns argv[1]. Returns null once every
    // entry has been taken.
    if (opt_index + 1 >= opt_argc)
        return nullptr;
    return opt_argv[++opt_index];
}

const char* SimNextArg() {
    if (opt_index + 1 >= opt_argc) {
        // Names the option just consumed, which is the one lacking its argument.
        std::printf("Missing argument to go with %s\n", opt_argv[opt_index]);
        std::fflush(stdout);
        opt_missing = true;
        return nullptr;
    }
    return opt_argv[++opt_index];
}

void SimHelp() {
    for (const char* line : usage_lines)
        std::printf("%s\n", line);
    for (const char* line : own_usage_lines)
        std::printf("%s\n", line);
    // Printing the help only sets this flag. Parsing goes on with the next option.
    sim_options.help_shown = 1;
}

bool SimParseCmdline(int argc, char** argv) {
    // Only the connection is cleared here. The other fields keep what they held, and
    // `SimResetOptions` resets them all.
    sim_options.connection.clear();
    SimIniCmdline(argc, argv);

    // The index stored is the position in this list, not in the usage text: "-fi" gives 5 and
    // "-pl" gives 6.
    static const char* const languages[] = {"-de", "-uk", "-us", "-fr", "-es", "-fi", "-pl", "-ru"};

    while (const char* opt = SimNextOpt()) {
        std::string o = opt;
        int lang = -1;
        for (int i = 0; i < 8; i++)
            if (o == languages[i])
                lang = i;

        // Options that take an argument fetch it first; a missing one ends parsing.
        static const char* const with_arg[] = {
            "-ini",    "-ec1",         "-ec2",      "-pid",         "-ec3",     "-cc",
            "-ir",     "-disable",     "-perf",     "-ec2_lt",      "-ec3_lt",  "-btcal",
            "-gt",     "-con",         "-lazydays", "--start-time", "--script", "--log",
            "--trace", "--serial-log", "--speed"};
        const char* arg = nullptr;
        for (const char* w : with_arg) {
            if (o == w) {
                // The argument is fetched before any dispatch. When an option in this list is the
                // last entry, parsing ends with false.
                arg = SimNextArg();
                if (!arg)
                    return false;
            }
        }

        if (o == "-h" || o == "--help") {
            SimHelp();
        } else if (lang >= 0) {
            sim_options.language = lang;
        } else if (o == "-ini") {
            if (SimParseIni(arg) == 0)
                std::printf("Ini file %s read\n", arg);
            else
                std::printf("Failed to open ini file %s\n", arg);
        } else if (o == "-ec1") {
            SetPath(sim_options.ec1_image, opt, arg);
        } else if (o == "-ec2" || o == "-pid") {
            SetPath(sim_options.ec2_image, opt, arg);
        } else if (o == "-ec3") {
            SetPath(sim_options.ec3_image, opt, arg);
        } else if (o == "-cc") {
            SetPath(sim_options.cc_image, opt, arg);
        } else if (o == "-ir") {
            SetPath(sim_options.ir_image, opt, arg);
        } else if (o == "-disable") {
            ParseDisable(arg);
        } else if (o == "-perf") {
            std::string a = arg;
            // An argument other than ec1, ec2 or ec3 is ignored without a message.
            if (a == "ec1")
                sim_options.perf_error_ec1 = 1;
            else if (a == "ec2")
                sim_options.perf_error_ec2 = 1;
            else if (a == "ec3")
                sim_options.perf_error_ec3 = 1;
        } else if (o == "-ec2_lt") {
            ParseNumber(arg, &sim_options.ec2_lifetime);
        } else if (o == "-ec3_lt") {
            ParseNumber(arg, &sim_options.ec3_lifetime);
        } else if (o == "-btcal") {
            ParseNumber(arg, &sim_options.btcal);
        } else if (o == "-gt") {
            ParseGasTable(arg);
        } else if (o == "-con") {
            // The word "tcpip" maps to localhost:9900. Any other text is taken as a port or
            // host:port.
            sim_options.connection = std::strcmp(arg, "tcpip") == 0 ? "localhost:9900" : arg;
        } else if (o == "-lazydays") {
            ParseLazyDays(arg);
        } else if (o == "--headless") {
            sim_options.headless = 1;
        } else if (o == "--virtual-time") {
            sim_options.virtual_time = 1;
        } else if (o == "--lockstep") {
            sim_options.lockstep = 1;
            sim_options.headless = 1;
            sim_options.virtual_time = 1;
        } else if (o == "--speed") {
            if (!ParseSpeed(arg))
                return false;
        } else if (o == "--start-time") {
            if (!ParseStartTime(arg))
                return false;
        } else if (o == "--update-shots") {
            sim_options.update_shots = 1;
        } else if (o == "--script") {
            sim_options.script = arg;
        } else if (o == "--serial-log") {
            sim_options.serial_log = arg;
        } else if (o == "--log") {
            sim_options.log_file = arg;
        } else if (o == "--trace") {
            // The second argument, the names.
            const char* names = SimNextOpt();
            if (!names) {
                std::printf("Missing argument to go with %s\n", opt);
                std::fflush(stdout);
                return false;
            }
            sim_options.trace_file = arg;
            sim_options.trace_names = names;
        } else if (o.compare(0, 2, "--") == 0) {
            // The simulator's own options are strict: a typo must not run on defaults.
            std::printf("Unknown option: %s (--help lists the options)\n", opt);
            std::fflush(stdout);
            return false;
        } else {
            // An unknown single-dash option is reported and skipped, and parsing goes on.
            std::printf("Unknown option: %s\n", opt);
        }
        std::fflush(stdout);
    }
    return true;
}

namespace {

// The position of each key is its access code id. `sim_access_code` indexes
// `sim_options.access.code` with the same id.
const char* const access_code_keys[SIM_ACCESS_CODES] = {
    "Logger",  "German",        "EnglishUK",  "EnglishUS",
    "Spanish", "ToleranceBand", "RealValues", "DsDebug",
};

// A code must be typeable in the firmware's character editor.
bool IsTypeableCode(const std::string& code) {
    if (code.size() != 4)
        return false;
    // The zero check is needed because `strchr` finds the terminator when searching for 0, so a
    // NUL would otherwise pass. Bytes of 0x80 and above are never accepted.
    for (char c : code)
        if (c == 0 || (unsigned char)c >= 0x80 || !std::strchr(edit_alphabet, c))
            return false;
    return true;
}

// A bad value is reported and the previous one kept.
void ParseAccessCodes(const orn::IniFile& ini) {
    for (int i = 0; i < SIM_ACCESS_CODES; i++) {
        // A key absent from the section keeps the default code.
        if (!ini.hasValue("Access", access_code_keys[i]))
            continue;
        const std::string& v = ini.getValue("Access", access_code_keys[i]);
        if (IsTypeableCode(v))
            sim_options.access.code[i] = v;
        else
            std::printf("Access code %s: four characters of A-Z, 0-9, blank and ./-+%%&?! "
                        "expected: %s\n",
                        access_code_keys[i], v.c_str());
    }
}

} // namespace

static_assert(SIM_ACCESS_CODES == ACCESS_CODE_COUNT, "one setting per access code");

const char* sim_access_code(u8 id) {
    // The pointer leads into `sim_options`, so assigning that string again, for example through a
    // later INI read or `SimResetOptions`, can invalidate it. An id out of range gives null.
    return id < SIM_ACCESS_CODES ? sim_options.access.code[id].c_str() : nullptr;
}

int SimParseIni(const char* file) {
    try {
        orn::IniFile ini;
        ini.readIniFromFile(file);
        struct {
            const char* key;
            char* field;
            const char* label;
        } overlays[] = {
            {"EC1Overlay", sim_options.ec1_image, "EC1"},
            {"EC2Overlay", sim_options.ec2_image, "EC2"},
            {"EC3Overlay", sim_options.ec3_image, "EC3"},
        };
        for (auto& ov : overlays) {
            // An empty or missing value leaves the image path already set, for example by -ec1.
            std::string v = ini.getValue("EEP/Nonsmart", ov.key, "");
            if (v.empty())
                continue;
            if (v.size() >= SIM_PATH_MAX) {
                std::printf("%s overlay: path too long (at most %d characters): %s\n", ov.label,
                            SIM_PATH_MAX - 1, v.c_str());
                continue;
            }
            std::strcpy(ov.field, v.c_str());
            std::printf("%s overlay: %s\n", ov.label, v.c_str());
        }
        ParseAccessCodes(ini);
    } catch (const orn::Exception& e) {
        std::printf("%s\n", e.what());
        // Only an `orn::Exception` counts as failure. Rejected overlay paths or access codes still
        // return 0.
        return 1;
    }
    return 0;
}
