// Staging, renaming and rolling back release files.
#include "updater/Installer.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace updater {
namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".")
                                      : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A new, unused name beside `target`; the empty file holding the name is left for the caller.
bool MakeSiblingName(const std::string& target, const char* tag, std::string& name, int& fd) {
    std::string pattern = FolderOf(target) + "/.mendfast-" + tag + ".XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    name = pattern;
    return true;
}

bool CopyInto(const std::string& source, int out, std::string& error) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = ErrnoText("open " + source);
        return false;
    }
    char buffer[64 * 1024];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 ||
            (n > 0 && !platform::WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n))))) {
            error = ErrnoText("copy " + source);
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    ::close(in);
    if (ok && ::fsync(out) != 0) {
        error = ErrnoText("fsync");
        ok = false;
    }
    return ok;
}

void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct Slot {
    std::string staged;
    std::string backup;  // empty when the target did not exist
    bool committed = false;
};

// Keeps the current target under a sibling name without ever removing it from its place.
bool KeepOldFile(const std::string& target, Slot& slot, std::string& error) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        error = ErrnoText("stat " + target);
        return false;
    }
    int fd = -1;
    std::string name;
    if (!MakeSiblingName(target, "old", name, fd)) {
        error = ErrnoText("backup name for " + target);
        return false;
    }
    ::close(fd);
    ::unlink(name.c_str());
    if (::link(target.c_str(), name.c_str()) == 0) {
        slot.backup = name;
        return true;
    }
    // No hard links here (some file systems): keep a copy instead.
    if (!S_ISREG(info.st_mode) || !CopyFileFlushed(target, name, info.st_mode & 07777, error)) {
        if (error.empty())
            error = "cannot keep old " + target;
        return false;
    }
    slot.backup = name;
    return true;
}

void RollBack(const std::vector<InstallItem>& items, std::vector<Slot>& slots) {
    for (std::size_t i = slots.size(); i-- > 0;) {
        Slot& slot = slots[i];
        if (slot.committed) {
            if (!slot.backup.empty()) {
                ::rename(slot.backup.c_str(), items[i].target.c_str());
                slot.backup.clear();
            } else {
                ::unlink(items[i].target.c_str());
            }
        }
        if (!slot.backup.empty())
            ::unlink(slot.backup.c_str());
        if (!slot.staged.empty())
            ::unlink(slot.staged.c_str());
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
    std::string pattern = folder + "/.mendfast-probe.XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(pattern.c_str());
    return true;
}

InstallResult InstallAtomically(const std::vector<InstallItem>& items, const std::atomic<bool>& cancel) {
    InstallResult result;
    std::vector<Slot> slots(items.size());

    // Stage: a complete, flushed copy beside each target, so each later rename stays in one folder.
    for (std::size_t i = 0; i < items.size(); ++i) {
        int fd = -1;
        if (!MakeSiblingName(items[i].target, "new", slots[i].staged, fd)) {
            result.error = ErrnoText("stage " + items[i].target);
            result.failedTarget = items[i].target;
            RollBack(items, slots);
            return result;
        }
        bool ok = CopyInto(items[i].source, fd, result.error) && ::fchmod(fd, items[i].mode) == 0;
        if (::close(fd) != 0 || !ok) {
            if (result.error.empty())
                result.error = ErrnoText("stage " + items[i].target);
            result.failedTarget = items[i].target;
            RollBack(items, slots);
            return result;
        }
    }

    // Commit: each rename replaces one target atomically; the old file stays reachable.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (cancel.load()) {
            RollBack(items, slots);
            result.kind = InstallResult::Kind::cancelled;
            return result;
        }
        if (!KeepOldFile(items[i].target, slots[i], result.error)) {
            result.failedTarget = items[i].target;
            RollBack(items, slots);
            return result;
        }
        if (::rename(slots[i].staged.c_str(), items[i].target.c_str()) != 0) {
            result.error = ErrnoText("replace " + items[i].target);
            result.failedTarget = items[i].target;
            RollBack(items, slots);
            return result;
        }
        slots[i].staged.clear();
        slots[i].committed = true;
    }

    for (Slot& slot : slots) {
        if (!slot.backup.empty())
            ::unlink(slot.backup.c_str());
    }
    for (const InstallItem& item : items) {
        SyncFolder(FolderOf(item.target));
    }
    result.kind = InstallResult::Kind::installed;
    return result;
}

}  // namespace updater
