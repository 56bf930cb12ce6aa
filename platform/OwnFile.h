// Opening a file of ours in place (a log appended to, a lock, a file made when missing) without
// ever writing through a name that someone pointed at another file.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// Opens `path` for `flags` (O_CREAT is implied), never following a symbolic link. When the name
// is a symbolic link, a second name of a file (a hard link) or another user's file, that name is
// removed and a new file of ours takes its place, as the files written whole are replaced by a
// rename; what the name led to is never read, written or changed. The file gets `mode` through
// its own descriptor. Returns the descriptor (close-on-exec), or -1 with errno set, also when the
// name is a folder, a device or a pipe.
int OpenOwnFile(const std::string& path, int flags, mode_t mode = 0600);

// Sets the mode of the regular file `path` of ours through a descriptor of its own; a link, or
// anything that is not a regular file with one name, is left alone. False when nothing changed.
bool ChmodOwnFile(const std::string& path, mode_t mode);

}  // namespace platform
