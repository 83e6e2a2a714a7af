#pragma once

#include "IpAddress.h"
#include "PseudoTerminal.h"
#include "SerialPort.h"
#include "Socket.h"
#include "SocketListener.h"

#include <memory>

namespace orn {

// What shows a versatile channel to the user: told which name was opened and
// when the channel's state may have changed.
class VersatileChannel_View_Adapter {
public:
    virtual ~VersatileChannel_View_Adapter() = default;
    virtual void update() = 0;
    virtual void select(const char* name) = 0;
};

// One channel that opens a serial port or a socket, chosen by the name's form
// (see ChannelNames.h), so one list can offer "COM3", "/dev/ttyUSB0" and
// "localhost:9900". On Linux it can also offer "pty" or "pty:PATH" (a pseudo-terminal that PC
// software opens) and "listen:PORT" (a loopback server for one client), each only
// when its own instance was provided.
//
// open results, checked in this order: -101 the serial port is open; -102 the
// socket is open; -104 the pseudo-terminal is open; -105 the listener is open;
// otherwise the chosen channel's own open result (the socket's is its handle,
// >= 0, on success); -103 when no provided channel takes the name.
// Channels given with setSerial/setSocket stay the caller's; provided ones are ours.
class VersatileChannel {
public:
    static constexpr int kSerialOpen = -101;
    static constexpr int kSocketOpen = -102;
    static constexpr int kUnknownName = -103;
    static constexpr int kPseudoTerminalOpen = -104;
    static constexpr int kListenerOpen = -105;

    VersatileChannel() = default;
    VersatileChannel(const VersatileChannel&) = delete;
    VersatileChannel& operator=(const VersatileChannel&) = delete;
    ~VersatileChannel() = default;

    // Each takes effect only while its slot is still empty.
    void setSerial(SerialPort* serial);
    void setSocket(Socket* socket);
    void provideOwnSerial();
    void provideOwnSocket();
    void provideOwnPorts();
    void provideOwnPseudoTerminal();
    void provideOwnListener();
    void setView(VersatileChannel_View_Adapter* view) { view_ = view; }

    // "baud,parity,data,stop" for the next serial open: -1 fewer than four fields,
    // -2 a baud rate other than 19200 or 38400, -3 a parity other than N, E or O
    // (either case); nothing is stored unless it returns 0.
    int setSerialDCS(const char* dcs);
    // A socket name for "TCPIP": -1 when it is not one, 0 stored.
    int setSocketDCS(const char* name);

    // A record of the chosen channel's kind replaces the stored one before the open;
    // a record of the other kind is ignored.
    int open(const char* name);
    int open(const char* name, const SerialSettings* settings);
    int open(const char* name, const SocketAddress* address);
    int close();
    // Forwarded to the channel opened last; 0 (false) before any open.
    bool isOpen() const;
    int read(char* buf, unsigned len);
    int write(const char* buf, unsigned len);
    void updateView();

    Channel* active() const { return active_; }
    SerialPort* serial() const { return serial_; }
    Socket* socket() const { return socket_; }
    PseudoTerminal* pseudoTerminal() const { return ownPseudoTerminal_.get(); }
    SocketListener* listener() const { return ownListener_.get(); }
    const SerialSettings& serialSettings() const { return serialSettings_; }
    const SocketAddress& socketAddress() const { return socketAddress_; }

private:
    int openChannel(const char* name, const SerialSettings* settings, const SocketAddress* address);
    int openNamed(const char* name, const SerialSettings* settings, const SocketAddress* address);

    Channel* active_ = nullptr;
    SerialPort* serial_ = nullptr;
    Socket* socket_ = nullptr;
    std::unique_ptr<SerialPort> ownSerial_;
    std::unique_ptr<Socket> ownSocket_;
    std::unique_ptr<PseudoTerminal> ownPseudoTerminal_;
    std::unique_ptr<SocketListener> ownListener_;
    SerialSettings serialSettings_;
    SocketAddress socketAddress_;
    VersatileChannel_View_Adapter* view_ = nullptr;
};

} // namespace orn
