// Start-up steps shared by the Qt program and the tests.
#include "app/ApplicationStartup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/ProgramFolder.h"
#include "app/SoundFolder.h"
#include "app/UpdaterHandover.h"
#include "updater/InstallRecovery.h"
#include "updater/UpdaterTexts.h"

namespace {

std::function<void()> g_secondStartHandler;

constexpr const char* kTag = "QuilloApp::InitInstance()";

// The main program's file in the program folder, as a release names it.
constexpr const char* kProgramFileName = "quillo";

// True when this process maps the file: its program image or a library the loader brought in
// before main (a file replaced since is listed with " (deleted)" after its name).
bool IsMapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string_view mapped = std::string_view(line).substr(slash);
        if (mapped == path || mapped == path + " (deleted)") {
            return true;
        }
    }
    return false;
}

// An update that a kill cut short in the middle of its install is finished or undone before any
// file of the program folder is used, unless an updater runs: then the install is its own.
// True when that replaced a file this run already uses: the program's own file, which this run
// was started from, or a library loaded with it. `handedBack`: the updater's new image was put in
// place on the way.
bool SettleInterruptedUpdate(bool& handedBack) {
    const std::string folder = ProgramFolder();
    const updater::RecoveryResult result =
        updater::RecoverProgramFolder(folder, updater::UpdaterPresenceLockPath());
    handedBack = result.handedBack;
    if (result.tellUser) {
        ShowMessageBox(updater::texts::kUnsettledUpdate, updater::texts::kAutoUpdateCaption, MB_ICONWARNING);
    }
    const std::string what = updater::DescribeRecovery(result);
    if (what.empty()) {
        return false;
    }
    const bool settled = !result.unsettled && (result.kind == updater::RecoveryResult::Kind::finished ||
                                               result.kind == updater::RecoveryResult::Kind::rolledBack ||
                                               result.kind == updater::RecoveryResult::Kind::nothing);
    if (!settled) {
        LogError(kTag, what);
        return false;
    }
    LogInfo(kTag, what);
    return std::any_of(result.changed.begin(), result.changed.end(), [&](const std::string& name) {
        return name == kProgramFileName || IsMapped(folder + "/" + name);
    });
}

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

    bool handedBack = false;
    if (SettleInterruptedUpdate(handedBack)) {
        return StartupOutcome::restart;
    }
    if (!handedBack) {
        ReplaceUpdaterFromCommandLine();
    }

    switch (marker_.Acquire(kInstanceMarkerName)) {
        case platform::InstanceLock::Result::acquired:
            if (!listener_.Listen(kInstanceMarkerName)) {
                LogError(kTag,
                         std::string("A second start cannot reach this instance: ") + std::strerror(errno));
            }
            // The only instance: a sound folder still there was left by a run that crashed.
            RemoveLeftSoundFolders(SoundFolderParent());
            return StartupOutcome::run;
        case platform::InstanceLock::Result::heldElsewhere:
            // The running instance shows its window; only when it cannot be reached is the user
            // told where to look for it.
            if (platform::SignalRunningInstance(kInstanceMarkerName)) {
                LogInfo(kTag, "Quillo runs already: it was asked to show itself.");
                return StartupOutcome::alreadyRunning;
            }
            ShowMessageBox(kAlreadyRunningText, kProductCaption, MB_ICONINFORMATION);
            return StartupOutcome::alreadyRunning;
        case platform::InstanceLock::Result::failed:
            break;
    }
    const std::string reason = std::strerror(errno);
    const std::string lockPath = platform::InstanceLockPath(kInstanceMarkerName);
    LogError(kTag, "Cannot take the single-instance marker " + lockPath + ": " + reason);
    // The user started the program and sees nothing come up: the box says why.
    ShowMessageBox(MarkerFailedText(lockPath, reason), kProductCaption, MB_ICONERROR);
    return StartupOutcome::markerFailed;
}

std::string MarkerFailedText(const std::string& lockPath, const std::string& reason) {
    if (lockPath.empty()) {
        return "Quillo无法启动：没有只属于您的运行文件夹（" + reason +
               "）。XDG_RUNTIME_DIR 未设置，缓存文件夹中的运行文件夹不可用。";
    }
    return "Quillo无法启动：无法建立运行标记 " + lockPath + "（" + reason + "）。";
}

bool IsQuilloRunning() {
    return platform::IsInstanceLockHeld(kInstanceMarkerName);
}
