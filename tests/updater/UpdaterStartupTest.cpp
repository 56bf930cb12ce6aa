// Start-up checks: every refusal tells the user why and leaves program folder and main program alone.
#include "updater/UpdaterStartup.h"

#include "updater/DownloadFolder.h"
#include "updater/InstallRecord.h"
#include "updater/MainInstance.h"
#include "updater/UpdaterTexts.h"

#include "UpdaterTestSupport.h"
#include "tests/support/HostileInput.h"
#include "tests/support/PeerProcess.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::WriteTextFile;

// Logs each box as "caption|text" and answers No to every question.
class RecordingPrompter : public Prompter {
public:
    std::vector<std::string> shown;
    void Inform(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "|" + text);
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "|" + text);
        return false;
    }
};

class StartupTest : public ::testing::Test {
protected:
    // Lays out program/quillo, tmp as the temporary root and run for the lock. It writes a signed
    // catalog listing quillo and "a b.dat" and passes "/p catalog /d base".
    void SetUp() override {
        fs::create_directories(dir_.File("program"));
        fs::create_directories(dir_.File("tmp"));
        fs::create_directories(dir_.File("run"));
        ASSERT_TRUE(WriteTextFile(dir_.File("program/quillo"), "old quillo"));
        settings_.programFolder = dir_.File("program");
        settings_.lockPath = dir_.File("run/Quillo_Ex.lock");
        settings_.tempRoot = dir_.File("tmp");
        // Short waits keep refusals and exits quick in tests.
        settings_.mainExitWait = std::chrono::milliseconds(100);
        settings_.endGrace = std::chrono::milliseconds(500);
        settings_.key.state = TrustedKey::State::ok;
        settings_.key.key = key_.publicKey;
        // The catalog folder name contains a space, so paths are exercised with blanks.
        WriteCatalog(
            updatertest::SignedCatalog(updatertest::CatalogXml({{"quillo", "new"}, {"a b.dat", "x"}}), key_));
        settings_.args = {"mendfast", "/p", Catalog(), "/d", "http://127.0.0.1:15080/Update"};
    }
    std::string Catalog() const { return dir_.File("sys data/releaseCatalog"); }
    void WriteCatalog(const std::string& text) {
        fs::create_directories(dir_.File("sys data"));
        ASSERT_TRUE(WriteTextFile(Catalog(), text));
    }
    StartupResult Prepare() { return PrepareUpdate(settings_, prompter_); }

    testsupport::TempDir dir_;
    updatertest::KeyPair key_ = updatertest::MakeKeyPair();
    StartupSettings settings_;
    RecordingPrompter prompter_;
};

// A trusted, signed catalog gives a plan whose URLs are the base, then r2011, then the name.
TEST_F(StartupTest, AVerifiedCatalogGivesAPlanWithEncodedUrlsAndAPrivateFolder) {
    StartupResult result = Prepare();
    ASSERT_EQ(result.outcome, StartupOutcome::proceed);
    EXPECT_TRUE(prompter_.shown.empty());
    const UpdatePlan& plan = result.plan;
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].url, "http://127.0.0.1:15080/Update/r2011/quillo");
    // The space is percent-encoded in the URL, while localPath keeps the raw name.
    EXPECT_EQ(plan.files[1].url, "http://127.0.0.1:15080/Update/r2011/a%20b.dat");
    EXPECT_EQ(plan.files[1].localPath, plan.downloadFolder + "/a b.dat");
    EXPECT_EQ(fs::path(plan.downloadFolder).parent_path(), fs::path(dir_.File("tmp")));
    // Masking with perms::all drops special bits before the comparison, so the folder must be
    // exactly owner read, write and execute.
    EXPECT_EQ(fs::status(plan.downloadFolder).permissions() & fs::perms::all, fs::perms::owner_all);
}

// "/P" and "/D" are accepted, and the URL keeps its mixed case.
TEST_F(StartupTest, SwitchesInAnyCaseAndValuesKeepTheirCase) {
    settings_.args = {"mendfast", "/P", Catalog(), "/D", "http://127.0.0.1/UpDate"};
    StartupResult result = Prepare();
    ASSERT_EQ(result.outcome, StartupOutcome::proceed);
    EXPECT_EQ(result.plan.files[0].url, "http://127.0.0.1/UpDate/r2011/quillo");
}

