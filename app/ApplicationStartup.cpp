// Start-up steps shared by the Qt program and the tests.
#include "app/ApplicationStartup.h"

#include <cerrno>
#include <cstring>

#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/SoundFolder.h"
#include "app/UpdaterHandover.h"

namespace {

std::function<void()> g_secondStartHandler;

}  // namespace

void SetSecondStartHandler(std::function<void()> handler) {
    g_secondStartHandler = std::move(handler);
}

void OnSecondStart() {
    if (g_secondStartHandler) {
        g_secondStartHandler();
    }
}

ApplicationStartup::~ApplicationStartup() {
    listener_.Close();
    marker_.Release();
    CloseLogs();
}

StartupOutcome ApplicationStartup::Run() {
    dataFolder_ = GetDataFolder();
    TidyDataFolder(dataFolder_);

    const std::string talkLog = dataFolder_ + "/talk.dat";
    TruncateLogIfLarge(talkLog);
    OpenTalkLog(talkLog);
    const std::string imLog = dataFolder_ + "/IM.dat";
    TruncateLogIfLarge(imLog);
    OpenImLog(imLog);

    ReplaceUpdaterFromCommandLine();

    switch (marker_.Acquire(kInstanceMarkerName)) {
        case platform::InstanceLock::Result::acquired:
            if (!listener_.Listen(kInstanceMarkerName)) {
                LogError("QuilloApp::InitInstance()",
                         std::string("A second start cannot reach this instance: ") + std::strerror(errno));
            }
            // The only instance: a sound folder still there was left by a run that crashed.
            RemoveLeftSoundFolders(SoundFolderParent());
            return StartupOutcome::run;
        case platform::InstanceLock::Result::heldElsewhere:
            // The running instance shows its window; only when it cannot be reached is the user
            // told where to look for it.
            if (platform::SignalRunningInstance(kInstanceMarkerName)) {
                LogInfo("QuilloApp::InitInstance()", "Quillo runs already: it was asked to show itself.");
                return StartupOutcome::alreadyRunning;
            }
            ShowMessageBox(kAlreadyRunningText, kProductCaption, MB_ICONINFORMATION);
            return StartupOutcome::alreadyRunning;
        case platform::InstanceLock::Result::failed:
            break;
    }
    LogError("QuilloApp::InitInstance()",
             std::string("Cannot take the single-instance marker: ") + std::strerror(errno));
    return StartupOutcome::markerFailed;
}

bool IsQuilloRunning() {
    return platform::IsInstanceLockHeld(kInstanceMarkerName);
}
