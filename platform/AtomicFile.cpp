// Temporary file + fsync + rename: the standard way to replace a file atomically on POSIX.
#include "platform/AtomicFile.h"

#include "platform/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {

namespace {

constexpr std::size_t kUniqueLength = 6;

// "<stem>.XXXXXX" with a stem of `names` (any stem when there are none).
bool IsTemporaryCopy(const std::string& file, const std::vector<std::string>& names) {
    if (file.size() < kUniqueLength + 2 || file[file.size() - kUniqueLength - 1] != '.') {
        return false;
    }
    const std::string unique = file.substr(file.size() - kUniqueLength);
    if (!std::all_of(unique.begin(), unique.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) {
        return false;
    }
    const std::string stem = file.substr(0, file.size() - kUniqueLength - 1);
    return names.empty() || std::find(names.begin(), names.end(), stem) != names.end();
}

}  // namespace

std::string TemporaryCopyTemplate(const std::string& path) {
    return path + "." + std::string(kUniqueLength, 'X');
}

std::size_t RemoveInterruptedWrites(const std::string& folder, const std::vector<std::string>& names) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!IsTemporaryCopy(name, names)) {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode) {
    // An existing regular file of ours keeps its mode. A link (symbolic, or a second name of
    // another file) is replaced by a file of its own with the mode asked for: the other file's
    // mode (a program's 0755, say) says nothing about how private the data written here is.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink == 1 &&
        existing.st_uid == ::geteuid()) {
        mode = existing.st_mode & 07777;
    }
    std::string tmpl = TemporaryCopyTemplate(path);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, contents);
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(tmpl.c_str());
    errno = savedErrno ? savedErrno : errno;
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    contents = std::move(text);
    return true;
}

}  // namespace platform
