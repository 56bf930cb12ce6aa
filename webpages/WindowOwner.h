// Whose an X window is. The program takes the window its page host announces into a page window,
// and a window taken in goes with the page: the host, fed by web sites, must not be able to hand
// over a window of anyone else (the program's own main window, another program's).
#pragma once

#include <cstdint>
#include <string>

enum class WindowOwnership {
    e_of_process,      // the process made it
    e_gone,            // no such window (any more): nothing to take in
    e_not_of_process,  // another's, or no window id at all
};

// Whose `window` on the program's X display is, against the process `pid`; `why` says why it is not
// the process's. The program's own windows are never another process's. Without an X display
// (another platform) no process can hand over another's window, and every window is the process's.
WindowOwnership OwnershipOfWindow(std::uint64_t window, std::int64_t pid, std::string& why);
