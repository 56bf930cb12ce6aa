// Where the main window plugs into start-up. The main window's folder registers its runner from
// a source file compiled into the quillo program; the runner builds the main window, runs it
// until the program ends and returns. Without a runner, start-up runs every other step and then
// waits in the event loop until it is asked to quit.
#pragma once

using MainWindowRunner = int (*)();

// Registers the runner (the last registration wins); returns true so that it can initialise a
// static: `static const bool registered = RegisterMainWindowRunner(&RunMainFrame);`
bool RegisterMainWindowRunner(MainWindowRunner runner);
// The registered runner, or null.
MainWindowRunner GetMainWindowRunner();
