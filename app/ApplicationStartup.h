// The steps of start-up that need no window system, in their order: the data folder (with what a
// killed run left there cleared away), the two logs, an update cut short in its install finished
// or undone, the updater hand-back, and the single-instance marker "Quillo_Ex".
//
//   data folder -> talk.dat -> IM.dat -> interrupted update -> "/p" hand-back
//                                         `-- a file this run uses replaced: start again
//     -> marker taken?
//          |-- yes: clear left sound folders, run
//          |-- held by another instance: it is asked to show itself (message box when it cannot
//          |   be reached), end
//          `-- cannot be taken: a box says why, end
#pragma once

#include <functional>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/InstanceSignal.h"

inline constexpr const char* kInstanceMarkerName = "Quillo_Ex";
inline constexpr const char* kProductCaption = "Quillo";
inline constexpr const char* kAlreadyRunningText =
    "程序检测到Quillo已经在运行中，您可以通过系统右下角托盘区找到程序入口。";

enum class StartupOutcome {
    run,             // this is the only instance; the marker is held
    alreadyRunning,  // another instance runs; it was asked to show itself, or the user was told
    markerFailed,    // the marker could not be made; a box said why
    restart,         // an interrupted update was settled and replaced a file this run uses (its own,
                     // a library loaded with it): the program is to start again (nothing after the
                     // settling was done)
};

// The box of a marker that cannot be made at `lockPath` (empty: no runtime folder to make it in).
std::string MarkerFailedText(const std::string& lockPath, const std::string& reason);

class ApplicationStartup {
public:
    ApplicationStartup() = default;
    // Closes the logs (IM log first) and gives up the marker.
    ~ApplicationStartup();
    ApplicationStartup(const ApplicationStartup&) = delete;
    ApplicationStartup& operator=(const ApplicationStartup&) = delete;

    StartupOutcome Run();

    const std::string& DataFolder() const { return dataFolder_; }
    // Where later starts knock while this instance runs (-1 when it could not listen), and the
    // number of knocks since the last call.
    int SecondStartFd() const { return listener_.Fd(); }
    int TakeSecondStarts() { return listener_.TakeRequests(); }

private:
    std::string dataFolder_;
    platform::InstanceLock marker_;
    platform::InstanceListener listener_;
};

// What the running instance does when a second start knocks (the main window shows itself);
// UI thread. Null: nothing.
void SetSecondStartHandler(std::function<void()> handler);
void OnSecondStart();

// True when a Quillo instance holds the marker (the updater asks this before installing).
bool IsQuilloRunning();
