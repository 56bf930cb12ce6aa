// O_NOFOLLOW and a look at the opened file itself: a check by name before the open would leave
// a moment in which the name could be swapped for a link.
#include "platform/OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A name that may be taken away for a file of ours: a link, or a regular file that is shared with
// another name or belongs to someone else. Folders, devices and pipes are never removed.
bool RemoveForeignName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;  // gone already: the next open makes it
    }
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool IsOwnSingleFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

}  // namespace

int OpenOwnFile(const std::string& path, int flags, mode_t mode) {
    // O_NONBLOCK: a pipe put in the file's place must not hang the open.
    const int openFlags = flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // A name swapped back in between our removal and our open is met by the next round; a few
    // rounds lost to that mean someone keeps doing it on purpose.
    for (int round = 0; round < 4; ++round) {
        const int fd = ::open(path.c_str(), openFlags, mode);
        if (fd < 0) {
            if (errno != ELOOP || !RemoveForeignName(path)) {
                return -1;
            }
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        if (IsOwnSingleFile(st)) {
            if ((flags & O_NONBLOCK) == 0) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            }
            if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            return fd;
        }
        ::close(fd);
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        if (!RemoveForeignName(path)) {
            return -1;
        }
    }
    errno = ELOOP;
    return -1;
}

bool ChmodOwnFile(const std::string& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool changed = ::fstat(fd, &st) == 0 && IsOwnSingleFile(st) && (st.st_mode & 07777) != mode &&
                         ::fchmod(fd, mode) == 0;
    ::close(fd);
    return changed;
}

}  // namespace platform
