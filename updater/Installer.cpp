// Staging, recording, renaming and rolling back release files.
#include "updater/Installer.h"

#include "platform/Descriptor.h"
#include "platform/ReadAll.h"
#include "platform/WriteAll.h"
#include "updater/InstallRecord.h"
#include "updater/InstallRecovery.h"
#include "updater/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace updater {
namespace {

using platform::Descriptor;

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A new, unused name `prefix`XXXXXX in the folder; the empty file holding the name is left for
// the caller.
bool MakeName(const std::string& folder, const char* prefix, std::string& path, int& fd) {
    std::string pattern = folder + "/" + prefix + "XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    path = pattern;
    return true;
}

// Copies the source into `out` and flushes it; `sha` (when given) sees every byte.
bool CopyInto(const std::string& source, int out, std::string& error, Sha256* sha = nullptr) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrnoText("open " + source);
        return false;
    }
    const bool ok = platform::ReadEach(in, [&](std::string_view piece) {
        if (sha != nullptr)
            sha->Update(piece);
        return platform::WriteAll(out, piece);
    });
    if (!ok)
        error = ErrnoText("copy " + source);
    ::close(in);
    if (ok && ::fsync(out) != 0) {
        error = ErrnoText("fsync");
        return false;
    }
    return ok;
}

// Keeps the current target under a second name without ever removing it from its place; `backup`
// stays empty when there is no target yet. A symbolic link is kept as the link itself, and a
// roll-back puts it back as it was; any other kind of file is refused before the commit.
bool KeepOldFile(const std::string& target, std::string& backup, std::string& error) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        error = ErrnoText("stat " + target);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        error = target + " is neither a regular file nor a symbolic link";
        return false;
    }
    int fd = -1;
    std::string name;
    if (!MakeName(FolderOf(target), kBackupPrefix, name, fd)) {
        error = ErrnoText("backup name for " + target);
        return false;
    }
    ::close(fd);
    ::unlink(name.c_str());
    if (::link(target.c_str(), name.c_str()) == 0) {
        backup = name;
        return true;
    }
    // No hard links here (some file systems): keep a copy instead.
    if (!S_ISREG(info.st_mode) || !CopyFileFlushed(target, name, info.st_mode & 07777, error)) {
        if (error.empty())
            error = "cannot keep old " + target;
        return false;
    }
    backup = name;
    return true;
}

// Puts the flushed draft in place as the record, unless a record is there already (`blocked`): one
// left by a cut-short commit that no start has taken up yet (another updater ran when this one
// started), or another updater's that commits at this moment.
bool PublishRecord(int dirFd, const std::string& draft, std::string& error, bool& blocked) {
    const std::string draftName = NameOf(draft);
    int rc = ::renameat2(dirFd, draftName.c_str(), dirFd, kInstallRecordName, RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // A file system without the no-replace rename: a hard link is made only where no name is.
        rc = ::linkat(dirFd, draftName.c_str(), dirFd, kInstallRecordName, 0);
        if (rc == 0)
            ::unlinkat(dirFd, draftName.c_str(), 0);
    }
    if (rc != 0) {
        blocked = errno == EEXIST;
        error = blocked ? std::string(
                              "an earlier update of this folder was cut short and is not settled "
                              "yet (") +
                              kInstallRecordName + ")"
                        : ErrnoText("cannot put the install record in place");
        return false;
    }
    ::fsync(dirFd);
    return true;
}

// Before the record is in place nothing was replaced: the staged and kept files simply go.
void RemoveMade(const std::vector<std::string>& made) {
    for (const std::string& path : made) {
        if (!path.empty())
            ::unlink(path.c_str());
    }
}

}  // namespace

bool CopyFileFlushed(const std::string& source, const std::string& target, mode_t mode, std::string& error) {
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        error = ErrnoText("create " + target);
        return false;
    }
    bool ok = CopyInto(source, out, error) && ::fchmod(out, mode) == 0;
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        if (error.empty())
            error = ErrnoText("write " + target);
        ::unlink(target.c_str());
    }
    return ok;
}

bool FolderIsWritable(const std::string& folder) {
    std::string name;
    int fd = -1;
    if (!MakeName(folder, kProbePrefix, name, fd)) {
        return false;
    }
    ::close(fd);
    ::unlink(name.c_str());
    return true;
}

