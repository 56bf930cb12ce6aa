// Reading a descriptor to its end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Reads `fd` to its end, going on after an interrupted read, and hands each piece to `take`.
// False when a read fails (errno says why) or `take` returns false.
bool ReadEach(int fd, const std::function<bool(std::string_view)>& take);

// Reads `fd` to its end into `out`; false when a read fails or there are more than `limit` bytes.
bool ReadAll(int fd, std::string& out, std::size_t limit);

}  // namespace platform
