// The system-wide install's marker.
#include "updater/InstallKind.h"

#include <sys/stat.h>

namespace updater {

bool IsSystemWideInstall(const std::string& programFolder) {
    struct stat info {};
    const std::string marker = programFolder + "/" + kSystemWideMarker;
    // Any kind of file counts: a marker that cannot be read must not let an update in.
    return !programFolder.empty() && ::lstat(marker.c_str(), &info) == 0;
}

}  // namespace updater
