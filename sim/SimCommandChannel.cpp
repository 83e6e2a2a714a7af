#include "SimCommandChannel.h"

#include "sim_hooks.h"

#include <string>

orn::Socket sim_cmd_channel;

void SimOpenCommandChannel() {
    sim_cmd_channel.setConnectTimeout(200); // loopback: anyone there answers at once
    if (sim_cmd_channel.open(orn::ipaddress{}, 9901) < 0)
        sim_cmd_channel.close();
}

void SimHandleCommandChannel() {
    static std::string line;
    if (!sim_cmd_channel.isOpen())
        return;
    char buf[100];
    int n = sim_cmd_channel.read(buf, sizeof buf);
    if (n < 0) {
        sim_cmd_channel.close(); // the listener went away
        return;
    }
    for (int i = 0; i < n; i++) {
        char c = buf[i];
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        sim_log("%s\n", line.c_str());
        if (line == "hello")
            sim_log("Detected command: hello\n");
        line.clear();
    }
}