InstallResult InstallAtomically(const std::vector<InstallItem>& items, const std::atomic<bool>& cancel,
                                const CommitProbe& probe) {
    InstallResult result;
    if (items.empty()) {
        result.kind = InstallResult::Kind::installed;
        return result;
    }
    const std::string folder = FolderOf(items.front().target);
    std::vector<InstallRecordEntry> entries(items.size());
    std::vector<std::string> made;  // staged and kept files, removed when the install stops before its commit
    const auto fail = [&](const std::string& target, const std::string& error) {
        RemoveMade(made);
        result.kind = InstallResult::Kind::failed;
        result.failedTarget = target;
        result.error = error;
        return result;
    };

    // Stage: a complete, flushed copy beside each target, so each later rename stays in one folder.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string staged;
        int fd = -1;
        if (FolderOf(items[i].target) != folder) {
            return fail(items[i].target, "not in the folder of " + items.front().target);
        }
        if (!MakeName(folder, kStagedPrefix, staged, fd)) {
            return fail(items[i].target, ErrnoText("stage " + items[i].target));
        }
        made.push_back(staged);
        Sha256 sha;
        std::string error;
        bool ok = CopyInto(items[i].source, fd, error, &sha) && ::fchmod(fd, items[i].mode) == 0;
        struct stat info {};
        ok = ::fstat(fd, &info) == 0 && ok;
        if (::close(fd) != 0 || !ok) {
            return fail(items[i].target, error.empty() ? ErrnoText("stage " + items[i].target) : error);
        }
        entries[i] = {NameOf(items[i].target), NameOf(staged), "", static_cast<std::uint64_t>(info.st_size),
                      sha.HexDigest()};
    }
    // Keep each old file under a second name, so that a roll-back, here or after a kill, has it.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string backup, error;
        if (!KeepOldFile(items[i].target, backup, error)) {
            return fail(items[i].target, error);
        }
        made.push_back(backup);
        entries[i].backup = backup.empty() ? std::string() : NameOf(backup);
    }
    if (cancel.load()) {
        RemoveMade(made);
        result.kind = InstallResult::Kind::cancelled;
        return result;
    }

    // Record: written and flushed under a draft name, then put in place in one rename.
    const std::string record = FormatInstallRecord(entries);
    std::string draft;
    int fd = -1;
    if (record.empty() || !MakeName(folder, kRecordDraftPrefix, draft, fd)) {
        return fail(folder + "/" + kInstallRecordName,
                    record.empty() ? std::string("a file name the install cannot record")
                                   : ErrnoText("cannot write the install record"));
    }
    made.push_back(draft);
    const bool written = platform::WriteAll(fd, record) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        return fail(folder + "/" + kInstallRecordName, ErrnoText("cannot write the install record"));
    }
    if (probe && !probe(CommitMoment::recordDrafted, 0)) {
        result.kind = InstallResult::Kind::stopped;
        return result;
    }
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string error;
    bool blocked = false;
    if (dir.Get() < 0 || !PublishRecord(dir.Get(), draft, error, blocked)) {
        fail(folder + "/" + kInstallRecordName, error.empty() ? ErrnoText("open " + folder) : error);
        result.left = blocked ? InstallResult::Left::blocked : InstallResult::Left::untouched;
        return result;
    }

    // Commit: each rename replaces one target atomically; the old file stays reachable.
    const auto rollBack = [&](InstallResult::Kind kind, std::size_t i, const std::string& why) {
        std::vector<std::string> changed;
        std::string undone;
        result.kind = kind;
        result.left = InstallResult::Left::restored;
        result.failedTarget = items[i].target;
        result.error = why;
        if (RollBackCommit(dir.Get(), entries, {}, changed, undone) != CommitEnd::done) {
            // The record stays: the next start settles the folder.
            result.kind = InstallResult::Kind::failed;
            result.left = InstallResult::Left::unsettled;
            result.error += (result.error.empty() ? "" : "; ") + undone;
        }
        return result;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancel.load()) {
            return rollBack(InstallResult::Kind::cancelled, i, "");
        }
        if (::renameat(dir.Get(), entries[i].staged.c_str(), dir.Get(), entries[i].target.c_str()) != 0) {
            return rollBack(InstallResult::Kind::failed, i, ErrnoText("replace " + items[i].target));
        }
        if (probe && !probe(CommitMoment::renamed, i + 1)) {
            result.kind = InstallResult::Kind::stopped;
            result.left = InstallResult::Left::unsettled;
            return result;
        }
    }
    // The new release is final once the record is gone; a failure after that leaves only kept
    // files, which the next start removes.
    const StepProbe closing = [&] { return !probe || probe(CommitMoment::recordRemoved, items.size()); };
    switch (CloseCommit(dir.Get(), entries, closing, error)) {
        case CommitEnd::done:
            result.kind = InstallResult::Kind::installed;
            break;
        case CommitEnd::stopped:
            result.kind = InstallResult::Kind::stopped;
            break;
        case CommitEnd::failed:
            // Every file is new in its place: the next start closes the commit.
            result.kind = InstallResult::Kind::installed;
            break;
    }
    return result;
}

}  // namespace updater
