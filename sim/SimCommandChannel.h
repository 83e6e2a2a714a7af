// The command socket: a TCP client whose received lines are logged.
#pragma once

#include <string>

class SimCommandChannel {
public:
    SimCommandChannel() = default;
    SimCommandChannel(const SimCommandChannel&) = delete;
    SimCommandChannel& operator=(const SimCommandChannel&) = delete;
    ~SimCommandChannel();

    // Connects to host:port; false (and closed) when no one listens.
    bool open(const char* host, int port);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Reads what is there without blocking, up to `max` bytes; "" when nothing.
    std::string readSome(size_t max);

private:
    int fd_ = -1;
};

extern SimCommandChannel sim_cmd_channel;

void SimHandleCommandChannel();
