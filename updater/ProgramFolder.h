// The program folder, the names of the two programs in it, and starting the main program again.
#pragma once

#include <string>

namespace updater {

inline constexpr const char* kMainProgramName = "quillo";
inline constexpr const char* kUpdaterName = "mendfast";
// The updater's new image is installed under this name and handed to the main program.
inline constexpr const char* kUpdaterImageName = "mendFast.ex.bak";

// The folder of the running program's own file (no trailing slash); empty when unknown.
std::string RunningProgramFolder();

// True when a release file is the updater itself: its exact name, letter case aside.
bool IsUpdaterImage(const std::string& name);

// Starts `folder`/quillo with the arguments "/p" "mendFast.ex.bak" in `folder`, in its own session,
// without a shell. False when it could not be started.
bool RestartMainProgram(const std::string& folder);

}  // namespace updater
