#pragma once

#include <string>
#include <vector>

namespace orn {

struct SerialPortInfo {
    std::string device; // where the system describes it: /sys/class/tty/ttyUSB0
    std::string name;   // what opens it: /dev/ttyUSB0
};

// The serial ports this machine has, from the kernel's tty class: every tty backed
// by a device (on-board UARTs, USB adapters, modems), less on-board UART slots that
// the kernel found empty (their "type" reads 0). Consoles, pseudo-terminals and
// other virtual ttys have no device and are not listed. Names sort with dict_compare,
// so /dev/ttyS2 comes before /dev/ttyS10.
class SerialPortList {
public:
    void refresh();
    // The same over another tree, laid out as /sys/class/tty and /dev.
    void refresh(const std::string& ttyClassDir, const std::string& devDir);

    const std::vector<SerialPortInfo>& ports() const { return ports_; }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::vector<SerialPortInfo> ports_;
    std::vector<std::string> names_;
};

} // namespace orn
