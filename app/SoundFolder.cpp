// Naming and clearing away the sound folders.
#include "app/SoundFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder's entries are all checked before anything is deleted, so a folder holding a link, a
// subfolder or any other non-regular entry (lstat does not follow links) is left whole and gives
// false. Unlink results are not checked; the final rmdir alone decides the result.
bool RemoveFolderOfFiles(const std::string& folder) {
    DirPtr dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return false;
    }
    std::vector<std::string> files;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st {};
        if (::lstat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        files.push_back(folder + "/" + name);
    }
    for (const std::string& file : files) {
        ::unlink(file.c_str());
    }
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace

std::string SoundFolderParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty XDG_RUNTIME_DIR counts as unset.
    return runtime && *runtime ? runtime : "/tmp";
}

std::string SoundFolderPattern(const std::string& parent) {
    // The six X's are the part mkdtemp replaces.
    return parent + "/" + kSoundFolderPrefix + "XXXXXX";
}

std::size_t RemoveLeftSoundFolders(const std::string& parent) {
    DirPtr dir(::opendir(parent.c_str()), &::closedir);
    if (!dir) {
        return 0;
    }
    const std::size_t prefixLength = std::strlen(kSoundFolderPrefix);
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Only names as long as the prefix plus the six characters mkdtemp fills in are taken,
        // e.g. 14 + 6 = 20 characters for "quillo-sounds-XXXXXX".
        if (name.size() != prefixLength + 6 || name.compare(0, prefixLength, kSoundFolderPrefix) != 0) {
            continue;
        }
        const std::string path = parent + "/" + name;
        struct stat st {};
        // lstat, so a link named like a sound folder is never followed; only real folders owned by
        // the effective user are taken.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
            folders.push_back(path);
        }
    }
    std::size_t removed = 0;
    for (const std::string& folder : folders) {
        // A folder that cannot be removed counts nothing, but the others are still tried.
        removed += RemoveFolderOfFiles(folder) ? 1 : 0;
    }
    return removed;
}
