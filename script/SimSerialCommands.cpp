/*
 * Registers the console commands for the serial connection and for the sniffer that logs its
 * frames. Each command prints the resulting status to `out` after a change.
 * SimStartSerialLogOption starts the same sniffer from the command line. The connection state
 * lives behind the `sim_serial_*` functions and the log state in `sim_serial_log`, so the commands
 * keep no state of their own.
 */
#include "SimSerialCommands.h"

#include "SimConsole.h"
#include "SimOptions.h"
#include "SimSerial.h"
#include "SimSerialLog.h"

#include <string>
#include <vector>

namespace {

// Shows the log path and the number of lines written, or "off" when no log runs.
void PrintSerialLogStatus(std::ostream& out) {
    if (sim_serial_log.active())
        out << "Serial log: " << sim_serial_log.path() << ", " << sim_serial_log.lines() << " lines"
            << std::endl;
    else
        out << "Serial log: off" << std::endl;
}

} // namespace

void SimAddSerialCommands(SimConsole& console, std::ostream& out) {
    console.addCommand(
        "connect",
        "connect NAME      open the serial connection (port, host:port, pty, pty:PATH, "
        "listen:PORT)",
        [&out](const std::vector<std::string>& a, std::string& error) {
            if (a.size() != 2) {
                error = "Usage: connect NAME";
                return false;
            }
            int result = sim_serial_connect(a[1]);
            // A connect that returns a nonnegative code but leaves the line unconnected still
            // counts as a failure, with the message built from that code.
            if (result < 0 || !sim_serial_connected()) {
                error = "connect " + a[1] + ": " + sim_serial_error_text(result);
                return false;
            }
            out << "Serial: " << sim_serial_status() << std::endl;
            return true;
        });
    console.addCommand("disconnect", "disconnect        close the serial connection",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           if (a.size() != 1) {
                               error = "Usage: disconnect";
                               return false;
                           }
                           sim_serial_disconnect();
                           out << "Serial: " << sim_serial_status() << std::endl;
                           return true;
                       });
    console.addCommand("ports", "ports             list the serial connections on offer",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           if (a.size() != 1) {
                               error = "Usage: ports";
                               return false;
                           }
                           for (const std::string& name : sim_serial_port_names())
                               out << name << "\n";
                           out << "Serial: " << sim_serial_status() << std::endl;
                           return true;
                       });
    console.addCommand(
        "serial-log",
        "serial-log FILE|off  write every frame on the serial line to FILE, one line each",
        [&out](const std::vector<std::string>& a, std::string& error) {
            // `serial-log` alone prints the status, `off` stops the log, and any other single word
            // is taken as the FILE to start.
            if (a.size() > 2) {
                error = "Usage: serial-log FILE|off";
                return false;
            }
            if (a.size() == 2 && a[1] == "off") {
                // The path and state are read before stopping, so the message can name the file
                // that was written.
                std::string path = sim_serial_log.path();
                bool was = sim_serial_log.active();
                if (!sim_serial_log.stop(error))
                    return false;
                // Stopping when no log runs is not an error; it only prints the "off" status.
                if (was)
                    out << "Serial log stopped: " << path << std::endl;
                else
                    PrintSerialLogStatus(out);
                return true;
            }
            // With no argument, nothing is started and the status is printed.
            if (a.size() == 2 && !sim_serial_log.start(a[1], error))
                return false;
            PrintSerialLogStatus(out);
            return true;
        });
}

bool SimStartSerialLogOption(std::string& error) {
    // An empty option means no log was asked for.
    if (sim_options.serial_log.empty())
        return true;
    if (!sim_serial_log.start(sim_options.serial_log, error)) {
        // The prefix tells the user the message comes from the option, not from a console command.
        error = "--serial-log: " + error;
        return false;
    }
    return true;
}
