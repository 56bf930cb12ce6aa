// The steps of start-up that need no window system, in their order: the data folder (with what a
// killed run left there cleared away), the two logs, the updater hand-back, and the
// single-instance marker "Quillo_Ex".
//
//   data folder -> talk.dat -> IM.dat -> "/p" hand-back -> marker taken?
//                                                           |-- yes: clear left sound folders, run
//                                                           |-- held by another instance: message box, end
//                                                           `-- cannot be taken: end without a message
#pragma once

#include <string>

#include "platform/InstanceLock.h"

inline constexpr const char* kInstanceMarkerName = "Quillo_Ex";
inline constexpr const char* kProductCaption = "Quillo";
inline constexpr const char* kAlreadyRunningText =
    "程序检测到Quillo已经在运行中，您可以通过系统右下角托盘区找到程序入口。";

enum class StartupOutcome {
    run,             // this is the only instance; the marker is held
    alreadyRunning,  // another instance runs; the user was told
    markerFailed,    // the marker could not be made
};

class ApplicationStartup {
public:
    ApplicationStartup() = default;
    // Closes the logs (IM log first) and gives up the marker.
    ~ApplicationStartup();
    ApplicationStartup(const ApplicationStartup&) = delete;
    ApplicationStartup& operator=(const ApplicationStartup&) = delete;

    StartupOutcome Run();

    const std::string& DataFolder() const { return dataFolder_; }

private:
    std::string dataFolder_;
    platform::InstanceLock marker_;
};

// True when a Quillo instance holds the marker (the updater asks this before installing).
bool IsQuilloRunning();
