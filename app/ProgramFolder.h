// The program folder: the folder of the running program's file. An install lays out the program
// there with everything it loads beside itself (the updater, the skin library, the faces, the
// page host), and so does the build (build/app).
#pragma once

#include <string>

// Tests run from other folders of the build tree; the variable QUILLO_TEST_PROGRAM_FOLDER names
// the program folder they stand in for. Nothing else sets it.
inline constexpr const char* kTestProgramFolderVariable = "QUILLO_TEST_PROGRAM_FOLDER";

// The program folder without a trailing slash: QUILLO_TEST_PROGRAM_FOLDER when set to an absolute
// path, else the folder of /proc/self/exe (symbolic links resolved); empty when unknown.
std::string ProgramFolder();

// <program folder>/<name>.
std::string ProgramFolderPath(const std::string& name);

// What a desktop entry starts the program by (start at logon): the launcher that an install puts
// in <prefix>/bin for the program folder <prefix>/lib/quillo, when it is there; else the program.
std::string ProgramStartPath();
