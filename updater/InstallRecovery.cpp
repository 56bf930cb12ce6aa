// Following a commit record; every name is reached through the program folder's own descriptor
// and never through a link, and only this user's regular files are renamed or removed.
#include "updater/InstallRecovery.h"

#include "platform/Descriptor.h"
#include "platform/OwnFile.h"
#include "platform/ReadAll.h"
#include "platform/XdgPaths.h"
#include "updater/Sha256.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace updater {
namespace {

using platform::Descriptor;

// A record lists one line per release file; no release comes near this.
constexpr off_t kMaxRecordBytes = 4 * 1024 * 1024;
// Another program recovering holds the lock exclusively for a moment only.
constexpr std::chrono::seconds kRecoveryWait{10};

bool IsOwnRegular(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// The name's own entry (a link is not followed) when it is this user's regular file.
bool StatOwnRegular(int dirFd, const std::string& name, struct stat& st) {
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnRegular(st);
}

// The folder comes from the program's own path; the names inside are what is never followed.
int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool HasRecord(const std::string& folder) {
    struct stat st {};
    return ::lstat((folder + "/" + kInstallRecordName).c_str(), &st) == 0;
}

int OpenInFolder(int dirFd, const std::string& name) {
    // O_NONBLOCK: a pipe put in a file's place must not hang the start of the program.
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// True when the name is this user's regular file with exactly the recorded bytes.
bool HoldsNewFile(int dirFd, const std::string& name, const InstallRecordEntry& entry) {
    Descriptor file(OpenInFolder(dirFd, name));
    struct stat st {};
    if (!file.Ok() || ::fstat(file.Get(), &st) != 0 || !IsOwnRegular(st) ||
        static_cast<std::uint64_t>(st.st_size) != entry.size) {
        return false;
    }
    Sha256 sha;
    return platform::ReadEach(file.Get(),
                              [&](std::string_view piece) {
                                  sha.Update(piece);
                                  return true;
                              }) &&
           sha.HexDigest() == entry.sha256;
}

void SyncFolder(int dirFd) {
    ::fsync(dirFd);
}

// Removes the name when it is this user's regular file.
void RemoveOwn(int dirFd, const std::string& name) {
    struct stat st {};
    if (!name.empty() && StatOwnRegular(dirFd, name, st)) {
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

bool Step(const StepProbe& probe) {
    return !probe || probe();
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

enum class RecordRead { missing, read, refused };

RecordRead ReadRecord(int dirFd, std::vector<InstallRecordEntry>& entries, std::string& problem) {
    Descriptor record(OpenInFolder(dirFd, kInstallRecordName));
    if (!record.Ok()) {
        if (errno == ENOENT) {
            return RecordRead::missing;
        }
        problem = errno == ELOOP ? std::string("the record is a symbolic link")
                                 : ErrnoText("cannot open the record");
        return RecordRead::refused;
    }
    struct stat st {};
    if (::fstat(record.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "the record is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        problem = "the record belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    } else if (st.st_nlink != 1) {
        problem = "the record has other names (hard links)";
    } else if (st.st_size > kMaxRecordBytes) {
        problem = "the record is too large";
    } else {
        std::string text;
        if (!platform::ReadAll(record.Get(), text, static_cast<std::size_t>(kMaxRecordBytes))) {
            problem = "the record cannot be read";
            return RecordRead::refused;
        }
        if (ParseInstallRecord(text, entries, problem)) {
            return RecordRead::read;
        }
    }
    return RecordRead::refused;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Forward: every entry has its new file in place already or a whole staged one to put there.
bool CanFinish(int dirFd, const std::vector<InstallRecordEntry>& entries, std::vector<bool>& inPlace) {
    inPlace.assign(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (HoldsNewFile(dirFd, entries[i].target, entries[i])) {
            inPlace[i] = true;
        } else if (!HoldsNewFile(dirFd, entries[i].staged, entries[i])) {
            return false;
        }
    }
    return true;
}

// Back: every replaced file is still kept, or is back in its place already (its new file gone).
bool CanRollBack(int dirFd, const std::vector<InstallRecordEntry>& entries) {
    for (const InstallRecordEntry& entry : entries) {
        struct stat st {};
        if (!entry.backup.empty() && !StatOwnRegular(dirFd, entry.backup, st) &&
            HoldsNewFile(dirFd, entry.target, entry)) {
            return false;
        }
    }
    return true;
}

// The record goes, flushed, before anything it names: until then a recovery can still use it.
CommitEnd RemoveRecordThen(int folderFd, const std::vector<InstallRecordEntry>& entries, bool finished,
                           const StepProbe& probe, std::string& error) {
    SyncFolder(folderFd);
    if (::unlinkat(folderFd, kInstallRecordName, 0) != 0 && errno != ENOENT) {
        error = ErrnoText("cannot remove the record");
        return CommitEnd::failed;
    }
    SyncFolder(folderFd);
    if (!Step(probe)) {
        return CommitEnd::stopped;
    }
    for (const InstallRecordEntry& entry : entries) {
        if (finished) {
            RemoveOwn(folderFd, entry.backup);
        }
        RemoveOwn(folderFd, entry.staged);
    }
    SyncFolder(folderFd);
    return CommitEnd::done;
}

RecoveryResult Ended(CommitEnd end, RecoveryResult::Kind done, RecoveryResult result) {
    switch (end) {
        case CommitEnd::done:
            result.kind = done;
            break;
        case CommitEnd::stopped:
            result.kind = RecoveryResult::Kind::stopped;
            break;
        case CommitEnd::failed:
            result.kind = RecoveryResult::Kind::failed;
            break;
    }
    return result;
}

}  // namespace

std::string UpdaterPresenceLockPath() {
    return platform::RuntimeFile("mendfast.lock");
}

CommitEnd RollBackCommit(int folderFd, const std::vector<InstallRecordEntry>& entries, const StepProbe& probe,
                         std::vector<std::string>& changed, std::string& error) {
    for (std::size_t i = entries.size(); i-- > 0;) {
        const InstallRecordEntry& entry = entries[i];
        struct stat kept {};
        struct stat target {};
        if (!entry.backup.empty()) {
            if (!StatOwnRegular(folderFd, entry.backup, kept)) {
                continue;  // back in its place already
            }
            // Still a second name of the file in place: the target was never replaced (a rename
            // between two names of one file would leave both).
            const bool untouched =
                ::fstatat(folderFd, entry.target.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(kept, target);
            if (untouched ? ::unlinkat(folderFd, entry.backup.c_str(), 0) != 0
                          : ::renameat(folderFd, entry.backup.c_str(), folderFd, entry.target.c_str()) != 0) {
                error = ErrnoText("cannot put the old " + entry.target + " back");
                return CommitEnd::failed;
            }
            if (!untouched) {
                changed.push_back(entry.target);
            }
        } else if (HoldsNewFile(folderFd, entry.target, entry)) {
            if (::unlinkat(folderFd, entry.target.c_str(), 0) != 0) {
                error = ErrnoText("cannot remove the added " + entry.target);
                return CommitEnd::failed;
            }
            changed.push_back(entry.target);
        } else {
            continue;
        }
        if (!Step(probe)) {
            return CommitEnd::stopped;
        }
    }
    return RemoveRecordThen(folderFd, entries, false, probe, error);
}

CommitEnd CloseCommit(int folderFd, const std::vector<InstallRecordEntry>& entries, const StepProbe& probe,
                      std::string& error) {
    return RemoveRecordThen(folderFd, entries, true, probe, error);
}

RecoveryResult RecoverInterruptedInstall(const std::string& programFolder, const StepProbe& probe) {
    RecoveryResult result;
    Descriptor folder(OpenFolder(programFolder));
    if (!folder.Ok()) {
        return result;
    }
    std::vector<InstallRecordEntry> entries;
    switch (ReadRecord(folder.Get(), entries, result.detail)) {
        case RecordRead::missing:
            return result;
        case RecordRead::refused:
            result.kind = RecoveryResult::Kind::refused;
            return result;
        case RecordRead::read:
            break;
    }

    std::vector<bool> inPlace;
    if (CanFinish(folder.Get(), entries, inPlace)) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (inPlace[i]) {
                continue;
            }
            if (::renameat(folder.Get(), entries[i].staged.c_str(), folder.Get(),
                           entries[i].target.c_str()) != 0) {
                result.kind = RecoveryResult::Kind::failed;
                result.detail = ErrnoText("cannot put " + entries[i].target + " in place");
                return result;
            }
            result.changed.push_back(entries[i].target);
            if (!Step(probe)) {
                result.kind = RecoveryResult::Kind::stopped;
                return result;
            }
        }
        const CommitEnd end = CloseCommit(folder.Get(), entries, probe, result.detail);
        return Ended(end, RecoveryResult::Kind::finished, std::move(result));
    }
    if (!CanRollBack(folder.Get(), entries)) {
        result.kind = RecoveryResult::Kind::refused;
        result.detail = "a new file is missing or damaged and an old one is gone: neither release is whole";
        return result;
    }
    const CommitEnd end = RollBackCommit(folder.Get(), entries, probe, result.changed, result.detail);
    return Ended(end, RecoveryResult::Kind::rolledBack, std::move(result));
}

std::size_t RemoveProgramFolderLeftovers(const std::string& programFolder) {
    const int dirFd = OpenFolder(programFolder);
    if (dirFd < 0) {
        return 0;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dirFd), &::closedir);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    struct stat st {};
    // A record still there was refused or is being followed: its files stay with it.
    if (::fstatat(dirFd, kInstallRecordName, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        return 0;
    }
    std::vector<std::string> ours;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        for (const char* prefix : {kStagedPrefix, kBackupPrefix, kRecordDraftPrefix, kProbePrefix}) {
            if (HasUniqueTail(name, prefix) && StatOwnRegular(dirFd, name, st)) {
                ours.push_back(name);
            }
        }
    }
    std::size_t removed = 0;
    for (const std::string& name : ours) {
        removed += ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 1 : 0;
    }
    if (removed > 0) {
        SyncFolder(dirFd);
    }
    return removed;
}

RecoveryResult RecoverProgramFolder(const std::string& programFolder, const std::string& presenceLockPath) {
    RecoveryResult result;
    Descriptor lock(platform::OpenOwnFile(presenceLockPath, O_RDWR, 0600));
    if (!lock.Ok()) {
        // Without the lock it is unknown whether an updater runs; that matters only for a record.
        if (HasRecord(programFolder)) {
            result.kind = RecoveryResult::Kind::failed;
            result.detail = ErrnoText("cannot open " + presenceLockPath);
        }
        return result;
    }
    // Exclusive: no updater runs. Shared only: updaters run (each holds it shared), and a commit
    // in the folder may be theirs. Neither: another start recovers at this moment.
    const auto deadline = std::chrono::steady_clock::now() + kRecoveryWait;
    for (;;) {
        if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            result.kind = RecoveryResult::Kind::failed;
            result.detail = ErrnoText("cannot lock " + presenceLockPath);
            return result;
        }
        if (::flock(lock.Get(), LOCK_SH | LOCK_NB) == 0) {
            // Unless the one that held it exclusively let go just now.
            if (::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
                break;
            }
            result.kind = RecoveryResult::Kind::updaterRunning;
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.kind = RecoveryResult::Kind::failed;
            result.detail = "another start kept " + presenceLockPath + " locked";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result = RecoverInterruptedInstall(programFolder);
    RemoveProgramFolderLeftovers(programFolder);
    return result;
}

std::string DescribeRecovery(const RecoveryResult& result) {
    std::string changed;
    for (const std::string& name : result.changed) {
        changed += (changed.empty() ? " (" : ", ") + name;
    }
    changed += changed.empty() ? "" : ")";
    switch (result.kind) {
        case RecoveryResult::Kind::nothing:
        case RecoveryResult::Kind::updaterRunning:
            return {};
        case RecoveryResult::Kind::finished:
            return "An interrupted update was finished" + changed + ".";
        case RecoveryResult::Kind::rolledBack:
            return "An interrupted update was undone" + changed + ".";
        case RecoveryResult::Kind::refused:
            return "An interrupted update was left as it is: " + result.detail + ".";
        case RecoveryResult::Kind::failed:
            return "An interrupted update could not be finished or undone: " + result.detail + ".";
        case RecoveryResult::Kind::stopped:
            return "Recovering an interrupted update was stopped.";
    }
    return {};
}

}  // namespace updater
