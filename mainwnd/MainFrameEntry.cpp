// The main window's run for the quillo program.
#include "mainwnd/MainFrameEntry.h"

#include "core/AppCore.h"
#include "mainwnd/MainFrameDlg.h"
#include "ui/LinkOpener.h"
#include "web/HTTP.h"
#include "web/WebServerInterface.h"

int RunMainFrame() {
    WebServerInterface::GetInstance();
    AppCore core;
    {
        const DesktopOpenFailureBox linkFailures;
        MainFrameDlg mainFrame(core);
        mainFrame.Run();
    }
    // Stalled exchanges end now, so that a login worker still running ends at once when the
    // core cancels and joins it.
    Utility::HTTP::AbortAll();
    WebServerInterface::GetInstance().Shutdown();
    return 0;
}
