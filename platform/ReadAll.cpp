// Reading a descriptor to its end.
#include "platform/ReadAll.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool ReadEach(int fd, const std::function<bool(std::string_view)>& take) {
    // Each read fills at most this 64 KiB stack buffer, so `take` may receive one stream as
    // several pieces.
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            return false;
        }
    }
}

bool ReadAll(int fd, std::string& out, std::size_t limit) {
    out.clear();
    return ReadEach(fd, [&](std::string_view piece) {
        out.append(piece);
        // The size is checked only after appending. With limit 10 and one 15-byte piece, `out`
        // holds 15 bytes when false is returned.
        return out.size() <= limit;
    });
}

}  // namespace platform
