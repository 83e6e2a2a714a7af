#include "DictCompare.h"

namespace orn {

namespace {

std::string::size_type firstDigit(const std::string& s) {
    std::string::size_type pos = s.find_first_of("0123456789");
    return pos == std::string::npos ? s.size() : pos;
}

} // namespace

int dict_compare(const std::string& a, const std::string& b) {
    int byPrefix = a.compare(0, firstDigit(a), b, 0, firstDigit(b));
    if (byPrefix != 0) {
        return byPrefix;
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Same prefix, same length: the rest decides, which is the whole string's order.
    return a.compare(b);
}

} // namespace orn
