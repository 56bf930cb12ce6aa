// The update check.
#include "core/UpdateCheck.h"

#include <tinyxml.h>

#include <exception>
#include <filesystem>

#include "Common/TextConversion.h"
#include "Common/WebUpdate.h"
#include "Common/XmlBounds.h"
#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "platform/AtomicFile.h"

namespace {

// Reads the file only when it is within the catalog's size bound.
bool ReadCatalogText(const std::string& path, std::string& text, std::string& problem) {
    // Any filesystem error, such as a missing file, ends the read before the size test. The size
    // is checked before the file is loaded, so an oversized catalog is never read into memory.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        problem = "cannot be read";
        return false;
    }
    if (size > WebUpdate::kCatalogLimits.maxBytes) {
        problem = XmlBoundsText(XmlBoundsResult::tooLarge);
        return false;
    }
    if (!platform::ReadWholeFile(path, text)) {
        problem = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace

// Every early return hands back a default info whose readable, newer and forced flags are all
// false, so the caller treats the catalog as offering nothing.
UpdateCatalogInfo ParseUpdateCatalog(const std::string& catalogPath, const std::string& ownVersion) {
    UpdateCatalogInfo info;
    try {
        // The catalog comes over plain http: its size and nesting are checked before TinyXML,
        // which recurses once per nested element, reads it.
        std::string text;
        std::string problem;
        // The nesting bounds are checked only when the read succeeded. Either failure leaves a
        // text in problem, and the single test below reports both.
        if (ReadCatalogText(catalogPath, text, problem)) {
            const XmlBoundsResult bounds = CheckXmlBounds(text, WebUpdate::kCatalogLimits);
            if (bounds != XmlBoundsResult::ok) {
                problem = XmlBoundsText(bounds);
            }
        }
        if (!problem.empty()) {
            LogInfo("ParseUpdateCatalog()", "Parse update catalog failed.");
            LogError("ParseUpdateCatalog()", "release catalog " + problem);
            return info;
        }
        TiXmlDocument document;
        // TIXML_ENCODING_UTF8 makes TinyXML treat the text as UTF-8 rather than guessing its
        // encoding.
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (document.Error()) {
            LogInfo("ParseUpdateCatalog()", "Parse update catalog failed.");
            return info;
        }
        const TiXmlElement* root = document.RootElement();
        if (!root || std::string(root->Value()) != "releases") {
            LogInfo("ParseUpdateCatalog()", "Parse update catalog failed.");
            return info;
        }
        // From here on the catalog counts as readable, even when the Version attribute is missing
        // and info.version stays empty.
        info.readable = true;
        if (const char* version = root->Attribute("Version")) {
            info.version = version;
        }
        VersionStruct offered;
        VersionStruct own;
        // VersionStringToStruct takes wide strings, so both narrow version texts are converted
        // first.
        WebUpdate::VersionStringToStruct(COMM::NarrowStringToWideString(info.version), offered);
        WebUpdate::VersionStringToStruct(COMM::NarrowStringToWideString(ownVersion), own);
        if (!WebUpdate::IsVersionNotNewer(offered, own)) {
            info.newer = true;
            // A newer version is forced only when its major or build number exceeds ours. For
            // example, offered 2.0.1 against own 1.9.7 is forced because 2 > 1.
            info.forced = offered.major > own.major || offered.build > own.build;
        }
        if (const char* description = root->Attribute("Description")) {
            info.description = description;
        }
    } catch (const std::exception&) {
        LogInfo("ParseUpdateCatalog()", "Exception while Parse update catalog...");
        // A fresh default is returned, so a readable flag set before the exception does not
        // survive.
        return UpdateCatalogInfo{};
    }
    return info;
}

bool ParseUpdateCatalog(bool& forced, std::string& description, const std::string& catalogPath,
                        std::string& version) {
    // This form always compares against kProgramVersion, the running program's version.
    const UpdateCatalogInfo info = ParseUpdateCatalog(catalogPath, kProgramVersion);
    forced = info.forced;
    description = info.description;
    version = info.version;
    return info.newer;
}

std::string ReleaseCatalogPath() {
    return GetDataFolder() + "/" + kReleaseCatalogName;
}

bool RunUpdateCheck(const UpdateCheckEnvironment& env, bool duringLogin) {
    std::string downloadBase;
    // A missing downloadCatalog callback counts as a failed download.
    if (!env.downloadCatalog || !env.downloadCatalog(env.catalogPath, downloadBase)) {
        // An older catalog left in the folder says nothing about the current release.
        LogError("LogonDlg::CheckUpdate()", "Cannot download the release catalog; no update check.");
        // The failure message appears only outside the login; during a login the check fails
        // silently and the login goes on.
        if (!duringLogin && env.tell) {
            env.tell(kUpdateCheckFailedText, kUpdateCaption);
        }
        return false;
    }
    const UpdateCatalogInfo info = ParseUpdateCatalog(env.catalogPath, kProgramVersion);
    UpdatePromptInfo prompt{info.version, info.description, info.forced, info.newer};
    // During a login an unreadable catalog falls through; because newer is false, it still returns
    // false at the next test.
    if (!info.readable && !duringLogin && env.tell) {
        // A catalog that cannot be read says nothing about the current release.
        env.tell(kUpdateCheckFailedText, kUpdateCaption);
        return false;
    }
    if (!info.newer) {
        if (!duringLogin && env.prompt) {
            env.prompt(prompt);
        }
        return false;
    }
    // Without a prompt callback the answer is IDCANCEL, so a forced update then quits the program.
    const int answer = env.prompt ? env.prompt(prompt) : IDCANCEL;
    if (answer == IDOK) {
        UpdaterLauncher& launcher = env.launcher ? *env.launcher : GetUpdaterLauncher();
        if (!launcher.Launch(UpdaterProgramPath(env.programFolder),
                             UpdaterArguments(env.catalogPath, downloadBase))) {
            if (env.tell) {
                env.tell(kUpdaterStartFailedText, kUpdateCaption);
            }
            return false;
        }
        if (env.quit) {
            // True is returned even when no quit callback is set, because the updater has been
            // started.
            env.quit();
        }
        return true;
    }
    // Any answer other than IDOK or IDCANCEL goes on without quitting, even for a forced update.
    if (answer == IDCANCEL && info.forced) {
        if (env.quit) {
            env.quit();
        }
        return true;
    }
    return false;
}
