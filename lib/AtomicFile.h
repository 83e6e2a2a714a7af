// Output files: written whole or not at all, and only where a file belongs.
#pragma once

#include <cstddef>
#include <string>

namespace orn {

// Whether a finished file is pushed to the disk before it takes its name.
enum class FileSync { Cached, Durable };

// Where a write to `path` lands: a symbolic link is followed to the file it
// names. Refused with a reason in `error`: an empty name, a target that is
// not a regular file (a device, pipe or directory is never replaced), and a
// read-only file (no write permission bit, so even root leaves it alone).
// `exists` and `mode` (permission bits) describe the target as found.
bool resolveOutputFile(const std::string& path, std::string& target, bool& exists, unsigned& mode,
                       std::string& error);

// Writes through a temporary file made in the target's directory and renames
// it into place, so the target is either the whole new content or untouched.
// The temporary file is removed on every failure; an existing file keeps its
// permission bits. Durable: the file and then its directory are synced.
// On failure returns false with the reason in `error` ("No space left on device").
bool writeFileAtomically(const std::string& path, const void* data, std::size_t size,
                         std::string& error, FileSync sync = FileSync::Cached);

// For files that grow while the run lasts (traces): the target checks of
// writeFileAtomically, then the file itself is opened, emptied, for writing
// (an existing file keeps its permission bits). The descriptor, or -1 with
// the reason in `error`.
int openOutputStream(const std::string& path, std::string& error);

// "Cannot write PATH: REASON", the message every writer gives.
std::string cannotWrite(const std::string& path, const std::string& reason);

} // namespace orn
