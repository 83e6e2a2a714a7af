// Command line and INI options of the simulator.
#pragma once

#include <cstdint>
#include <string>

constexpr int SIM_PATH_MAX = 256;

struct SimGasTableOverride {
    uint8_t set = 0;
    int32_t gas_type = 0;
    int32_t gas_unit = 0;
    int32_t lel = 0;
};

// The codes the firmware's code screen accepts beyond those it shares with
// the serial protocol (INI section [Access]).
constexpr int SIM_ACCESS_CODES = 8; // ACCESS_CODE_COUNT of the firmware
struct SimAccessCodes {
    // In the order of the firmware's AccessCodeId.
    std::string code[SIM_ACCESS_CODES] = {"KVTM", "PLXA", "PLXB", "PLXC",
                                          "PLXD", "WQJR", "WQJS", "ZMFY"};
};

struct SimOptions {
    uint8_t help_shown = 0;
    char ec1_image[SIM_PATH_MAX] = {};
    char ec2_image[SIM_PATH_MAX] = {};
    char ec3_image[SIM_PATH_MAX] = {};
    char cc_image[SIM_PATH_MAX] = {};
    char ir_image[SIM_PATH_MAX] = {}; // stored, not used further
    int32_t language = 0;
    uint8_t perf_error_ec1 = 0;
    uint8_t perf_error_ec2 = 0;
    uint8_t perf_error_ec3 = 0;
    int32_t ec2_lifetime = 0;
    int32_t ec3_lifetime = 0;
    int32_t btcal = 0;
    std::string connection; // serial port or host:port; empty = none
    uint8_t disable_mask = 0;
    uint8_t anti_lazy_days_set = 0;
    uint8_t anti_lazy_days_mask = 0;
    SimGasTableOverride gas_table[5];

    // The simulator's own options: front end, clock, script and log.
    uint8_t headless = 0;
    uint8_t virtual_time = 0;
    // --lockstep: a client on the console paces the virtual clock (k730com --,
    // the Python harness); implies headless and virtual time.
    uint8_t lockstep = 0;
    int64_t start_time_us = 0; // 0 = from the host clock
    double speed = 1.0;        // --speed: the wall clock runs this many times real time
    std::string script;
    std::string log_file;
    // --trace FILE NAME,...: values written once per simulated second.
    std::string trace_file;
    std::string trace_names;
    // --serial-log FILE: every frame on the serial line, one line each.
    std::string serial_log;
    // --update-shots: expect-shot writes its reference instead of comparing.
    uint8_t update_shots = 0;

    SimAccessCodes access;
};

extern SimOptions sim_options;

// Exit code used when the command line cannot be used at all.
constexpr int SIM_EXIT_USAGE = 2;

// Calendar times the clock chip and the firmware can hold: the chip keeps two
// year digits and a century bit, the firmware counts days from 1980.
constexpr const char* SIM_TIME_FIRST = "1980-01-01T00:00:00";
constexpr const char* SIM_TIME_LAST = "2099-12-31T23:59:59";
// Local time YYYY-MM-DDTHH:MM:SS within that range, as microseconds since 1970.
bool SimParseCalendarTime(const std::string& text, int64_t* micros);

void SimIniCmdline(int argc, char** argv);
char* SimNextOpt();
const char* SimNextArg();
void SimHelp();
// Parses argv into sim_options; false when the line cannot be used (message already printed).
bool SimParseCmdline(int argc, char** argv);
int SimParseIni(const char* file);
void SimResetOptions();
