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
    const std::string reason = std::strerror(errno);
    const std::string lockPath = platform::InstanceLockPath(kInstanceMarkerName);
    LogError("QuilloApp::InitInstance()",
             "Cannot take the single-instance marker " + lockPath + ": " + reason);
    // The user started the program and sees nothing come up: the box says why.
    ShowMessageBox(MarkerFailedText(lockPath, reason), kProductCaption, MB_ICONERROR);
    return StartupOutcome::markerFailed;
}

std::string MarkerFailedText(const std::string& lockPath, const std::string& reason) {
    if (lockPath.empty()) {
        return "Quillo无法启动：没有只属于您的运行文件夹（" + reason +
               "）。XDG_RUNTIME_DIR 未设置，/tmp 与缓存文件夹中的运行文件夹都不可用。";
    }
    return "Quillo无法启动：无法建立运行标记 " + lockPath + "（" + reason + "）。";
}

bool IsQuilloRunning() {
    return platform::IsInstanceLockHeld(kInstanceMarkerName);
}
