// Writing a whole buffer to a descriptor.
#pragma once

#include <string_view>

namespace platform {

// Writes every byte of `bytes` to `fd`, going on after a partial or interrupted write. False when a
// write fails (errno says why) or takes nothing. Allocates nothing, so a forked child may call it.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
