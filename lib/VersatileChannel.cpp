/*
 * Puts a serial port, TCP client, pseudo-terminal or loopback listener behind one set of open,
 * read, write and close calls, choosing among them by the name's form. Serial and socket instances
 * are borrowed with setSerial/setSocket or created with provideOwn*; the pseudo-terminal and
 * listener exist only when provided. An open records the chosen instance in active_, and read,
 * write, close and isOpen forward to it. Serial settings and the socket address persist between
 * opens, so setSerialDCS or setSocketDCS can prepare the next one.
 */
#include "VersatileChannel.h"

#include "ChannelNames.h"
#include "StringUtil.h"

namespace orn {

// A filled slot, borrowed or owned, is never replaced, so provideOwnSerial after setSerial keeps
// the caller's port.
void VersatileChannel::setSerial(SerialPort* serial) {
    if (serial_ == nullptr) {
        serial_ = serial;
    }
}

void VersatileChannel::setSocket(Socket* socket) {
    if (socket_ == nullptr) {
        socket_ = socket;
    }
}

void VersatileChannel::provideOwnSerial() {
    if (serial_ == nullptr) {
        // The unique_ptr owns the instance; serial_ only points at it, just as it does at a
        // borrowed one.
        ownSerial_ = std::make_unique<SerialPort>();
        serial_ = ownSerial_.get();
    }
}

void VersatileChannel::provideOwnSocket() {
    if (socket_ == nullptr) {
        ownSocket_ = std::make_unique<Socket>();
        socket_ = ownSocket_.get();
    }
}

void VersatileChannel::provideOwnPorts() {
    provideOwnSerial();
    provideOwnSocket();
}

void VersatileChannel::provideOwnPseudoTerminal() {
    if (!ownPseudoTerminal_) {
        ownPseudoTerminal_ = std::make_unique<PseudoTerminal>();
    }
}

void VersatileChannel::provideOwnListener() {
    if (!ownListener_) {
        ownListener_ = std::make_unique<SocketListener>();
    }
}

int VersatileChannel::setSerialDCS(const char* dcs) {
    int baud = 0;
    char parity = 0;
    int dataBits = 0;
    int stopBits = 0;
    // Example: "38400,E,8,1" stores 38400, parity 2, 8 data bits and 1 stop bit, with flow control
    // off. The 0-255 checks keep the uint8_t casts below from changing the values.
    if (scanSerialDcs(dcs, &baud, &parity, &dataBits, &stopBits) < 4 || dataBits < 0 ||
        dataBits > 255 || stopBits < 0 || stopBits > 255) {
        return -1;
    }
    if (baud != 19200 && baud != 38400) {
        return -2;
    }
    int parityCode = 0;
    switch (parity) {
    case 'N':
    case 'n':
        parityCode = 0;
        break;
    case 'O':
    case 'o':
        parityCode = 1;
        break;
    case 'E':
    case 'e':
        parityCode = 2;
        break;
    default:
        return -3;
    }
    serialSettings_.baudRate = baud;
    serialSettings_.parity = parityCode;
    serialSettings_.dataBits = static_cast<uint8_t>(dataBits);
    serialSettings_.stopBits = static_cast<uint8_t>(stopBits);
    serialSettings_.rtsCts = 0;
    serialSettings_.xonXoff = 0;
    return 0;
}

int VersatileChannel::setSocketDCS(const char* name) {
    return parseSocketString(name, socketAddress_.address, &socketAddress_.port) ? 0 : -1;
}

int VersatileChannel::open(const char* name) {
    return openChannel(name, nullptr, nullptr);
}

int VersatileChannel::open(const char* name, const SerialSettings* settings) {
    return openChannel(name, settings, nullptr);
}

int VersatileChannel::open(const char* name, const SocketAddress* address) {
    return openChannel(name, nullptr, address);
}

int VersatileChannel::openChannel(const char* name, const SerialSettings* settings,
                                  const SocketAddress* address) {
    // The view is told even when the open fails, with the name that was asked for; a null name
    // selects "".
    int result = openNamed(name, settings, address);
    if (view_ != nullptr) {
        view_->select(name != nullptr ? name : "");
        view_->update();
    }
    return result;
}

int VersatileChannel::openNamed(const char* name, const SerialSettings* settings,
                                const SocketAddress* address) {
    // Only one at a time: the caller closes before switching.
    if (serial_ != nullptr && serial_->isOpen()) {
        return kSerialOpen;
    }
    if (socket_ != nullptr && socket_->isOpen()) {
        return kSocketOpen;
    }
    if (ownPseudoTerminal_ && ownPseudoTerminal_->isOpen()) {
        return kPseudoTerminalOpen;
    }
    if (ownListener_ && ownListener_->isOpen()) {
        return kListenerOpen;
    }
    if (name == nullptr) {
        return kUnknownName;
    }
    // Names are tried in a fixed order: serial device names, then "host:port" socket names, then
    // the word TCPIP in any case, then pseudo-terminal and listen names. The first provided
    // instance that takes the name wins.
    if (serial_ != nullptr && isValidSerialDeviceName(name)) {
        active_ = serial_;
        if (settings != nullptr) {
            serialSettings_ = *settings;
        }
        // The stored settings are passed, so values from setSerialDCS or an earlier open apply
        // when no record is given.
        return serial_->open(name, serialSettings_);
    }
    if (socket_ != nullptr && isValidSocketName(name)) {
        active_ = socket_;
        if (address != nullptr) {
            socketAddress_ = *address;
        }
        ipaddress host;
        unsigned short port = 0;
        parseSocketString(name, host, &port);
        // Connects to the host and port parsed from the name, not to the stored address.
        return socket_->open(host, port);
    }
    if (socket_ != nullptr && iequals(name, "TCPIP")) {
        active_ = socket_;
        if (address != nullptr) {
            socketAddress_ = *address;
        }
        // Connects to the stored address, as set by setSocketDCS or by a record given to this open
        // or an earlier one.
        return socket_->open(socketAddress_.address, socketAddress_.port);
    }
    unsigned short listenPort = 0;
    std::string link;
    if (ownPseudoTerminal_ && parsePseudoTerminalName(name, &link)) {
        active_ = ownPseudoTerminal_.get();
        return ownPseudoTerminal_->openLinked(link);
    }
    if (ownListener_ && parseListenName(name, &listenPort)) {
        active_ = ownListener_.get();
        return ownListener_->listen(listenPort);
    }
    return kUnknownName;
}

int VersatileChannel::close() {
    // active_ is kept after close, so isOpen then asks the closed instance and reports false; a
    // close before any open returns 0.
    int result = active_ != nullptr ? active_->close() : 0;
    updateView();
    return result;
}

bool VersatileChannel::isOpen() const {
    return active_ != nullptr && active_->isOpen();
}

int VersatileChannel::read(char* buf, unsigned len) {
    return active_ != nullptr ? active_->read(buf, len) : 0;
}

int VersatileChannel::write(const char* buf, unsigned len) {
    return active_ != nullptr ? active_->write(buf, len) : 0;
}

void VersatileChannel::updateView() {
    if (view_ != nullptr) {
        view_->update();
    }
}

} // namespace orn
