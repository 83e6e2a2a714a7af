// Host services around the firmware: log, waiting points, events, start-up.
#pragma once

#include <cstdint>
#include <string>

class SimFrontEnd;

// Switches of the option windows that the firmware hooks consult.
struct SimSwitches {
    bool startup_config_freeze = false;
    bool do_not_modify_internal_data = false;
    bool status_override = false;
    int status_override_sensor = 0;
};
extern SimSwitches sim_switches;

// Log sinks: a file (or "-" for stderr) besides the front end's debug view.
// A regular file is checked as every output file is; a pipe, socket or
// terminal is taken as it is; anything else is refused with the reason.
bool sim_log_open_file(const std::string& path, std::string& error);
void sim_log_close();
void sim_log_write(const std::string& text);

// One waiting point: virtual time steps a tick, due interrupts run, the front
// end gets an event pass. The firmware reaches it through sim_handle_timeout.
void sim_wait_point();

// Loads the memory images and starts the time base.
void sim_startup();

// Registers the script commands during start-up; set by the application
// (the script layer sits above this one).
extern void (*sim_script_init)();

// The whole start-up sequence after option parsing; does not return.
int sim_run(SimFrontEnd& fe);

// Ends the process: flushes and closes the log first.
[[noreturn]] void sim_exit(int code);

// Writes a zero-terminated string to the serial channel if it is open.
void sim_transmit(const char* text);
