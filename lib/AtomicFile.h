// Files written whole or not at all.
#pragma once

#include <cstddef>
#include <string>

namespace orn {

// Writes to a temporary file beside `path` and renames it into place, so the
// target is either the whole new content or untouched. On failure returns
// false with the reason in `error`.
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string& error);

} // namespace orn
