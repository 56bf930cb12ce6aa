// The main window's run for the quillo program.
#include "mainwnd/MainFrameEntry.h"

#include "core/AppCore.h"
#include "core/WebClientLifetime.h"
#include "mainwnd/MainFrameDlg.h"
#include "ui/LinkOpener.h"

int RunMainFrame() {
    StartWebClient();
    AppCore core;
    {
        const DesktopOpenFailureBox linkFailures;
        MainFrameDlg mainFrame(core);
        mainFrame.Run();
    }
    StopWebClient();
    return 0;
}
