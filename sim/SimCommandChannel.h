// The command socket: a TCP client whose received lines are logged, marked
// "cmd: " and with control bytes escaped.
#pragma once

#include "Socket.h"

extern orn::Socket sim_cmd_channel;

// Connects to the command listener on 127.0.0.1:9901; stays closed when no one listens.
void SimOpenCommandChannel();
// Reads what has arrived without blocking and logs each complete line.
void SimHandleCommandChannel();
