// The update check: ask the back end for the current release, download its catalog, compare the
// offered version with our own and, when newer, offer it; an accepted or forced update starts
// the updater and ends the program.
//
//   download catalog --fail--> "could not check" (no older catalog is read), go on
//        | ok
//   parse --unreadable--> (from the menu: "could not check") go on
//        | --not newer--> (from the menu: "up to date" prompt) go on
//        | newer
//   prompt --OK--> start updater --ok--> quit      --fail--> report, go on
//          --cancel--> forced? quit : go on
#pragma once

#include <functional>
#include <string>

#include "core/UpdaterLauncher.h"

inline constexpr const char* kReleaseCatalogName = "releaseCatalog";

struct UpdateCatalogInfo {
    bool readable = false;  // within its bounds, XML, with the root "releases"
    bool newer = false;
    bool forced = false;
    std::string version;
    std::string description;
};

// Reads the catalog file: "Version" and "Description" of the root "releases". Newer when the
// version is above ownVersion; forced when its major or build number is greater. A missing or
// unreadable file, or one beyond WebUpdate::kCatalogLimits, counts as nothing newer (logged).
UpdateCatalogInfo ParseUpdateCatalog(const std::string& catalogPath, const std::string& ownVersion);
// The classic form: returns newer.
bool ParseUpdateCatalog(bool& forced, std::string& description, const std::string& catalogPath,
                        std::string& version);

// What the prompt shows.
struct UpdatePromptInfo {
    std::string version;
    std::string description;
    bool forced = false;
    bool updateAvailable = false;
};

struct UpdateCheckEnvironment {
    std::string catalogPath;
    std::string programFolder;
    // Version query and catalog download; true with the download base when the file was replaced.
    std::function<bool(const std::string& catalogPath, std::string& downloadBase)> downloadCatalog;
    // Shows the prompt modally and returns IDOK or IDCANCEL (on the UI thread; a worker blocks).
    // Any other value (the window went away) counts as a cancel of a recommended update.
    std::function<int(const UpdatePromptInfo&)> prompt;
    // Shows a message box (text, caption).
    std::function<void(const std::string&, const std::string&)> tell;
    // Ends the program (WM_QUIT to the main window).
    std::function<void()> quit;
    UpdaterLauncher* launcher = nullptr;  // null: GetUpdaterLauncher()
};

inline constexpr const char* kUpdateCaption = "自动更新";
inline constexpr const char* kUpdateCheckFailedText = "无法检测新版本，请稍后再试。";
inline constexpr const char* kUpdaterStartFailedText = "无法启动升级程序，请稍后重试。";

// True when the program is ending (the updater started, or a forced update declined).
bool RunUpdateCheck(const UpdateCheckEnvironment& env, bool duringLogin);

// The catalog's path in the data folder.
std::string ReleaseCatalogPath();
