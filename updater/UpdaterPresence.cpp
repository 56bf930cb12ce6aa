// flock(2): shared by every live updater, taken exclusively only to tidy up at a lone start.
#include "updater/UpdaterPresence.h"

#include "platform/OwnFile.h"
#include "platform/XdgPaths.h"
#include "updater/DownloadFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace updater {
namespace {

constexpr std::size_t kUniqueLength = 6;  // the letters mkstemp and mkdtemp fill in
constexpr const char* kStagedPrefixes[] = {".mendfast-new.", ".mendfast-probe."};
// A tidying updater holds the lock exclusively for a moment only; one that holds it longer is
// not waited for.
constexpr std::chrono::seconds kShareWait{5};

bool HasUniqueTail(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
    }
    return names;
}

bool IsOwn(const struct stat& st) {
    return st.st_uid == ::geteuid();
}

bool RemoveOwnFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsOwn(st) && ::unlink(path.c_str()) == 0;
}

int Flock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::string UpdaterPresenceLockPath() {
    return platform::RuntimeFile("mendfast.lock");
}

UpdaterPresence::UpdaterPresence(const std::string& lockPath, const std::function<void()>& whileAlone) {
    fd_ = platform::OpenOwnFile(lockPath, O_RDWR, 0600);
    if (fd_ < 0) {
        return;
    }
    if (Flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        wasAlone_ = true;
        whileAlone();
    }
    // Changing the exclusive lock to a shared one lets go for a moment; another updater that
    // tidies up then finds nothing of ours yet, since this one makes its files only afterwards.
    const auto deadline = std::chrono::steady_clock::now() + kShareWait;
    while (Flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

UpdaterPresence::~UpdaterPresence() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t RemoveUpdateLeftovers(const std::string& programFolder, const std::string& tempRoot) {
    std::size_t removed = 0;
    if (!programFolder.empty()) {
        for (const std::string& name : NamesIn(programFolder)) {
            const bool staged = std::any_of(std::begin(kStagedPrefixes), std::end(kStagedPrefixes),
                                            [&](const char* prefix) { return HasUniqueTail(name, prefix); });
            if (staged && RemoveOwnFile(programFolder + "/" + name)) {
                ++removed;
            }
        }
    }
    if (!tempRoot.empty()) {
        for (const std::string& name : NamesIn(tempRoot)) {
            if (HasUniqueTail(name, kDownloadFolderPrefix) && RemoveDownloadFolder(tempRoot + "/" + name)) {
                ++removed;
            }
        }
    }
    return removed;
}

}  // namespace updater
