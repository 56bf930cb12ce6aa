// The main window's run for the quillo program.
#include "mainwnd/MainFrameEntry.h"

#include <chrono>
#include <thread>

#include "core/AppCore.h"
#include "core/LoginWorker.h"
#include "diagnose/DiagnoseWorker.h"
#include "mainwnd/MainFrameDlg.h"
#include "web/HTTP.h"
#include "web/WebServerInterface.h"

int RunMainFrame() {
    WebServerInterface::GetInstance();
    {
        AppCore core;
        MainFrameDlg mainFrame(core);
        mainFrame.Run();
    }
    // Stalled exchanges end now; a login worker still running gets a bounded moment to finish.
    Utility::HTTP::AbortAll();
    WebServerInterface::GetInstance().Shutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((LoginWorker::RunningCount() > 0 || diagnose::DiagnoseWorker::RunningCount() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}
