// Start-up checks of the updater.
#include "updater/UpdaterStartup.h"

#include "platform/AtomicFile.h"
#include "updater/CatalogSignature.h"
#include "updater/CommandLine.h"
#include "updater/DownloadFolder.h"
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

// missing covers an absent path, one that is not a regular file, and a read that fails.
enum class CatalogFile { read, missing, tooLarge };

// Reads at most kMaxCatalogBytes; a catalog of more is not read at all.
CatalogFile ReadCatalogFile(const std::string& path, std::string& text) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return CatalogFile::missing;
    }
    if (info.st_size > kMaxCatalogBytes) {
        return CatalogFile::tooLarge;
    }
    if (!platform::ReadWholeFile(path, text)) {
        return CatalogFile::missing;
    }
    // Checked again after reading, since the file may have grown between the stat and the read.
    return text.size() > static_cast<std::size_t>(kMaxCatalogBytes) ? CatalogFile::tooLarge
                                                                    : CatalogFile::read;
}

// The reason follows the failure text on a new line; the result carries no plan.
StartupResult Refuse(Prompter& prompter, const std::string& reason) {
    prompter.Inform(texts::kDialogCaption, std::string(texts::kFailed) + "\n" + reason);
    StartupResult result;
    result.outcome = StartupOutcome::refused;
    return result;
}

// Example: "a/b" gives "a", "/x" gives "/", and "x" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The checks run in this order: read catalog, trusted key, signature, parse, entries, download
// base, duplicate targets, program folder, main program. The download folder is made last, so a
// refusal leaves nothing new behind.
StartupResult PrepareWhileAnnounced(const StartupSettings& settings, Prompter& prompter) {
    StartupResult quiet;
    const std::string catalogPath = SwitchValue(settings.args, "/p");
    const std::string base = SwitchValue(settings.args, "/d");
    // Without both switches, the default result comes back with no message.
    if (catalogPath.empty() || base.empty()) {
        return quiet;
    }
    std::string file;
    switch (ReadCatalogFile(catalogPath, file)) {
        case CatalogFile::missing:
            // No catalog in the data folder: nothing was offered. A folder that is not there at
            // all means the main program handed over a path that cannot be right.
            if (const std::string folder = FolderOf(catalogPath); !IsFolder(folder)) {
                return Refuse(prompter, texts::kCatalogFolderMissing + folder);
            }
            return quiet;
        case CatalogFile::tooLarge:
            return Refuse(prompter, texts::kCatalogTooLarge);
        case CatalogFile::read:
            break;
    }
    // A catalog of only spaces, tabs and line breaks counts as empty.
    if (file.find_first_not_of(" \t\r\n") == std::string::npos) {
        return Refuse(prompter, texts::kCatalogEmpty);
    }

    switch (settings.key.state) {
        case TrustedKey::State::missing:
            return Refuse(prompter, texts::kNoTrustedKey);
        case TrustedKey::State::unreadable:
            return Refuse(prompter, std::string(texts::kBadTrustedKey) + "（" + settings.key.source + "）");
        case TrustedKey::State::ok:
            break;
    }
    // Nothing of the catalog is parsed before its signature is known to be good.
    SignedCatalog signedCatalog = SplitCatalogSignature(file);
    // A missing signature block and a signature that does not verify get the same refusal.
    if (!signedCatalog.signature ||
        !VerifyCatalogSignature(signedCatalog.body, *signedCatalog.signature, settings.key.key)) {
        return Refuse(prompter, texts::kBadSignature);
    }
    CatalogResult parsed = ParseReleaseCatalog(signedCatalog.body);
    if (parsed.status == CatalogStatus::unreadable) {
        return Refuse(prompter, std::string(texts::kCatalogUnreadable) + "（" + parsed.problem + "）");
    }
    if (parsed.status == CatalogStatus::unsafe) {
        return Refuse(prompter, std::string(texts::kBadCatalog) + "（" + parsed.problem + "）");
    }
    const ReleaseCatalog& catalog = parsed.catalog;
    if (catalog.namedAfterEnd > 0) {
        return Refuse(prompter, texts::kEntriesAfterNameless);
    }
    if (catalog.files.empty()) {
        return Refuse(
            prompter,
            std::string(texts::kCatalogNoFiles) + "（" +
                (catalog.endedAtNamelessEntry ? texts::kFirstEntryNameless : texts::kNoFilesElement) + "）");
    }
    auto checkedBase = CheckDownloadBase(base);
    if (!checkedBase) {
        return Refuse(prompter, texts::kBadDownloadBase);
    }
    // Names are compared by install target, so a repeated name, or two names that IsUpdaterImage
    // both maps to the updater's image name, are refused.
    std::set<std::string> targets;
    for (const CatalogEntry& entry : catalog.files) {
        if (!targets.insert(InstallTarget(settings.programFolder, entry.name)).second) {
            return Refuse(prompter, std::string(texts::kBadCatalog) + "（" + entry.name + "）");
        }
    }
    // A system-wide install is refused before writability is tested.
    if (settings.systemWideInstall(settings.programFolder)) {
        return Refuse(prompter, texts::kSystemWideInstall);
    }
    if (settings.programFolder.empty() || !settings.folderWritable(settings.programFolder)) {
        return Refuse(prompter, texts::kFolderNotWritable + settings.programFolder);
    }

    const std::string mainProgram = settings.programFolder + "/" + kMainProgramName;
    // Waits up to mainExitWait for the main program's instance lock. Only when it stays taken is
    // the program ended; any result other than ended or notRunning is refused with its own
    // message, without the failure prefix.
    if (!WaitForInstanceLockFree(settings.lockPath, settings.mainExitWait)) {
        EndMainResult ended = EndMainProgram(settings.lockPath, mainProgram, settings.endGrace);
        if (ended != EndMainResult::ended && ended != EndMainResult::notRunning) {
            prompter.Inform(texts::kAutoUpdateCaption, texts::kMainStillRunning);
            StartupResult result;
            result.outcome = StartupOutcome::refused;
            return result;
        }
    }

    // An empty path means the folder could not be made.
    const std::string folder = MakeDownloadFolder(settings.tempRoot);
    if (folder.empty()) {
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

}  // namespace

StartupResult PrepareUpdate(const StartupSettings& settings, Prompter& prompter) {
    // Shared so that the result keeps the lock held after this function returns. The lambda runs
    // inside the constructor, and only when alone; otherwise settled keeps its default and
    // tellUser stays unset.
    std::shared_ptr<UpdaterPresence> presence;
    RecoveryResult settled;
    // An empty lock path means no announcement and no leftover removal.
    if (!settings.presenceLockPath.empty()) {
        presence = std::make_shared<UpdaterPresence>(settings.presenceLockPath, [&] {
            settled = RemoveUpdateLeftovers(settings.programFolder, settings.tempRoot);
        });
    }
    // Told by the start that set the record aside, of this program or the main one; the update
    // goes on, since a whole release installed over the folder settles it.
    if (settled.tellUser) {
        prompter.Inform(texts::kAutoUpdateCaption, texts::kUnsettledUpdate);
    }
    // Runs while this updater is announced, so another updater starting alone cannot remove the
    // download folder made here. The presence is attached to refused results too.
    StartupResult result = PrepareWhileAnnounced(settings, prompter);
    result.presence = std::move(presence);
    return result;
}

}  // namespace updater
