// The process command line and the three look-ups both programs use.
//
// Switches ("/p", "/d") match without regard to ASCII case; values keep their case, since file
// names and URLs are case-sensitive here. Index 0 is the program path.
#pragma once

#include <string>
#include <vector>

// Records the process's arguments (main calls it once, before anything reads the command line).
void SetProcessCommandLine(int argc, const char* const* argv);
void SetProcessCommandLine(std::vector<std::wstring> args);
std::vector<std::wstring> GetProcessCommandLine();

// Index of the first argument equal to the switch (ASCII case ignored), or -1.
int FindCommandLineSwitch(const std::wstring& commandSwitch);
// Argument number `index`; empty when there is no such argument.
std::wstring GetCommandLineArg(int index);
// The argument after the switch; empty when the switch is absent or is the last argument.
std::wstring GetCommandLineSwitchValue(const std::wstring& commandSwitch);
