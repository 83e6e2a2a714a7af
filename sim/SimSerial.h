// The instrument's serial interface on the host: the channel PC software
// reaches it through, and the pump that moves bytes between that channel and
// the firmware's UART.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orn {
class VersatileChannel;
}

// Bytes each way per pump run (10 ms): a little above 38400 baud.
constexpr unsigned kSimSerialBytesPerRun = 40;
// The socket "TCPIP" and the connection list name.
constexpr const char* kSimSerialSocketName = "localhost:9900";

// The channel: a serial port set to 38400,n,8,1, a TCP client for host:port
// (default localhost:9900), a pseudo-terminal ("pty", or "pty:PATH" with a
// symbolic link PATH to it while open) and a loopback listener for one client
// ("listen:PORT", port 0 = any free one).
orn::VersatileChannel& sim_serial_channel();

// What a connection list offers: the machine's serial ports, then
// "localhost:9900", "pty" and "listen:9900".
std::vector<std::string> sim_serial_port_names();

// Opens the channel by name; the channel's result (negative: failure, and
// the channel stays closed). Fails while a connection is open.
int sim_serial_connect(const std::string& name);
void sim_serial_disconnect();
bool sim_serial_connected();
// The name the open connection answers to ("pty", "pty:PATH", "listen:9900",
// "localhost:9900", "/dev/ttyUSB0"); empty when closed.
std::string sim_serial_name();
// One line for the user: what is open and where PC software finds it.
std::string sim_serial_status();
// Why an open failed, from its result.
std::string sim_serial_error_text(int result);

// Start-up: opens the connection option, if any, and prints the outcome
// (for "pty" the path PC software opens) on standard output.
void sim_serial_start(const std::string& connection);

// One pump run: up to 40 received bytes through UART_Receive, up to 40 sent
// bytes through UART_Transmit, written to the channel behind the bytes that
// still wait for the peer (SimSerialBacklog); the transmitter holds while
// that queue is full.
void sim_serial_pump();

// The pump's two halves, for callers without a channel.
void sim_serial_feed(const char* bytes, unsigned n);
// Runs the transmit interrupt up to `max` times and appends what it sent.
void sim_serial_collect(std::string& out, unsigned max);

// Queues raw bytes for the channel if it is open: n, or -1 when closed or failed.
int sim_serial_write(const char* bytes, unsigned n);
// Bytes that wait for the peer.
std::size_t sim_serial_backlog();
