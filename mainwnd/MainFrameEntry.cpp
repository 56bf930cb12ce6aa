// The main window's runner for the quillo program.
#include <chrono>
#include <thread>

#include "app/MainWindowSeam.h"
#include "mainwnd/LoginWorker.h"
#include "mainwnd/MainFrameDlg.h"
#include "web/HTTP.h"
#include "web/WebServerInterface.h"

namespace {

int RunMainFrame() {
    WebServerInterface::GetInstance();
    {
        MainFrameDlg mainFrame;
        mainFrame.Run();
    }
    // Stalled exchanges end now; a login worker still running gets a bounded moment to finish.
    Utility::HTTP::AbortAll();
    WebServerInterface::GetInstance().Shutdown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (LoginWorker::RunningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

const bool registered = RegisterMainWindowRunner(&RunMainFrame);

}  // namespace
