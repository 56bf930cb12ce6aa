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

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace updater {

struct StartupSettings {
    std::vector<std::string> args;  // args[0] is the program path
    std::string programFolder;
    TrustedKey key;
    std::string lockPath;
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
    quietExit,  // switches missing, no catalog file, or a verified catalog that lists no file
    refused,    // the user was told why; nothing changed
};

struct StartupResult {
    StartupOutcome outcome = StartupOutcome::quietExit;
    UpdatePlan plan;
};

// Largest release catalog read.
inline constexpr long kMaxCatalogBytes = static_cast<long>(WebUpdate::kCatalogLimits.maxBytes);

StartupResult PrepareUpdate(const StartupSettings& settings, Prompter& prompter);

}  // namespace updater
