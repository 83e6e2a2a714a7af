#pragma once

#include <cstdint>
#include <string>

namespace orn {

// An IPv4 address, its four bytes in the order written (a.b.c.d).
struct alignas(4) ipaddress {
    uint8_t bytes[4] = {127, 0, 0, 1};

    std::string toString() const;
    bool operator==(const ipaddress& other) const;
    bool operator!=(const ipaddress& other) const { return !(*this == other); }
};

// The 8-byte record a socket accepts when opened: address, then port.
struct SocketAddress {
    ipaddress address;
    uint16_t port = 9900;
};
static_assert(sizeof(SocketAddress) == 8, "socket address record is 8 bytes");

} // namespace orn
