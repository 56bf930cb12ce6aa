// What the in-process end-to-end tests of the program share: waiting while the UI thread runs,
// screenshots, the program's environment for the loopback servers, and the test program's frame.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "tests/e2e/LoginEnvironment.h"

// Runs the UI thread's events until `done` or the time is up; false on time-out.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);
// Saves the widget as build/screenshots/<name>.png.
void SaveScreenshot(QWidget& widget, const std::string& name);
// Points the program at the environment's servers (web back end, local address, STUN port).
void UseEnvironment(const LoginEnvironment& env);

// main() of a test program: offscreen unless told otherwise, then GoogleTest's arguments.
void PrepareProgramTests(int& argc, char** argv);
// The rest of main(): the talk log, the application object, the shared UI resources, the tests,
// then the web client's shut-down. Returns the tests' verdict.
int RunProgramTests(int& argc, char** argv, const std::string& talkLog);
