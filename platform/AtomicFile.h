// Writing a whole file so that a crash or a full disk never leaves half of it behind.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

// Writes `contents` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`. On any failure the old file is left untouched and false is returned (errno tells why).
// `mode` is used for a new file; an existing file keeps its permission bits.
bool WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0600);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace platform
