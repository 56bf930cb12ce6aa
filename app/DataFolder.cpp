// Data folder location and creation.
#include "app/DataFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/OwnFile.h"
#include "platform/XdgPaths.h"

namespace {

// Every file the program keeps in the data folder.
const std::vector<std::string>& OwnFileNames() {
    static const std::vector<std::string> names = {
        "PRESET.DAT", "PRESET.DAT.bad", "Hist.dat", "Hist.dat.bad",
        "Addr",       "talk.dat",       "IM.dat",   "releaseCatalog",
    };
    return names;
}

void MakePrivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        platform::ChmodOwnFile(path, st.st_mode & 0700);
    }
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (dir) {
        while (const dirent* entry = ::readdir(dir.get())) {
            files.emplace_back(entry->d_name);
        }
    }
    return files;
}

}  // namespace

std::string GetMyDocumentsPath() {
    return platform::DocumentsFolder();
}

std::string GetDataFolder() {
    if (const char* overridden = std::getenv("QUILLO_DATA_DIR"); overridden && *overridden) {
        // A folder the user named is created private when missing but otherwise left as it is.
        std::string folder = overridden;
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        platform::MakeFolders(folder, 0700);
        return folder;
    }
    const std::string folder = GetMyDocumentsPath() + "/" + kProductFolderName + "/" + kDataFolderName;
    if (platform::MakeFolders(folder, 0700)) {
        // A folder from an older run may be open to others; the data in it is private.
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

std::string GetAdvertFolder() {
    const std::string folder = GetDataFolder() + "/" + kAdPicsFolderName;
    // The folder is emptied before each download: a link in its place would lead that into a
    // folder of the user's, so the link goes and a folder of ours takes its place.
    if (struct stat st{}; ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ::unlink(folder.c_str());
    }
    if (!platform::MakeFolders(folder, 0700) || ::chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

void TidyDataFolder(const std::string& dataFolder) {
    platform::RemoveInterruptedWrites(dataFolder, OwnFileNames());
    for (const std::string& name : OwnFileNames()) {
        MakePrivate(dataFolder + "/" + name);
    }
    // The advert folder holds nothing but our downloads.
    const std::string adverts = dataFolder + "/" + kAdPicsFolderName;
    platform::RemoveInterruptedWrites(adverts);
    for (const std::string& name : FilesIn(adverts)) {
        MakePrivate(adverts + "/" + name);
    }
}
