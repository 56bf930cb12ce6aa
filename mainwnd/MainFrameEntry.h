// The main window's run for the quillo program: the core, the main window, then the shut-down.
#pragma once

// Builds the application core and the main window, runs until the program ends, and returns.
int RunMainFrame();
