/*
 * Connects the firmware's UART to a host channel that can be a serial port, a TCP client, a
 * pseudo-terminal or a loopback listener. Channel() sets up the shared VersatileChannel on first
 * use, and every entry point goes through it. Each pump run reads what the peer sent, feeds it
 * byte by byte to the receive interrupt, drains the transmit interrupt into a string limited by
 * the backlog's free room, and queues that behind earlier output. Bytes from sim_serial_write join
 * the same backlog, so host writes and firmware output leave in the order they were queued.
 */
#include "SimSerial.h"

#include "SerialPortList.h"
#include "SimClock.h"
#include "SimHost.h"
#include "SimOptions.h"
#include "SimPower.h"
#include "SimSerialBacklog.h"
#include "SimSerialLog.h"
#include "VersatileChannel.h"
#include "com.h"
#include "ioavr.h"
#include "sim_hooks.h"

#include <cstdio>
#include <cstring>

namespace {

orn::SerialPort sport;
orn::Socket st;
orn::VersatileChannel vc;
bool prepared = false;
SimSerialBacklog backlog;

bool peer_notice_given = false;

// A peer that does not pace the clock cannot talk to free-running virtual
// time; say so once, when the first one shows up.
void NoticePeer() {
    // The notice is given at most once, and only in virtual time without lockstep.
    if (peer_notice_given || !sim_virtual_clock() || sim_options.lockstep)
        return;
    peer_notice_given = true;
    const char* text =
        "Serial: a peer is connected in virtual time, where the clock stands still while the "
        "console waits for input and races through a wait, so a peer that does not pace it in "
        "lockstep (as k730com -- and the Python harness do) goes unanswered or has its frames "
        "timed out: run such peers with the wall clock, or --speed FACTOR";
    sim_log("%s\n", text);
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void ClientEvent(orn::SocketListener::ClientEvent event, const std::string& peer) {
    if (event == orn::SocketListener::ClientEvent::kTaken) {
        sim_log("Serial: client %s connected\n", peer.c_str());
        NoticePeer();
        return;
    }
    // PC software that is turned away should learn why; so should the user.
    std::string text = "Serial: client " + peer + " closed: another client is connected (" +
                       sim_serial_name() + " serves one at a time)";
    sim_log("%s\n", text.c_str());
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

orn::VersatileChannel& Channel() {
    // Setup runs once; the serial port gets 38400 baud, no parity, 8 data bits and 1 stop bit, and
    // the socket gets the default host and port.
    if (!prepared) {
        prepared = true;
        vc.setSerial(&sport);
        vc.setSocket(&st);
        vc.setSerialDCS("38400,n,8,1");
        sport.setWriteTimeout(0); // what the line does not take waits in the backlog
        vc.setSocketDCS(kSimSerialSocketName);
        vc.provideOwnPseudoTerminal();
        vc.provideOwnListener();
        vc.listener()->setClientHandler(ClientEvent);
    }
    return vc;
}

} // namespace

orn::VersatileChannel& sim_serial_channel() {
    return Channel();
}

std::vector<std::string> sim_serial_port_names() {
    orn::SerialPortList list;
    list.refresh();
    std::vector<std::string> names = list.names();
    names.push_back(kSimSerialSocketName);
    names.push_back("pty");
    names.push_back("listen:9900");
    return names;
}

int sim_serial_connect(const std::string& name) {
    // Output still queued for an earlier connection is dropped before the new one opens.
    backlog.clear();
    int result = Channel().open(name.c_str());
    if (result >= 0 && vc.isOpen()) {
        sim_log("Serial: %s\n", sim_serial_status().c_str());
        if (vc.active() == vc.socket())
            NoticePeer(); // a server is there: the peer
    }
    return result;
}

void sim_serial_disconnect() {
    if (Channel().isOpen())
        sim_log("Serial: closed\n");
    Channel().close();
    backlog.clear();
}

bool sim_serial_connected() {
    return Channel().isOpen();
}

std::string sim_serial_name() {
    orn::VersatileChannel& c = Channel();
    if (!c.isOpen())
        return std::string();
    orn::Channel* active = c.active();
    if (active == c.pseudoTerminal()) {
        const std::string& link = c.pseudoTerminal()->linkPath();
        return link.empty() ? "pty" : "pty:" + link;
    }
    if (active == c.listener())
        return "listen:" + std::to_string(c.listener()->port());
    if (active == c.serial())
        return c.serial()->name();
    const orn::ipaddress& a = c.socket()->address();
    // A default-constructed address is shown as localhost.
    std::string host = a == orn::ipaddress{} ? "localhost" : a.toString();
    return host + ":" + std::to_string(c.socket()->port());
}

std::string sim_serial_status() {
    orn::VersatileChannel& c = Channel();
    if (!c.isOpen())
        return "not connected";
    orn::Channel* active = c.active();
    if (active == c.pseudoTerminal()) {
        const orn::PseudoTerminal& p = *c.pseudoTerminal();
        std::string s = "pseudo-terminal " + p.slavePath();
        return p.linkPath().empty() ? s : s + ", linked as " + p.linkPath();
    }
    if (active == c.listener()) {
        std::string s = "listening on 127.0.0.1:" + std::to_string(c.listener()->port());
        return c.listener()->hasClient() ? s + ", client connected" : s;
    }
    if (active == c.serial())
        return "serial port " + c.serial()->settingsAsString();
    return "connected to " + c.socket()->address().toString() + ":" +
           std::to_string(c.socket()->port());
}

std::string sim_serial_error_text(int result) {
    switch (result) {
    case orn::VersatileChannel::kSerialOpen:
    case orn::VersatileChannel::kSocketOpen:
    case orn::VersatileChannel::kPseudoTerminalOpen:
    case orn::VersatileChannel::kListenerOpen:
        return "a connection is open; disconnect first";
    case orn::VersatileChannel::kUnknownName:
        return "not a serial port, host:port, pty, pty:PATH or listen:PORT";
    default:
        break;
    }
    // Other results depend on which member of the channel the open tried, so the message is chosen
    // by the channel's active member.
    orn::Channel* active = Channel().active();
    if (active == vc.socket())
        return "no connection to that host and port";
    if (active == vc.listener())
        return "cannot listen on that port";
    if (active == vc.pseudoTerminal()) {
        if (result == orn::PseudoTerminal::kLinkPathTaken)
            return "the path exists and is not our link to a pseudo-terminal; remove it or "
                   "choose another";
        if (result == orn::PseudoTerminal::kLinkFailed)
            return "cannot make a link at that path";
        return "cannot make a pseudo-terminal";
    }
    if (active == vc.serial())
        return result == -2 ? "not a serial line, or its settings are refused"
                            : "cannot open the device";
    return "cannot open (" + std::to_string(result) + ")";
}

void sim_serial_start(const std::string& connection) {
    // The channel is set up even with no connection option, so later connects find it configured.
    Channel();
    if (connection.empty())
        return;
    int result = sim_serial_connect(connection);
    if (result >= 0 && sim_serial_connected())
        std::printf("Serial: %s\n", sim_serial_status().c_str());
    else
        std::printf("Serial: cannot open %s: %s\n", connection.c_str(),
                    sim_serial_error_text(result).c_str());
    std::fflush(stdout);
}

void sim_serial_feed(const char* bytes, unsigned n) {
    for (unsigned i = 0; i < n; i++) {
        // Each byte is placed in the data register and handled by its own call of the receive
        // interrupt, so none is overwritten before the firmware reads it.
        UDR1.hostSet(static_cast<unsigned char>(bytes[i]));
        UART_Receive();
    }
}

void sim_serial_collect(std::string& out, unsigned max) {
    for (unsigned i = 0; i < max; i++) {
        // Resetting write_count shows whether this call of the transmit interrupt wrote UDR1; the
        // loop stops at the first call that does not.
        UDR1.write_count = 0;
        UART_Transmit();
        bool wrote = UDR1.write_count != 0;
        if (wrote)
            out.push_back(static_cast<char>(UDR1.value));
        // The transmit-complete handler only runs while the firmware keeps bit 6 of UCSR1B set.
        if (UCSR1B.value & 0x40)
            UART_Transmit_Complete();
        if (!wrote)
            break;
    }
}

void sim_serial_pump() {
    orn::VersatileChannel& c = Channel();
    if (!c.isOpen())
        return;
    char in[kSimSerialBytesPerRun];
    // At most kSimSerialBytesPerRun bytes are taken per run, which paces reception to the pump's
    // rate.
    int n = c.read(in, sizeof in);
    if (n < 0) {
        // The peer hung up: close, so that it can be connected again.
        sim_log("Serial: connection lost\n");
        c.close();
        backlog.clear();
        return;
    }
    if (n > 0)
        NoticePeer();
    // Switched off, the instrument neither hears nor answers.
    if (sim_power.been_on && !sim_power.on)
        return;
    sim_serial_feed(in, static_cast<unsigned>(n));
    backlog.flush(c); // room first for what waits
    std::string out;
    // The transmit interrupt runs only as often as the backlog has room, so a full backlog holds
    // the firmware's sender back rather than dropping bytes.
    sim_serial_collect(out, backlog.room(kSimSerialBytesPerRun));
    sim_serial_log_pump(in, static_cast<unsigned>(n), out);
    backlog.append(out);
    backlog.flush(c);
}

int sim_serial_write(const char* bytes, unsigned n) {
    orn::VersatileChannel& c = Channel();
    if (!c.isOpen())
        return -1;
    sim_serial_log.traffic(false, bytes, n, sim_timestamp());
    // Behind what the instrument sent before, never in the middle of a frame.
    backlog.append(std::string(bytes, n));
    return backlog.flush(c) ? (int)n : -1;
}

std::size_t sim_serial_backlog() {
    return backlog.size();
}
