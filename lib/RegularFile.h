// Regular files only: a pipe would block the start-up until a writer comes,
// a device may never end (or, written, swallow everything).
#pragma once

#include <cstddef>
#include <string>

namespace orn {

// Opens `path` (a link is followed) with `flags` (O_RDONLY by default) when
// it is a regular file, checked on the open descriptor without waiting on a
// pipe. The descriptor, or -1 with the reason in `error` ("not a regular
// file", "No such file or directory").
int openRegularFile(const std::string& path, std::string& error, int flags = 0);

// Reads a whole regular file of at most `max` bytes into `content`.
enum class ReadResult { Ok, CannotOpen, NotRegular, TooLarge, ReadFailed };
ReadResult readRegularFile(const std::string& path, std::size_t max, std::string& content,
                           std::string& error);

} // namespace orn
