// The folder of the running program.
#include "app/ProgramFolder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

std::string ProgramFolder() {
    // An absolute path in the test variable overrides the real folder; a relative one is ignored.
    if (const char* test = std::getenv(kTestProgramFolderVariable); test != nullptr && *test == '/') {
        return test;
    }
    char buffer[PATH_MAX];
    if (::realpath("/proc/self/exe", buffer) == nullptr) {
        return {};
    }
    const std::string exe(buffer);
    const auto slash = exe.rfind('/');
    // For a program at the root, slash is 0 and the folder is "/"; an empty result means the
    // folder could not be found.
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string ProgramFolderPath(const std::string& name) {
    std::string folder = ProgramFolder();
    // An empty folder becomes "/", so a failed lookup yields "/" followed by the name.
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + name;
}

std::string ProgramStartPath() {
#ifdef QUILLO_LAUNCHER_FROM_PROGRAM_FOLDER
    const std::string launcher =
        (std::filesystem::path(ProgramFolder()) / QUILLO_LAUNCHER_FROM_PROGRAM_FOLDER)
            .lexically_normal()
            .string();
    // The launcher is used only when the joined path is absolute and executable; otherwise the
    // program itself is started.
    if (launcher.front() == '/' && ::access(launcher.c_str(), X_OK) == 0) {
        return launcher;
    }
#endif
    return ProgramFolderPath("quillo");
}
