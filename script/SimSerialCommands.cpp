#include "SimSerialCommands.h"

#include "SimConsole.h"
#include "SimSerial.h"

#include <string>
#include <vector>

void SimAddSerialCommands(SimConsole& console, std::ostream& out) {
    console.addCommand(
        "connect",
        "connect NAME      open the serial connection (port, host:port, pty, listen:PORT)",
        [&out](const std::vector<std::string>& a, std::string& error) {
            if (a.size() != 2) {
                error = "Usage: connect NAME";
                return false;
            }
            int result = sim_serial_connect(a[1]);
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
}
