// The updater's start: reading the command line and the catalog, the checks that decide whether
// anything may be installed, and ending the running main program.
//
// Every refusal happens before the main program is touched and before anything is downloaded.
#pragma once

#include "Common/WebUpdate.h"
#include "updater/InstallKind.h"
#include "updater/Installer.h"
#include "updater/Prompter.h"
#include "updater/TrustedKey.h"
#include "updater/UpdateJob.h"
#include "updater/UpdaterPresence.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace updater {

struct StartupSettings {
    std::vector<std::string> args;  // args[0] is the program path
    std::string programFolder;
    TrustedKey key;
    std::string lockPath;
    // The lock every running updater holds; empty: none is announced and no leftovers removed.
    std::string presenceLockPath;
    std::string tempRoot = "/tmp";  // the download folder is made here
    // How long the main program, which quits after starting the updater, gets to end by itself.
    std::chrono::milliseconds mainExitWait{2000};
    // How long each of SIGTERM and SIGKILL gets to end it after that.
    std::chrono::milliseconds endGrace{3000};
    std::function<bool(const std::string&)> folderWritable = FolderIsWritable;
    std::function<bool(const std::string&)> systemWideInstall = IsSystemWideInstall;
};

enum class StartupOutcome {
    proceed,    // plan is ready, the main program is not running, the download folder exists
    quietExit,  // switches missing, or no catalog file in an existing folder
    refused,    // the user was told why; nothing changed
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::quietExit;
    UpdatePlan plan;
    // Held until the update is over, so that another updater's start leaves its files alone.
    std::shared_ptr<UpdaterPresence> presence;
};

// Largest release catalog read.
inline constexpr long kMaxCatalogBytes = static_cast<long>(WebUpdate::kCatalogLimits.maxBytes);

// Removes what killed updaters left behind when no other updater runs (see UpdaterPresence), then
// checks everything before the main program is touched.
StartupResult PrepareUpdate(const StartupSettings& settings, Prompter& prompter);

}  // namespace updater
