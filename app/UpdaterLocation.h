// Where the updater program is: installed beside the main program, or, for a program run from
// its build folder, where the build made it.
#pragma once

#include <string>

// The updater the build tree holds (empty when the build did not say).
std::string BuildTreeUpdaterPath();

// <programFolder>/mendfast when that is an executable file; otherwise `buildTreeUpdater` when that
// is one; otherwise <programFolder>/mendfast all the same, so that a failed start names the
// installed place.
std::string FindUpdaterProgram(const std::string& programFolder,
                               const std::string& buildTreeUpdater = BuildTreeUpdaterPath());
