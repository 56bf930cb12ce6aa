// The updater hand-back: checked source, temporary copy, rename, then delete.
#include "app/UpdaterHandover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Common/TextConversion.h"
#include "app/CommandLine.h"
#include "app/Log.h"
#include "platform/ReadAll.h"
#include "platform/WriteAll.h"
#include "updater/InstallRecord.h"

namespace {

// Empty when the path does not exist or cannot be resolved, so an unresolvable folder can never
// match a resolved program folder.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Each piece read from `from` is written whole to `to`; the result is ReadEach's.
bool CopyInto(int from, int to) {
    return platform::ReadEach(from, [to](std::string_view piece) { return platform::WriteAll(to, piece); });
}

// Copies the source over the target through a temporary file beside the target.
bool InstallCopy(const std::string& source, const std::string& folder, const std::string& target) {
    // O_NOFOLLOW makes a source that is itself a link fail here, and fstat checks the very file
    // that is copied.
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(from);
        return false;
    }
    // Named as the updater's leftovers are, so that a start after a kill here removes it.
    std::string temp = folder + "/" + updater::kHandBackPrefix + "XXXXXX";
    // mkstemp writes the real name into temp in place, so the rename and unlink below use that
    // name.
    const int to = ::mkstemp(temp.data());
    if (to < 0) {
        ::close(from);
        return false;
    }
    // Mode 0755 because mkstemp creates the file private to the owner; fsync before the rename, so
    // the new updater's bytes are on disk before it takes the updater's name.
    bool ok = CopyInto(from, to) && ::fchmod(to, 0755) == 0 && ::fsync(to) == 0;
    // The close runs even when the copy failed, and its own failure also fails the install.
    ok = (::close(to) == 0) && ok;
    ::close(from);
    // A rename in the same folder replaces the updater in one step; on any failure the temporary
    // file goes and the old updater is untouched.
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

}  // namespace

UpdaterHandover ReplaceUpdater(const std::string& value, const std::string& programFolder,
                               const std::string& currentFolder) {
    if (value.empty()) {
        return UpdaterHandover::nothingToDo;
    }
    // A relative value is taken from the current folder: "mendFast.ex.bak" from /opt/q gives
    // /opt/q/mendFast.ex.bak.
    const std::string path = value.front() == '/' ? value : currentFolder + "/" + value;
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    // The path always holds a slash here; a slash at index 0, as in "/x", leaves "/" as the
    // folder.
    const std::string folder = RealPath(path.substr(0, slash == 0 ? 1 : slash));
    const std::string program = RealPath(programFolder);
    // Both folders are resolved, so links or ".." on either side still compare equal; the file
    // name must match exactly as given.
    if (name != kUpdaterNewImageName || program.empty() || folder != program) {
        LogError(
            "ReplaceUpdaterFromCommandLine()",
            "Ignored \"/p " + value + "\": only the updater's new image in the program folder is installed.");
        return UpdaterHandover::refused;
    }
    // The source is rebuilt from the resolved program folder, not from the value, so the file
    // copied is the one checked above.
    const std::string source = program + "/" + kUpdaterNewImageName;
    if (!InstallCopy(source, program, program + "/" + kUpdaterProgramName)) {
        TalkLog() << "Can't find the mendfast application...";
        return UpdaterHandover::copyFailed;
    }
    ::unlink(source.c_str());
    return UpdaterHandover::replaced;
}

UpdaterHandover ReplaceUpdaterFromCommandLine() {
    // Without "/p", neither the program folder nor the current folder is looked up.
    const std::string value = WideToAnsi(GetCommandLineSwitchValue(L"/p"));
    if (value.empty()) {
        return UpdaterHandover::nothingToDo;
    }
    return ReplaceUpdater(value, ProgramFolder(), CurrentFolder());
}
