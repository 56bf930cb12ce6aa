// Start-up steps shared by the Qt program and the tests.
#include "app/ApplicationStartup.h"

#include <cerrno>
#include <cstring>

#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/SoundFolder.h"
#include "app/UpdaterHandover.h"

ApplicationStartup::~ApplicationStartup() {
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
            // The only instance: a sound folder still there was left by a run that crashed.
            RemoveLeftSoundFolders(SoundFolderParent());
            return StartupOutcome::run;
        case platform::InstanceLock::Result::heldElsewhere:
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
