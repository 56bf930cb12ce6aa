// The download folder and its mark; inside the folder every name is reached through the folder's
// own descriptor, so a folder swapped for a link never leads a write or a removal elsewhere.
#include "updater/DownloadFolder.h"

#include "Common/WebUpdate.h"
#include "platform/Descriptor.h"
#include "platform/ReadAll.h"
#include "platform/WriteAll.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace updater {
namespace {

using platform::Descriptor;

constexpr std::string_view kMarkHeader = "mendfast download folder\n";
// Every name in a mark comes from one catalog, so a mark never outgrows the largest catalog read.
constexpr std::size_t kMaxMarkBytes = kMarkHeader.size() + WebUpdate::kCatalogLimits.maxBytes;

bool IsOwn(const struct stat& st) {
    return st.st_uid == ::geteuid();
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name != kDownloadMarkName &&
           name.find_first_of(std::string_view("/\n\0", 3)) == std::string::npos;
}

int OpenFolder(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The mark, opened only when it is a regular file of ours: never through a link, and never
// waiting on a pipe put in its place.
int OpenMark(int dirFd, int flags) {
    const int fd = ::openat(dirFd, kDownloadMarkName, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !IsOwn(st))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The names a trusted mark records; false for a mark that is missing, not ours or not in our form.
bool ReadMark(int dirFd, std::set<std::string>& names) {
    Descriptor mark(OpenMark(dirFd, O_RDONLY));
    if (!mark.Ok()) {
        return false;
    }
    std::string text;
    if (!platform::ReadAll(mark.Get(), text, kMaxMarkBytes)) {
        return false;
    }
    if (text.compare(0, kMarkHeader.size(), kMarkHeader) != 0) {
        return false;
    }
    // A last line without its end was cut short by a kill and names nothing.
    std::size_t at = kMarkHeader.size();
    for (std::size_t end = text.find('\n', at); end != std::string::npos; end = text.find('\n', at)) {
        std::string name = text.substr(at, end - at);
        if (!IsPlainName(name)) {
            return false;
        }
        names.insert(std::move(name));
        at = end + 1;
    }
    return true;
}

}  // namespace

std::string MakeDownloadFolder(const std::string& tempRoot) {
    std::string folder = tempRoot + "/" + kDownloadFolderPrefix + "XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return {};
    }
    bool marked = false;
    Descriptor dir(OpenFolder(folder));
    if (dir.Ok()) {
        Descriptor mark(::openat(dir.Get(), kDownloadMarkName,
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (mark.Ok()) {
            marked = platform::WriteAll(mark.Get(), kMarkHeader) && mark.Close();
            if (!marked) {
                ::unlinkat(dir.Get(), kDownloadMarkName, 0);
            }
        }
    }
    if (!marked) {
        ::rmdir(folder.c_str());
        return {};
    }
    return folder;
}

bool RecordDownload(const std::string& folder, const std::string& name) {
    if (!IsPlainName(name)) {
        return false;
    }
    Descriptor dir(OpenFolder(folder));
    if (!dir.Ok()) {
        return false;
    }
    Descriptor mark(OpenMark(dir.Get(), O_WRONLY | O_APPEND));
    return mark.Ok() && platform::WriteAll(mark.Get(), name + "\n") && mark.Close();
}

bool RemoveDownloadFolder(const std::string& folder) {
    const int dirFd = OpenFolder(folder);
    if (dirFd < 0) {
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(dirFd), &::closedir);
    if (!entries) {
        ::close(dirFd);
        return false;
    }
    struct stat st {};
    std::set<std::string> recorded;
    if (::fstat(dirFd, &st) != 0 || !IsOwn(st) || !ReadMark(dirFd, recorded)) {
        return false;
    }
    // A file the user put into the folder later keeps all of it: the folder has become theirs
    // too, and what they keep beside our downloads may be meant to stay with them.
    std::vector<std::string> ours;
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == kDownloadMarkName) {
            continue;
        }
        struct stat inner {};
        if (recorded.count(name) == 0 || ::fstatat(dirFd, name.c_str(), &inner, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(inner.st_mode) || !IsOwn(inner)) {
            return false;
        }
        ours.push_back(name);
    }
    for (const std::string& name : ours) {
        ::unlinkat(dirFd, name.c_str(), 0);
    }
    // The mark goes last, so that a removal cut short leaves a folder still known as ours.
    ::unlinkat(dirFd, kDownloadMarkName, 0);
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace updater
