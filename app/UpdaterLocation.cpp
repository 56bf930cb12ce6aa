// Finding the updater program.
#include "app/UpdaterLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/UpdaterHandover.h"

namespace {

// stat follows links, so a link to an executable counts; an empty path gives false, which skips a
// build without a build-tree updater.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string BuildTreeUpdaterPath() {
#ifdef QUILLO_UPDATER_BUILD_PATH
    return QUILLO_UPDATER_BUILD_PATH;
#else
    return {};
#endif
}

std::string FindUpdaterProgram(const std::string& programFolder, const std::string& buildTreeUpdater) {
    std::string installed = programFolder;
    // A slash is added only when missing, so "/opt/q" and "/opt/q/" both give "/opt/q/mendfast";
    // an empty folder gives the bare name.
    if (!installed.empty() && installed.back() != '/') {
        installed += '/';
    }
    installed += kUpdaterProgramName;
    if (IsExecutableFile(installed)) {
        return installed;
    }
    if (IsExecutableFile(buildTreeUpdater)) {
        return buildTreeUpdater;
    }
    // Neither is executable: the installed path is returned even so.
    return installed;
}
