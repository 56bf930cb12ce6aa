// Following a commit record; every name is reached through the program folder's own descriptor
// and never through a link, and only this user's regular files are renamed or removed, besides
// a kept old file that is this user's symbolic link (the target was one) and the record itself.
#include "updater/InstallRecovery.h"

#include "platform/Descriptor.h"
#include "platform/OwnFile.h"
#include "platform/ReadAll.h"
#include "platform/XdgPaths.h"
#include "updater/ProgramFolder.h"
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

// A kept old file: a second name of what the target was, a regular file or a symbolic link.
bool StatOwnKept(int dirFd, const std::string& name, struct stat& st) {
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == ::geteuid() &&
           (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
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

// Removes a kept old file (a link itself, never what it points to).
void RemoveKept(int dirFd, const std::string& name) {
    struct stat st {};
    if (!name.empty() && StatOwnKept(dirFd, name, st)) {
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

bool Exists(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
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
        if (!entry.backup.empty() && !StatOwnKept(dirFd, entry.backup, st) &&
            HoldsNewFile(dirFd, entry.target, entry)) {
            return false;
        }
    }
    return true;
}

// The record goes, flushed, before anything it names: until then a recovery can still use it.
CommitEnd RemoveRecordThen(int folderFd, const std::vector<InstallRecordEntry>& entries, bool finished,
                           const StepProbe& probe, std::string& error) {
    // A whole release is in the folder: an unfinished update set aside earlier is over. (Gone
    // before the record, so that a kill between the two leaves it to this same way again.)
    if (finished) {
        ::unlinkat(folderFd, kUnsettledRecordName, 0);
    }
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
            RemoveKept(folderFd, entry.backup);
        }
        RemoveOwn(folderFd, entry.staged);
    }
    SyncFolder(folderFd);
    return CommitEnd::done;
}

// A record no start can follow: set aside (over one set aside before), so that its name is free
// for a later install, with the files it names left as they are. The user is told by the start
// that sets it aside; the starts after it find no record. Where it cannot be set aside (a folder
// that cannot be written), nothing is remembered, and every start tells.
RecoveryResult Refused(int dirFd, RecoveryResult result) {
    result.kind = RecoveryResult::Kind::refused;
    result.tellUser = true;
    if (::renameat(dirFd, kInstallRecordName, dirFd, kUnsettledRecordName) != 0) {
        result.detail += "; " + ErrnoText("cannot set the record aside");
    } else {
        SyncFolder(dirFd);
        result.detail += "; its record is kept as " + std::string(kUnsettledRecordName);
    }
    return result;
}

// The updater's new image that an install left beside the updater goes over it, in one rename.
bool HandBackUpdaterImage(int dirFd) {
    struct stat st {};
    if (!StatOwnRegular(dirFd, kUpdaterImageName, st) ||
        ::renameat(dirFd, kUpdaterImageName, dirFd, kUpdaterName) != 0) {
        return false;
    }
    SyncFolder(dirFd);
    return true;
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
            if (!StatOwnKept(folderFd, entry.backup, kept)) {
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
            return Refused(folder.Get(), std::move(result));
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
        result.detail = "a new file is missing or damaged and an old one is gone: neither release is whole";
        return Refused(folder.Get(), std::move(result));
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
    // A record still there is being followed or could not be set aside, and one set aside marks
    // an unfinished update: their files stay with them until a release is whole again.
    for (const char* record : {kInstallRecordName, kUnsettledRecordName}) {
        if (::fstatat(dirFd, record, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            return 0;
        }
    }
    std::vector<std::string> ours;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        for (const char* prefix :
             {kStagedPrefix, kBackupPrefix, kRecordDraftPrefix, kProbePrefix, kHandBackPrefix}) {
            const bool kept = prefix == kBackupPrefix;
            if (HasUniqueTail(name, prefix) &&
                (kept ? StatOwnKept(dirFd, name, st) : StatOwnRegular(dirFd, name, st))) {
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
    return SettleProgramFolder(programFolder);
}

RecoveryResult SettleProgramFolder(const std::string& programFolder) {
    RecoveryResult result = RecoverInterruptedInstall(programFolder);
    RemoveProgramFolderLeftovers(programFolder);
    Descriptor folder(OpenFolder(programFolder));
    if (!folder.Ok()) {
        return result;
    }
    result.unsettled = Exists(folder.Get(), kUnsettledRecordName);
    if (!result.unsettled && !Exists(folder.Get(), kInstallRecordName)) {
        result.handedBack = HandBackUpdaterImage(folder.Get());
    }
    return result;
}

std::string DescribeRecovery(const RecoveryResult& result) {
    std::string changed;
    for (const std::string& name : result.changed) {
        changed += (changed.empty() ? " (" : ", ") + name;
    }
    changed += changed.empty() ? "" : ")";
    std::string what;
    switch (result.kind) {
        case RecoveryResult::Kind::nothing:
            if (result.unsettled) {
                what = "The program folder holds an unfinished update that cannot be finished or undone (" +
                       std::string(kUnsettledRecordName) + ").";
            }
            break;
        case RecoveryResult::Kind::updaterRunning:
            break;
        case RecoveryResult::Kind::finished:
            what = "An interrupted update was finished" + changed + ".";
            break;
        case RecoveryResult::Kind::rolledBack:
            what = "An interrupted update was undone" + changed + ".";
            break;
        case RecoveryResult::Kind::refused:
            what = "An interrupted update was left as it is: " + result.detail + ".";
            break;
        case RecoveryResult::Kind::failed:
            what = "An interrupted update could not be finished or undone: " + result.detail + ".";
            break;
        case RecoveryResult::Kind::stopped:
            what = "Recovering an interrupted update was stopped.";
            break;
    }
    if (result.handedBack) {
        what += std::string(what.empty() ? "" : " ") + "The updater's new image was put in place.";
    }
    return what;
}

}  // namespace updater
