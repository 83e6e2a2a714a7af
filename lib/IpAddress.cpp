/*
 * Formats an IPv4 address as dotted decimal text and compares two addresses byte by byte over all
 * four bytes.
 */
#include "IpAddress.h"

#include "StringUtil.h"

namespace orn {

std::string ipaddress::toString() const {
    return format("%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool ipaddress::operator==(const ipaddress& other) const {
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != other.bytes[i]) {
            return false;
        }
    }
    return true;
}

} // namespace orn
