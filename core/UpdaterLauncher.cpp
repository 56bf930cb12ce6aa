// Starting the updater process.
#include "core/UpdaterLauncher.h"

#include <spawn.h>
#include <unistd.h>

#include <atomic>

#include "app/Log.h"
#include "app/UpdaterHandover.h"

// posix_spawn takes the environment explicitly, so the parent's own environ is passed through to
// the updater.
extern char** environ;

namespace {
// The launcher is atomic so that it can be set and read from different threads without a lock.
std::atomic<UpdaterLauncher*> g_launcher{nullptr};
}  // namespace

bool SpawnUpdaterLauncher::Launch(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The raw pointers point into the strings in argv. They stay valid only while argv is alive
    // and unchanged, which covers the posix_spawn call.
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    // posix_spawn requires argv to end with a null pointer.
    raw.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno; pid is filled only on success.
    const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, raw.data(), environ);
    if (error != 0) {
        LogError("LaunchUpdater()", "Cannot start " + program);
        return false;
    }
    // The updater ends this program; until then nobody else collects its exit status.
    reaper_.Adopt(pid);
    return true;
}

void SetUpdaterLauncher(UpdaterLauncher* launcher) {
    g_launcher.store(launcher);
}

UpdaterLauncher& GetUpdaterLauncher() {
    // The spawning launcher is built on the first call and is used whenever none is installed.
    static SpawnUpdaterLauncher spawner;
    UpdaterLauncher* set = g_launcher.load();
    return set ? *set : spawner;
}

std::string UpdaterProgramPath(const std::string& programFolder) {
    std::string path = programFolder;
    // A slash is added when missing, so an empty folder gives "/" followed by the program name.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + kUpdaterProgramName;
}

std::vector<std::string> UpdaterArguments(const std::string& catalogPath, const std::string& downloadBase) {
    return {"/p", catalogPath, "/d", downloadBase};
}