// No arguments, /p without /d, a /p with no value at the end, and a missing catalog all end
// quietly, with no box and no download folder.
TEST_F(StartupTest, QuietEndsWithoutAWord) {
    const std::vector<std::vector<std::string>> argsCases = {
        {"mendfast"},
        {"mendfast", "/p", Catalog()},
        {"mendfast", "/d", "http://127.0.0.1/u", "/p"},
        {"mendfast", "/p", dir_.File("missing"), "/d", "http://127.0.0.1/u"},
    };
    for (const auto& args : argsCases) {
        settings_.args = args;
        EXPECT_EQ(Prepare().outcome, StartupOutcome::quietExit) << args.size();
    }
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_TRUE(fs::is_empty(dir_.File("tmp")));
}

TEST_F(StartupTest, RefusalsSayWhyAndTouchNothing) {
    const std::string good = updatertest::CatalogXml({{"quillo", "new"}});
    struct Case {
        const char* label;
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {"no key configured", [&] { settings_.key.state = TrustedKey::State::missing; },
         texts::kNoTrustedKey},
        {"unreadable key", [&] { settings_.key.state = TrustedKey::State::unreadable; },
         texts::kBadTrustedKey},
        {"unsigned catalog", [&] { WriteCatalog(good); }, texts::kBadSignature},
        // Whatever the file holds, the signature is checked before anything parses it.
        {"empty catalog", [&] { WriteCatalog(""); }, texts::kCatalogEmpty},
        {"blank catalog", [&] { WriteCatalog(" \n\t\r\n"); }, texts::kCatalogEmpty},
        {"binary catalog", [&] { WriteCatalog(hostile::Binary()); }, texts::kBadSignature},
        {"truncated catalog", [&] { WriteCatalog(good.substr(0, good.size() / 2)); }, texts::kBadSignature},
        {"oversized catalog", [&] { WriteCatalog(std::string(kMaxCatalogBytes + 1, ' ')); },
         texts::kCatalogTooLarge},
        {"DOCTYPE catalog", [&] { WriteCatalog("<!DOCTYPE releases [<!ENTITY a \"b\">]>\n" + good); },
         texts::kBadSignature},
        {"unsigned 50,000 levels deep", [&] { WriteCatalog(hostile::DeepCatalog(50000)); },
         texts::kBadSignature},
        {"signed but deep",
         [&] { WriteCatalog(updatertest::SignedCatalog(hostile::DeepCatalog(100), key_)); },
         texts::kCatalogUnreadable},
        {"signed DOCTYPE",
         [&] { WriteCatalog(updatertest::SignedCatalog("<!DOCTYPE releases>\n" + good, key_)); },
         texts::kCatalogUnreadable},
        {"signed truncated",
         [&] { WriteCatalog(updatertest::SignedCatalog(good.substr(0, good.size() - 12), key_)); },
         texts::kCatalogUnreadable},
        {"signed non-XML", [&] { WriteCatalog(updatertest::SignedCatalog("not xml\n", key_)); },
         texts::kCatalogUnreadable},
        {"signed other root", [&] { WriteCatalog(updatertest::SignedCatalog("<other/>\n", key_)); },
         texts::kCatalogUnreadable},
        {"signed by another key",
         [&] { WriteCatalog(updatertest::SignedCatalog(good, updatertest::MakeKeyPair())); },
         texts::kBadSignature},
        {"tampered after signing",
         [&] {
             // "new" is three bytes. Raising the signed size to 4 after signing must break the
             // signature.
             std::string text = updatertest::SignedCatalog(good, key_);
             text.replace(text.find("Size=\"3\""), 8, "Size=\"4\"");
             WriteCatalog(text);
         },
         texts::kBadSignature},
        {"signed but escaping name",
         [&] {
             // Signed and well formed, but the "../" name would escape the program folder.
             WriteCatalog(updatertest::SignedCatalog(updatertest::CatalogXml({{"../quillo", "x"}}), key_));
         },
         texts::kBadCatalog},
        {"signed but escaping link",
         [&] {
             WriteCatalog(
                 updatertest::SignedCatalog(updatertest::CatalogXml({{"quillo", "x"}}, "../.."), key_));
         },
         texts::kBadCatalog},
        {"updater listed under two names",
         [&] {
             // Both names resolve to the same install target, as InstallTarget maps "mendfast" to
             // mendFast.ex.bak.
             WriteCatalog(updatertest::SignedCatalog(
                 updatertest::CatalogXml({{"mendfast", "x"}, {"mendFast.ex.bak", "y"}}), key_));
         },
         texts::kBadCatalog},
        {"signed catalog without files",
         [&] { WriteCatalog(updatertest::SignedCatalog(updatertest::CatalogXml({}), key_)); },
         std::string(texts::kCatalogNoFiles) + "（" + texts::kNoFilesElement + "）"},
        {"first entry without a name",
         [&] {
             // The no-files message carries its detail in full-width parentheses.
             WriteCatalog(updatertest::SignedCatalog(updatertest::CatalogXml({{"", "x"}}), key_));
         },
         std::string(texts::kCatalogNoFiles) + "（" + texts::kFirstEntryNameless + "）"},
        // What the publisher listed after the end of the list would silently be left out.
        {"first entry without a name, more after it",
         [&] {
             WriteCatalog(updatertest::SignedCatalog(
                 updatertest::CatalogXml({{"", "x"}, {"quillo", "new"}, {"a.dat", "y"}}), key_));
         },
         texts::kEntriesAfterNameless},
        {"a later entry without a name, more after it",
         [&] {
             WriteCatalog(updatertest::SignedCatalog(
                 updatertest::CatalogXml({{"quillo", "new"}, {"", "x"}, {"a.dat", "y"}}), key_));
         },
         texts::kEntriesAfterNameless},
        {"catalog folder missing", [&] { settings_.args[2] = dir_.File("no such/releaseCatalog"); },
         texts::kCatalogFolderMissing + dir_.File("no such")},
        {"file base", [&] { settings_.args[4] = "file:///etc"; }, texts::kBadDownloadBase},
        {"base without scheme", [&] { settings_.args[4] = "127.0.0.1/update"; }, texts::kBadDownloadBase},
        {"program folder not writable",
         [&] { settings_.folderWritable = [](const std::string&) { return false; }; },
         texts::kFolderNotWritable},
        // Last: the marker stays in the folder.
        {"system-wide install, even where writable",
         [&] {
             // Forced writable, so only the system-wide marker file can cause this refusal.
             settings_.folderWritable = [](const std::string&) { return true; };
             ASSERT_TRUE(WriteTextFile(dir_.File("program/system-wide"), ""));
         },
         texts::kSystemWideInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp runs again to restore the settings, the arguments and a good signed catalog before
        // each case's change.
        SetUp();
        prompter_.shown.clear();
        c.arrange();
        // Taken after arrange, so files a case adds count as already there and only the updater's
        // changes would show.
        const auto before = updatertest::Snapshot(dir_.File("program"));
        StartupResult result = Prepare();
        // Each refusal shows exactly one box. It carries the failed caption and text followed by
        // the case's own message, changes no program file and leaves tmp empty.
        EXPECT_EQ(result.outcome, StartupOutcome::refused);
        ASSERT_EQ(prompter_.shown.size(), 1u);
        EXPECT_THAT(prompter_.shown[0], HasSubstr(std::string(texts::kDialogCaption) + "|" + texts::kFailed));
        EXPECT_THAT(prompter_.shown[0], HasSubstr(c.message));
        EXPECT_EQ(updatertest::Snapshot(dir_.File("program")), before);
        EXPECT_TRUE(fs::is_empty(dir_.File("tmp")));
    }
}

// The list ends at an entry without a name; with nothing listed after it, what comes before is
// installed as usual.
TEST_F(StartupTest, ALastEntryWithoutANameEndsTheList) {
    // A nameless entry that is last ends the list, so only quillo is planned and no box is raised.
    WriteCatalog(updatertest::SignedCatalog(updatertest::CatalogXml({{"quillo", "new"}, {"", "x"}}), key_));
    StartupResult result = Prepare();
    ASSERT_EQ(result.outcome, StartupOutcome::proceed);
    ASSERT_EQ(result.plan.files.size(), 1u);
    EXPECT_EQ(result.plan.files[0].name, "quillo");
    EXPECT_TRUE(prompter_.shown.empty());
}

// Killed updaters leave staged copies and kept old files in the program folder. With no commit
// record there, none of them is needed any more: a run alone removes them; while another updater
// runs, nothing of anyone's is touched.
TEST_F(StartupTest, StagedCopiesKilledUpdatersLeftAreRemovedByTheNextRunAlone) {
    // With a presence lock path set, the run can tell whether another updater is alive.
    settings_.presenceLockPath = dir_.File("run/mendfast.lock");
    const std::string program = dir_.File("program");
    // Leftovers named with the updater's four prefixes and a six-character suffix. The first is 1
    // MiB, and the others are empty.
    const std::vector<std::string> left = {
        program + "/.mendfast-new.a1B2c3", program + "/.mendfast-probe.Zz9876",
        program + "/.mendfast-old.Q1w2E3", program + "/.mendfast-commit.Dr4ft5"};
    ASSERT_TRUE(WriteTextFile(left[0], std::string(1 << 20, 'q')));
    for (std::size_t i = 1; i < left.size(); ++i) {
        ASSERT_TRUE(WriteTextFile(left[i], ""));
    }
    // Not ours: only look alike.
    const std::vector<std::string> kept = {program + "/.mendfast-new.a1B2", program + "/mendfast-new.a1B2c3"};
    for (const std::string& file : kept) {
        ASSERT_TRUE(WriteTextFile(file, "keep"));
    }

    {
        // A live presence held in this scope makes the run not alone, so no leftover is touched.
        // It goes away at the closing brace.
        UpdaterPresence live(settings_.presenceLockPath, [] {});
        ASSERT_TRUE(live.Announced());
        StartupResult during = Prepare();
        EXPECT_EQ(during.outcome, StartupOutcome::proceed);
        ASSERT_NE(during.presence, nullptr);
        EXPECT_FALSE(during.presence->WasAlone());
        for (const std::string& path : left) {
            EXPECT_TRUE(fs::exists(path)) << path;
        }
    }

    // Alone now, the run removes all four leftovers and leaves the look-alikes and the old quillo
    // as they were.
    StartupResult first = Prepare();
    ASSERT_EQ(first.outcome, StartupOutcome::proceed);
    ASSERT_NE(first.presence, nullptr);
    EXPECT_TRUE(first.presence->WasAlone());
    for (const std::string& path : left) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const std::string& file : kept) {
        EXPECT_EQ(testsupport::ReadTextFile(file), "keep") << file;
    }
    EXPECT_EQ(testsupport::ReadTextFile(program + "/quillo"), "old quillo");

    // Two at once: the first run's staged copy is its own while it lasts.
    ASSERT_TRUE(WriteTextFile(program + "/.mendfast-new.FiRsT1", "staged"));
    // first still holds its presence, so this run is not alone and the new staged file survives.
    StartupResult second = Prepare();
    ASSERT_EQ(second.outcome, StartupOutcome::proceed);
    EXPECT_EQ(testsupport::ReadTextFile(program + "/.mendfast-new.FiRsT1"), "staged");
}

