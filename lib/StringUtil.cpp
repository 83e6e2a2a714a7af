/*
 * Small string helpers for splitting, printf-style formatting into std::string, trimming, ASCII
 * case-insensitive comparison and escaping control bytes for display.
 */
#include "StringUtil.h"

#include <cstdio>

namespace orn {

namespace {

const char* const kWhiteSpace = " \t\r\n\f\v";

// Does not depend on the locale, unlike std::tolower; every byte outside 'A'-'Z', non-ASCII
// included, passes unchanged.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Runs of delimiters are skipped whole, so ",,a,,b," split at "," gives "a" and "b"; empty text,
// or text made only of delimiters, gives an empty vector.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> words;
    std::string::size_type pos = text.find_first_not_of(delimiters);
    while (pos != std::string::npos) {
        std::string::size_type end = text.find_first_of(delimiters, pos);
        if (end == std::string::npos) {
            words.push_back(text.substr(pos));
            break;
        }
        words.push_back(text.substr(pos, end - pos));
        pos = text.find_first_not_of(delimiters, end);
    }
    return words;
}

std::string vformat(const char* fmt, va_list ap) {
    // The list is walked twice (measure, then write), so each pass needs its own copy.
    va_list measure;
    va_copy(measure, ap);
    // With a null buffer, vsnprintf only returns the length the text needs, without its
    // terminator; a negative result (a formatting error) and an empty text both give an empty
    // string.
    int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0) {
        return std::string();
    }
    // Holds one more byte for the terminator that vsnprintf always writes; the resize below
    // removes it again.
    std::string result(static_cast<std::string::size_type>(length) + 1, '\0');
    va_list write;
    va_copy(write, ap);
    std::vsnprintf(&result[0], result.size(), fmt, write);
    va_end(write);
    result.resize(static_cast<std::string::size_type>(length));
    return result;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string result = vformat(fmt, ap);
    va_end(ap);
    return result;
}

std::string trim(const std::string& text) {
    std::string::size_type first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return std::string();
    }
    std::string::size_type last = text.find_last_not_of(kWhiteSpace);
    // For "  ab \n", first is 2 and last is 3, which gives "ab".
    return text.substr(first, last - first + 1);
}

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::string::size_type i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string escapeControl(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The byte is read as unsigned, so bytes 0x80 and above pass unchanged; ESC (0x1B) becomes
        // the four characters \x1B.
        if (u < 0x20 || u == 0x7F) {
            out += format("\\x%02X", u);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace orn
