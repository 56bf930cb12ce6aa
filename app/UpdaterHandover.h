// Completing the updater's self-update: the updater cannot overwrite its own running image, so
// it leaves the new one as "mendFast.ex.bak" in the program folder and starts this program with
// "/p mendFast.ex.bak"; this program copies it over the updater and deletes it.
#pragma once

#include <string>

#include "app/ProgramFolder.h"

inline constexpr const char* kUpdaterNewImageName = "mendFast.ex.bak";
inline constexpr const char* kUpdaterProgramName = "mendfast";

enum class UpdaterHandover {
    nothingToDo,  // no "/p" value
    replaced,     // the updater was replaced and the new image deleted
    refused,      // the value is not the updater's new image in the program folder; nothing touched
    copyFailed,   // the image could not be installed; it is kept for the next start
};

// Installs `value` (relative names are taken from `currentFolder`) as <programFolder>/mendfast,
// but only when it names the regular file "mendFast.ex.bak" in the program folder. The copy goes
// to a temporary file in the program folder that is renamed over the updater; the source is
// deleted only after that succeeded. Writes the talk log line when the copy fails.
UpdaterHandover ReplaceUpdater(const std::string& value, const std::string& programFolder,
                               const std::string& currentFolder);

// ReplaceUpdater with the "/p" value of the command line, the program folder and the current folder.
UpdaterHandover ReplaceUpdaterFromCommandLine();
