// The application object: prepares the process, runs start-up, then the main window (or, in a
// build without one, the event loop until SIGINT, SIGTERM or quit), and shuts down.
#pragma once

#include <memory>

#include "app/ApplicationStartup.h"
#include "app/MessageBoxService.h"
#include "app/qt/QtMessageBoxService.h"

class QApplication;

class QuilloApp {
public:
    QuilloApp(int& argc, char** argv);
    ~QuilloApp();
    QuilloApp(const QuilloApp&) = delete;
    QuilloApp& operator=(const QuilloApp&) = delete;

    // InitInstance, then ExitInstance; returns the process exit code.
    // Runs the start-up steps, then `mainWindow` (which returns when the run ends).
    int Run(int (*mainWindow)());

private:
    // Every path returns false: the program ends when it returns.
    bool InitInstance();
    int ExitInstance();
    void QuitOnTerminationSignals();
    // A later start's knock runs OnSecondStart on the UI thread.
    void WatchSecondStarts();
    // Replaces this process by the program in the program folder, with the same arguments; returns
    // only when that fails.
    void StartAgain();

    std::unique_ptr<QApplication> app_;
    QtMessageBoxService messageBoxes_;
    std::unique_ptr<RecordingMessageBoxService> testAnswerer_;
    ApplicationStartup startup_;
    int (*mainWindow_)() = nullptr;
};
