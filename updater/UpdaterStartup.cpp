// Start-up checks of the updater.
#include "updater/UpdaterStartup.h"

#include "platform/AtomicFile.h"
#include "updater/CatalogSignature.h"
#include "updater/CommandLine.h"
#include "updater/DownloadUrl.h"
#include "updater/MainInstance.h"
#include "updater/ProgramFolder.h"
#include "updater/ReleaseCatalog.h"
#include "updater/UpdaterTexts.h"

#include <sys/stat.h>
#include <cstdlib>
#include <set>

namespace updater {
namespace {

bool ReadCatalogFile(const std::string& path, std::string& text) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxCatalogBytes &&
           platform::ReadWholeFile(path, text);
}

StartupResult Refuse(Prompter& prompter, const std::string& reason) {
    prompter.Inform(texts::kDialogCaption, std::string(texts::kFailed) + "\n" + reason);
    StartupResult result;
    result.outcome = StartupOutcome::refused;
    return result;
}

}  // namespace

StartupResult PrepareUpdate(const StartupSettings& settings, Prompter& prompter) {
    StartupResult quiet;
    const std::string catalogPath = SwitchValue(settings.args, "/p");
    const std::string base = SwitchValue(settings.args, "/d");
    std::string file;
    if (catalogPath.empty() || base.empty() || !ReadCatalogFile(catalogPath, file)) {
        return quiet;
    }
    SignedCatalog signedCatalog = SplitCatalogSignature(file);
    CatalogResult parsed = ParseReleaseCatalog(signedCatalog.body);
    if (parsed.status == CatalogStatus::unreadable) {
        return quiet;
    }

    switch (settings.key.state) {
        case TrustedKey::State::missing:
            return Refuse(prompter, texts::kNoTrustedKey);
        case TrustedKey::State::unreadable:
            return Refuse(prompter, std::string(texts::kBadTrustedKey) + "（" + settings.key.source + "）");
        case TrustedKey::State::ok:
            break;
    }
    if (!signedCatalog.signature ||
        !VerifyCatalogSignature(signedCatalog.body, *signedCatalog.signature, settings.key.key)) {
        return Refuse(prompter, texts::kBadSignature);
    }
    if (parsed.status == CatalogStatus::unsafe) {
        return Refuse(prompter, std::string(texts::kBadCatalog) + "（" + parsed.problem + "）");
    }
    const ReleaseCatalog& catalog = parsed.catalog;
    if (catalog.files.empty()) {
        return quiet;
    }
    auto checkedBase = CheckDownloadBase(base);
    if (!checkedBase) {
        return Refuse(prompter, texts::kBadDownloadBase);
    }
    std::set<std::string> targets;
    for (const CatalogEntry& entry : catalog.files) {
        if (!targets.insert(InstallTarget(settings.programFolder, entry.name)).second) {
            return Refuse(prompter, std::string(texts::kBadCatalog) + "（" + entry.name + "）");
        }
    }
    if (settings.systemWideInstall(settings.programFolder)) {
        return Refuse(prompter, texts::kSystemWideInstall);
    }
    if (settings.programFolder.empty() || !settings.folderWritable(settings.programFolder)) {
        return Refuse(prompter, texts::kFolderNotWritable + settings.programFolder);
    }

    const std::string mainProgram = settings.programFolder + "/" + kMainProgramName;
    if (!WaitForInstanceLockFree(settings.lockPath, settings.mainExitWait)) {
        EndMainResult ended = EndMainProgram(settings.lockPath, mainProgram, settings.endGrace);
        if (ended != EndMainResult::ended && ended != EndMainResult::notRunning) {
            prompter.Inform(texts::kAutoUpdateCaption, texts::kMainStillRunning);
            StartupResult result;
            result.outcome = StartupOutcome::refused;
            return result;
        }
    }

    std::string folder = settings.tempRoot + "/XxxXXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return Refuse(prompter, texts::kTempFolderFailed);
    }
    StartupResult result;
    result.outcome = StartupOutcome::proceed;
    result.plan.programFolder = settings.programFolder;
    result.plan.downloadFolder = folder;
    for (const CatalogEntry& entry : catalog.files) {
        UpdateFile update;
        update.name = entry.name;
        update.url = ReleaseFileUrl(*checkedBase, catalog.packageLink, entry.name);
        update.localPath = folder + "/" + entry.name;
        update.size = entry.size;
        update.sha256 = entry.sha256;
        result.plan.files.push_back(std::move(update));
    }
    return result;
}

}  // namespace updater
