// Starting the updater: its program in the program folder with an argument list (never a shell).
#pragma once

#include <string>
#include <vector>

#include "platform/ChildReaper.h"

class UpdaterLauncher {
public:
    virtual ~UpdaterLauncher() = default;
    // Starts the program with the arguments (argv[1...]) and does not wait. False when it could
    // not be started.
    virtual bool Launch(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// posix_spawn with the parent's environment; the child is not waited for (the launcher's reaper
// collects it).
class SpawnUpdaterLauncher : public UpdaterLauncher {
public:
    bool Launch(const std::string& program, const std::vector<std::string>& arguments) override;

private:
    ChildReaper reaper_;
};

// The launcher in force (tests install one that records); null restores the spawning one.
void SetUpdaterLauncher(UpdaterLauncher* launcher);
UpdaterLauncher& GetUpdaterLauncher();

// The updater's program and arguments: <programFolder>/mendfast, then "/p", the catalog path,
// "/d", the download base.
std::string UpdaterProgramPath(const std::string& programFolder);
std::vector<std::string> UpdaterArguments(const std::string& catalogPath, const std::string& downloadBase);
