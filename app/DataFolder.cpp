// Data folder location and creation.
#include "app/DataFolder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/XdgPaths.h"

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
