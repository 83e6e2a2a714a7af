// Case names in test listings, and so in ctest: a text quoted, control
// characters escaped, long texts cut; never a pointer value, so the names stay
// the same from run to run.
#pragma once

#include <cstddef>
#include <ostream>

namespace testprint {

inline void PrintText(const char* text, std::ostream* os) {
    if (!text) {
        *os << "null";
        return;
    }
    const std::size_t kShown = 60;
    const char* const kHex = "0123456789ABCDEF";
    std::size_t n = 0;
    *os << '"';
    for (; text[n] && n < kShown; n++) {
        const unsigned char ch = static_cast<unsigned char>(text[n]);
        if (ch == '\n') {
            *os << "\\n";
        } else if (ch == '\r') {
            *os << "\\r";
        } else if (ch == '\t') {
            *os << "\\t";
        } else if (ch == '"' || ch == '\\') {
            *os << '\\' << static_cast<char>(ch);
        } else if (ch < 0x20 || ch >= 0x7F) {
            *os << "\\x" << kHex[ch >> 4] << kHex[ch & 15];
        } else {
            *os << static_cast<char>(ch);
        }
    }
    *os << '"';
    if (text[n]) {
        *os << "...";
    }
}

} // namespace testprint
