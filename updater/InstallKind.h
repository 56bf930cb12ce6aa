// Whether the program folder is a system-wide install, whose updates come through the package
// manager: the install writes the marker file "system-wide" into such a program folder (a per-user
// install in the home and the build's program folder have none).
#pragma once

#include <string>

namespace updater {

inline constexpr const char* kSystemWideMarker = "system-wide";

bool IsSystemWideInstall(const std::string& programFolder);

}  // namespace updater
