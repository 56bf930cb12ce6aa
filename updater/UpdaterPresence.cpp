// flock(2): shared by every live updater, taken exclusively only to tidy up at a lone start.
#include "updater/UpdaterPresence.h"

#include "platform/OwnFile.h"
#include "updater/DownloadFolder.h"
#include "updater/InstallRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace updater {
namespace {

// A tidying updater holds the lock exclusively for a moment only; one that holds it longer is
// not waited for.
constexpr std::chrono::seconds kShareWait{5};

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

int Flock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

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

RecoveryResult RemoveUpdateLeftovers(const std::string& programFolder, const std::string& tempRoot) {
    RecoveryResult settled;
    if (!programFolder.empty()) {
        // The updater writes no log; the main program logs the same finding at its next start.
        settled = SettleProgramFolder(programFolder);
        if (const std::string what = DescribeRecovery(settled); !what.empty()) {
            std::fprintf(stderr, "mendfast: %s\n", what.c_str());
        }
    }
    if (!tempRoot.empty()) {
        for (const std::string& name : NamesIn(tempRoot)) {
            if (HasUniqueTail(name, kDownloadFolderPrefix)) {
                RemoveDownloadFolder(tempRoot + "/" + name);
            }
        }
    }
    return settled;
}

}  // namespace updater