// A commit record damaged on the disk: the first run tells the user, once, that the folder holds
// an unfinished update (the main program's start tells it the same way, whichever comes first),
// and the update goes on, since installing the whole release again settles the folder.
TEST_F(StartupTest, AnUnfinishedUpdateThatCannotBeSettledIsToldOnce) {
    settings_.presenceLockPath = dir_.File("run/mendfast.lock");
    const std::string program = dir_.File("program");
    // The record's first line looks right, but the rest is damaged, so it cannot be settled.
    ASSERT_TRUE(WriteTextFile(program + "/" + kInstallRecordName, "mendfast commit 1\n1 00"));
    ASSERT_TRUE(WriteTextFile(program + "/.mendfast-old.Q1w2E3", "old quillo"));
    const std::string told = std::string(texts::kAutoUpdateCaption) + "|" + texts::kUnsettledUpdate;
    // prompter_ is not cleared between runs, so a single logged box after both runs shows that the
    // message is given only once.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(Prepare().outcome, StartupOutcome::proceed);
        EXPECT_EQ(prompter_.shown, std::vector<std::string>{told});
        // The kept old file stays untouched across both runs.
        EXPECT_EQ(testsupport::ReadTextFile(program + "/.mendfast-old.Q1w2E3"), "old quillo")
            << "the unfinished update's files stay until a release is whole again";
    }
}

