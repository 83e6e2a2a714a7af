#include "SerialPortList.h"

#include "DictCompare.h"
#include "StringUtil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orn {

namespace fs = std::filesystem;

namespace {

// Legacy UART slots are registered whether or not a chip answers; the kernel marks
// the empty ones with type 0.
bool isEmptyUartSlot(const fs::path& entry) {
    std::ifstream type(entry / "type");
    std::string text;
    return type && std::getline(type, text) && trim(text) == "0";
}

} // namespace

void SerialPortList::refresh() {
    refresh("/sys/class/tty", "/dev");
}

void SerialPortList::refresh(const std::string& ttyClassDir, const std::string& devDir) {
    ports_.clear();
    names_.clear();
    std::error_code error;
    for (fs::directory_iterator it(ttyClassDir, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path entry = it->path();
        std::error_code ignored;
        const fs::path node = fs::path(devDir) / entry.filename();
        if (!fs::exists(entry / "device", ignored) || isEmptyUartSlot(entry) ||
            !fs::exists(node, ignored)) {
            continue;
        }
        ports_.push_back(SerialPortInfo{entry.string(), node.string()});
    }
    // Directory order is arbitrary; keep both lists in the order shown to the user.
    std::sort(ports_.begin(), ports_.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return dict_compare(a.name, b.name) < 0;
    });
    for (const SerialPortInfo& port : ports_) {
        names_.push_back(port.name);
    }
}

} // namespace orn
