#include "SimCommandChannel.h"

#include "StringUtil.h"
#include "sim_hooks.h"

#include <string>

orn::Socket sim_cmd_channel;

namespace {
const std::size_t kMaxLine = 4096;
// The line being received; what a closed connection left unfinished is
// dropped, so it never runs into the first line of the next one.
std::string line;
} // namespace

void SimOpenCommandChannel() {
    line.clear();
    sim_cmd_channel.setConnectTimeout(200); // loopback: anyone there answers at once
    if (sim_cmd_channel.open(orn::ipaddress{}, 9901) < 0)
        sim_cmd_channel.close();
}

void SimHandleCommandChannel() {
    if (!sim_cmd_channel.isOpen()) {
        line.clear();
        return;
    }
    char buf[100];
    int n = sim_cmd_channel.read(buf, sizeof buf);
    if (n < 0) {
        sim_cmd_channel.close(); // the listener went away
        line.clear();
        return;
    }
    for (int i = 0; i < n; i++) {
        char c = buf[i];
        if (c == '\r')
            continue;
        if (c != '\n') {
            // An endless line is kept only as far as a log line can use it.
            if (line.size() < kMaxLine)
                line += c;
            continue;
        }
        // Marked as the listener's, and with its control bytes shown, so a
        // line can pass neither for the firmware's nor for a terminal's.
        sim_log("cmd: %s\n", orn::escapeControl(line).c_str());
        if (line == "hello")
            sim_log("Detected command: hello\n");
        line.clear();
    }
}