// The temporary folder is everyone's: a folder there is a download folder only by the mark the
// updater wrote into it when it made it, and only the files that mark names are the updater's.
TEST_F(StartupTest, OnlyDownloadFoldersHoldingNothingButTheirDownloadsAreRemoved) {
    settings_.presenceLockPath = dir_.File("run/mendfast.lock");
    const std::string tmp = dir_.File("tmp");
    const std::string elsewhere = dir_.File("elsewhere");
    fs::create_directories(elsewhere);
    // A folder the updater made, with `names` downloaded into it as the worker does: recorded,
    // then written.
    const auto download = [](const std::string& root, const std::vector<std::string>& names) {
        // A real download folder. Each name is recorded in its mark before the file is written, as
        // the worker does.
        const std::string folder = MakeDownloadFolder(root);
        EXPECT_FALSE(folder.empty());
        for (const std::string& name : names) {
            EXPECT_TRUE(RecordDownload(folder, name));
            EXPECT_TRUE(WriteTextFile(folder + "/" + name, "part of a download"));
        }
        return folder;
    };
    // A plain folder in tmp with the user's files and no mark.
    const auto usersFolder = [&](const std::string& name, const std::vector<std::string>& files) {
        const std::string folder = tmp + "/" + name;
        fs::create_directories(folder);
        for (const std::string& file : files) {
            EXPECT_TRUE(WriteTextFile(folder + "/" + file, "the user's " + file));
        }
        return folder;
    };
    // A genuine mark in a download folder outside tmp, used as the target of the link cases.
    const std::string trueMark = download(elsewhere, {"notes.txt"}) + "/" + kDownloadMarkName;

    struct Case {
        const char* label;
        std::function<std::string()> arrange;  // makes the folder, gives its path
        bool removed;
    };
    const std::vector<Case> cases = {
        {"the user's folder named like one", [&] { return usersFolder("XxxAbC123", {"notes.txt"}); }, false},
        {"the user's folder of a word", [&] { return usersFolder("XxxPhotos", {"holiday.jpg"}); }, false},
        {"the user's empty folder", [&] { return usersFolder("XxxEmpty0", {}); }, false},
        {"a download killed half-way",
         [&] {
             // Every file is named in the mark, so the folder is removed.
             return download(tmp, {"quillo", "a b.dat"});
         },
         true},
        {"a download killed before its first file was made",
         [&] {
             // A recorded name with no file yet still counts as ours.
             const std::string folder = download(tmp, {});
             EXPECT_TRUE(RecordDownload(folder, "quillo"));
             return folder;
         },
         true},
        {"a download the user put a file into",
         [&] {
             // A file the mark does not name keeps the whole folder.
             const std::string folder = download(tmp, {"quillo"});
             EXPECT_TRUE(WriteTextFile(folder + "/notes.txt", "the user's"));
             return folder;
         },
         false},
        {"a recorded name that is a link",
         [&] {
             const std::string folder = download(tmp, {});
             EXPECT_TRUE(RecordDownload(folder, "quillo"));
             EXPECT_TRUE(WriteTextFile(elsewhere + "/file", "the user's"));
             // A recorded name that is a link keeps the folder, and the file it points to stays
             // unchanged.
             fs::create_symlink(elsewhere + "/file", folder + "/quillo");
             return folder;
         },
         false},
        {"a recorded name that is a folder",
         [&] {
             const std::string folder = download(tmp, {});
             EXPECT_TRUE(RecordDownload(folder, "inner"));
             // A recorded name that is a folder with content keeps the folder.
             fs::create_directories(folder + "/inner");
             EXPECT_TRUE(WriteTextFile(folder + "/inner/file", "the user's"));
             return folder;
         },
         false},
        {"a mark that is a link to a true one",
         [&] {
             const std::string folder = usersFolder("XxxLinkMk", {"notes.txt"});
             // Only a mark that is itself a regular file counts. A link to a true mark does not.
             fs::create_symlink(trueMark, folder + "/" + kDownloadMarkName);
             return folder;
         },
         false},
        {"a mark that is a folder",
         [&] {
             const std::string folder = usersFolder("XxxDirMrk", {"notes.txt"});
             fs::create_directories(folder + "/" + kDownloadMarkName);
             return folder;
         },
         false},
        {"a mark that is a pipe",
         [&] {
             const std::string folder = usersFolder("XxxPipeMk", {"notes.txt"});
             EXPECT_EQ(::mkfifo((folder + "/" + kDownloadMarkName).c_str(), 0600), 0);
             return folder;
         },
         false},
        {"a mark not in our form",
         [&] {
             // A mark whose content is not in the updater's form does not make the folder ours.
             const std::string folder = usersFolder("XxxBadMrk", {"notes.txt"});
             EXPECT_TRUE(WriteTextFile(folder + "/" + kDownloadMarkName, "notes.txt\n"));
             return folder;
         },
         false},
        {"a link named like one, to a download folder",
         [&] {
             // A link in tmp named like a download folder and pointing to a real one is left in
             // place, and the link itself remains.
             fs::create_symlink(fs::path(trueMark).parent_path(), tmp + "/XxxLinked");
             return tmp + "/XxxLinked";
         },
         false},
        {"a download folder under another name",
         [&] {
             // A true download folder under an unexpected name is not treated as one.
             fs::rename(download(tmp, {"quillo"}), tmp + "/Xxx-other");
             return tmp + "/Xxx-other";
         },
         false},
    };
    // All cases are arranged before any run, and each folder's content is snapshotted for
    // comparison.
    std::vector<std::string> folders;
    std::vector<std::vector<std::pair<std::string, std::string>>> held;
    for (const Case& c : cases) {
        folders.push_back(c.arrange());
        held.push_back(updatertest::Snapshot(folders.back()));
    }
    const auto elsewhereHeld = updatertest::Snapshot(elsewhere);
    const auto expectKept = [&](std::size_t i) {
        // symlink_status tests the entry itself, so the link case counts as present without
        // following the link.
        ASSERT_TRUE(fs::exists(fs::symlink_status(folders[i]))) << cases[i].label;
        EXPECT_EQ(updatertest::Snapshot(folders[i]), held[i]) << cases[i].label;
    };

    {
        // Another updater is at work, and any of these could be its own: all stay.
        UpdaterPresence live(settings_.presenceLockPath, [] {});
        ASSERT_TRUE(live.Announced());
        StartupResult during = Prepare();
        ASSERT_EQ(during.outcome, StartupOutcome::proceed);
        EXPECT_FALSE(during.presence->WasAlone());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            expectKept(i);
        }
        // Cleans up the folder this run made, so that only the arranged folders remain for the
        // alone run.
        EXPECT_TRUE(RemoveDownloadFolder(during.plan.downloadFolder));
    }

    // Alone, only the two folders whose every file the mark names are removed. Nothing in
    // elsewhere changes.
    StartupResult alone = Prepare();
    ASSERT_EQ(alone.outcome, StartupOutcome::proceed);
    EXPECT_TRUE(alone.presence->WasAlone());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].removed) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(folders[i]))) << cases[i].label;
        } else {
            expectKept(i);
        }
    }
    EXPECT_EQ(updatertest::Snapshot(elsewhere), elsewhereHeld);
    EXPECT_TRUE(fs::is_symlink(tmp + "/XxxLinked"));

    // Two at once: the first run's download folder is its own while it lasts.
    ASSERT_TRUE(RecordDownload(alone.plan.downloadFolder, "quillo"));
    ASSERT_TRUE(WriteTextFile(alone.plan.downloadFolder + "/quillo", "downloading"));
    StartupResult second = Prepare();
    ASSERT_EQ(second.outcome, StartupOutcome::proceed);
    EXPECT_EQ(testsupport::ReadTextFile(alone.plan.downloadFolder + "/quillo"), "downloading");
    EXPECT_TRUE(fs::is_directory(second.plan.downloadFolder));
}

// The stub runs from outside the program folder, but with XDG_RUNTIME_DIR set to run it takes the
// same lock path as the settings.
TEST_F(StartupTest, AnotherProgramHoldingTheLockIsLeftRunning) {
    // A process that is not this folder's quillo holds the marker (the stub run from elsewhere).
    testsupport::PeerProcess other;
    ASSERT_TRUE(other.Start({STUB_QUILLO}, dir_.File("other.log"), {{"XDG_RUNTIME_DIR", dir_.File("run")}}));
    // Waits until the stub holds the lock before Prepare, so the refusal comes from the held lock.
    ASSERT_TRUE(updatertest::WaitForLockHolder(settings_.lockPath));
    StartupResult result = Prepare();
    EXPECT_EQ(result.outcome, StartupOutcome::refused);
    ASSERT_EQ(prompter_.shown.size(), 1u);
    // The refusal uses the auto-update caption. The other process keeps running, and no download
    // folder is made.
    EXPECT_EQ(prompter_.shown[0], std::string(texts::kAutoUpdateCaption) + "|" + texts::kMainStillRunning);
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(fs::is_empty(dir_.File("tmp")));
}

}  // namespace
}  // namespace updater
