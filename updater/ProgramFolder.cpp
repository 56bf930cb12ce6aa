// Locating the program folder and starting the main program.
#include "updater/ProgramFolder.h"

#include <spawn.h>
#include <strings.h>
#include <unistd.h>
#include <climits>

extern char** environ;

namespace updater {

std::string RunningProgramFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the returned length bounds the string.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    std::string path(buffer, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    // The folder keeps its slash when the program sits at the root: "/quillo" gives "/", and
    // "/opt/q/quillo" gives "/opt/q".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsUpdaterImage(const std::string& name) {
    // strcasecmp compares ASCII letters without regard to case, so "MendFast" matches.
    return strcasecmp(name.c_str(), kUpdaterName) == 0;
}

bool RestartMainProgram(const std::string& folder) {
    const std::string program = folder + "/" + kMainProgramName;
    std::string p = "/p";
    std::string image = kUpdaterImageName;
    char* argv[] = {const_cast<char*>(program.c_str()), p.data(), image.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The main program looks for the image relative to its current folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A new session detaches the main program from the updater's controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // True means only that the process was created. It is not waited for, and its exit status is
    // never looked at.
    return rc == 0;
}

}  // namespace updater
