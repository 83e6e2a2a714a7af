// The console twin of the Connection window: connect, disconnect, ports.
#include "SimConsole.h"
#include "SimSerial.h"
#include "SimSerialCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

class SerialCommands : public ::testing::Test {
protected:
    // Each test registers the serial commands anew, and TearDown disconnects so an open listener
    // or pseudo-terminal does not carry into the next test.
    void SetUp() override { SimAddSerialCommands(console_, out_); }
    void TearDown() override { sim_serial_disconnect(); }

    // Runs one line; the output it printed, or "error: " and the message.
    std::string Run(const std::string& line) {
        out_.str("");
        std::string error;
        if (!console_.execute(line, 0, error))
            return "error: " + error;
        return out_.str();
    }

    std::ostringstream out_;
    std::ostringstream err_;
    SimConsole console_{out_, err_};
};

// Only prefixes are compared because the port number and the pseudo-terminal path vary between
// runs. A second connect while a listener is open is refused; disconnect closes it and reports
// 'not connected', after which a pty can open.
TEST_F(SerialCommands, ConnectAndDisconnect) {
    struct Step {
        const char* line;
        const char* starts;
    };
    const Step steps[] = {
        {"connect", "error: Usage: connect NAME"},
        {"connect nonsense", "error: connect nonsense: not a serial port, host:port"},
        {"connect listen:0", "Serial: listening on 127.0.0.1:"},
        {"connect pty", "error: connect pty: a connection is open; disconnect first"},
        {"disconnect now", "error: Usage: disconnect"},
        {"disconnect", "Serial: not connected"},
        {"connect pty", "Serial: pseudo-terminal /dev/"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        std::string got = Run(s.line);
        EXPECT_EQ(got.compare(0, std::strlen(s.starts), s.starts), 0) << got;
    }
}

TEST_F(SerialCommands, PortsOfferTheSocketPtyAndListenerLast) {
    // ports lists the socket and pty choices first and the listener last, then ends with the
    // connection state.
    std::string got = Run("ports");
    EXPECT_NE(got.find("localhost:9900\npty\nlisten:9900\nSerial: not connected\n"),
              std::string::npos)
        << got;
}

} // namespace
