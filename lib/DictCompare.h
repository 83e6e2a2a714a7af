#pragma once

#include <string>

namespace orn {

// Order of device names in lists, so that COM2 comes before COM10: first by the
// part before the first digit (plain string order), then the shorter name first,
// then by the rest. Returns <0, 0 or >0 like strcmp.
int dict_compare(const std::string& a, const std::string& b);

} // namespace orn
