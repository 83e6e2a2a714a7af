#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace orn {

// Splits text at runs of delimiter characters; never yields empty words.
std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters);

// printf-style formatting into a string of any length.
std::string vformat(const char* fmt, va_list ap);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Removes leading and trailing white space (blank, tab, CR, LF, FF, VT).
std::string trim(const std::string& text);

// ASCII case-insensitive equality.
bool iequals(const std::string& a, const std::string& b);

// Text from outside shown without its control bytes (0x00-0x1F, 0x7F): each
// as "\x1B", so it cannot move a terminal's cursor or forge a line end.
std::string escapeControl(const std::string& text);

} // namespace orn
