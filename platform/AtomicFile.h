// Writing a whole file so that a crash or a full disk never leaves half of it behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Writes `contents` to a temporary file beside `path`, flushes it to disk and renames it over
// `path`. On any failure the old file is left untouched and false is returned (errno tells why).
// `mode` is used for a new file and in place of a link; an existing file of ours keeps its
// permission bits.
bool WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode = 0600);

// The name pattern of the temporary copy of `path` (for mkstemp): `path` + ".XXXXXX".
std::string TemporaryCopyTemplate(const std::string& path);

// Removes the temporary copies that a process killed between writing and renaming them left in
// `folder`: regular files named "<name>.XXXXXX" (six letters or digits, as mkstemp makes them)
// for each of `names`, or for every name when `names` is empty. Returns how many were removed.
std::size_t RemoveInterruptedWrites(const std::string& folder, const std::vector<std::string>& names = {});

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

}  // namespace platform
