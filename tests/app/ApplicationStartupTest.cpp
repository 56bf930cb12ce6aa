// Start-up without a window system: data folder, logs, the single-instance marker and the
// message a second start shows.
#include "app/ApplicationStartup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/MessageBoxService.h"
#include "app/ProgramFolder.h"
#include "app/SoundFolder.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"
#include "updater/InstallRecord.h"
#include "updater/Sha256.h"
#include "updater/UpdaterTexts.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class Startup : public ::testing::Test {
protected:
    testsupport::TempDir root;
    ScopedEnv data{"QUILLO_DATA_DIR", root.File("home/sys data")};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", root.path()};
    RecordingMessageBoxService answers;

    void SetUp() override {
        SetMessageBoxService(&answers);
        SetProcessCommandLine({L"quillo"});
    }
    void TearDown() override {
        SetMessageBoxService(nullptr);
        SetProcessCommandLine({});
    }
};

TEST_F(Startup, FirstStartMakesTheDataFolderAndLogsAndHoldsTheMarker) {
    EXPECT_FALSE(IsQuilloRunning());
    ApplicationStartup first;
    ASSERT_EQ(first.Run(), StartupOutcome::run);
    EXPECT_EQ(first.DataFolder(), root.File("home/sys data"));
    EXPECT_EQ(ModeOf(first.DataFolder()), 0700u);
    EXPECT_EQ(ModeOf(first.DataFolder() + "/talk.dat"), 0600u);
    EXPECT_EQ(ModeOf(first.DataFolder() + "/IM.dat"), 0600u);
    EXPECT_TRUE(IsQuilloRunning());
    EXPECT_TRUE(answers.Requests().empty());

    // A second start knocks at the first, which is told once, and says nothing itself.
    EXPECT_EQ(first.TakeSecondStarts(), 0);
    {
        ApplicationStartup second;
        EXPECT_EQ(second.Run(), StartupOutcome::alreadyRunning);
    }
    EXPECT_EQ(first.TakeSecondStarts(), 1);
    EXPECT_TRUE(answers.Requests().empty());

    // A first instance that cannot be reached: the second start says where to find it.
    ASSERT_EQ(::unlink(root.File("Quillo_Ex.sock").c_str()), 0);
    {
        ApplicationStartup second;
        EXPECT_EQ(second.Run(), StartupOutcome::alreadyRunning);
    }
    const auto requests = answers.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "程序检测到Quillo已经在运行中，您可以通过系统右下角托盘区找到程序入口。");
    EXPECT_EQ(requests[0].caption, "Quillo");
    EXPECT_EQ(requests[0].style, MB_ICONINFORMATION);
    // The first instance is unchanged by the refused second start.
    EXPECT_TRUE(IsQuilloRunning());
}

TEST_F(Startup, TheMarkerGoesWithTheApplication) {
    {
        ApplicationStartup first;
        ASSERT_EQ(first.Run(), StartupOutcome::run);
    }
    EXPECT_FALSE(IsQuilloRunning());
    ApplicationStartup again;
    EXPECT_EQ(again.Run(), StartupOutcome::run);
}

// A start that cannot make its marker ends, and the user, who sees no window come up, is told why.
TEST_F(Startup, AMarkerThatCannotBeMadeSaysWhyOnTheScreen) {
    ScopedEnv broken("XDG_RUNTIME_DIR", root.File("no/such/folder"));
    ApplicationStartup startup;
    EXPECT_EQ(startup.Run(), StartupOutcome::markerFailed);
    const auto requests = answers.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Quillo无法启动：无法建立运行标记 " +
                                    root.File("no/such/folder/Quillo_Ex.lock") +
                                    "（No such file or directory）。");
    EXPECT_EQ(requests[0].caption, "Quillo");
    EXPECT_EQ(requests[0].style, MB_ICONERROR);
    EXPECT_FALSE(IsQuilloRunning());
}

// What a run killed in the middle of a save left behind is gone at the next start, and files of
// ours that others could read (a catalog of an older run) are private; others' files stay.
TEST_F(Startup, LeftoversOfAKilledRunAreRemovedAndOurFilesMadePrivate) {
    const std::string folder = root.File("home/sys data");
    const std::string adverts = folder + "/ad_pics";
    std::filesystem::create_directories(adverts);
    for (const std::string& file : {folder + "/PRESET.DAT.a1B2c3", folder + "/Hist.dat.XyZ789",
                                    folder + "/Addr.q0w9e8", adverts + "/ad1.gif.Qq1234"}) {
        testsupport::WriteTextFile(file, "enciphered credentials");
    }
    const std::string kept[] = {folder + "/PRESET.DAT",      folder + "/notes.txt.a1B2c3",
                                folder + "/PRESET.DAT.a1B2", folder + "/PRESET.DAT.a1-2c3",
                                folder + "/releaseCatalog",  adverts + "/ad1.gif"};
    for (const std::string& file : kept) {
        testsupport::WriteTextFile(file, "keep");
    }
    ::chmod((folder + "/releaseCatalog").c_str(), 0644);
    ::chmod((adverts + "/ad1.gif").c_str(), 0644);
    ::chmod((folder + "/notes.txt.a1B2c3").c_str(), 0644);

    ApplicationStartup startup;
    ASSERT_EQ(startup.Run(), StartupOutcome::run);
    for (const std::string& file : {folder + "/PRESET.DAT.a1B2c3", folder + "/Hist.dat.XyZ789",
                                    folder + "/Addr.q0w9e8", adverts + "/ad1.gif.Qq1234"}) {
        EXPECT_EQ(ModeOf(file), 0u) << file << " is still there";
    }
    for (const std::string& file : kept) {
        EXPECT_EQ(testsupport::ReadTextFile(file), "keep") << file;
    }
    EXPECT_EQ(ModeOf(folder + "/releaseCatalog"), 0600u);
    EXPECT_EQ(ModeOf(adverts + "/ad1.gif"), 0600u);
    EXPECT_EQ(ModeOf(folder + "/notes.txt.a1B2c3"), 0644u) << "not ours: left as it is";
}

// A crash leaves the sound folder; the next start (the only instance) clears it away. Folders
// that only look alike (another length, a link, something else inside) are left.
TEST_F(Startup, SoundFoldersLeftByACrashAreRemoved) {
    namespace fs = std::filesystem;
    const std::string left = root.File(std::string(kSoundFolderPrefix) + "a1B2c3");
    fs::create_directories(left);
    testsupport::WriteTextFile(left + "/ring.wav", "RIFF");
    testsupport::WriteTextFile(left + "/busy.wav", "RIFF");
    const std::string other = root.File("quillo-sounds-keep");
    fs::create_directories(other);
    const std::string nested = root.File("quillo-sounds-Zz9876");
    fs::create_directories(nested + "/inner");
    const std::string link = root.File("quillo-sounds-Link12");
    fs::create_symlink(other, link);

    ApplicationStartup startup;
    ASSERT_EQ(startup.Run(), StartupOutcome::run);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(nested + "/inner"));
    EXPECT_TRUE(fs::is_symlink(link));
    {
        ApplicationStartup second;  // not the only instance: the running one's folder stays
        fs::create_directories(left);
        EXPECT_EQ(second.Run(), StartupOutcome::alreadyRunning);
        EXPECT_TRUE(fs::exists(left));
    }
}

TEST(DataFolder, AdvertPicturesLiveInThePrivateDataFolder) {
    testsupport::TempDir root;
    ScopedEnv data("QUILLO_DATA_DIR", root.File("data"));
    EXPECT_EQ(GetAdvertFolder(), root.File("data/ad_pics"));
    EXPECT_EQ(ModeOf(root.File("data/ad_pics")), 0700u);
    ::chmod(root.File("data/ad_pics").c_str(), 0755);
    testsupport::WriteTextFile(root.File("data/ad_pics/ad1.gif"), "GIF89a");
    EXPECT_EQ(GetAdvertFolder(), root.File("data/ad_pics"));
    EXPECT_EQ(ModeOf(root.File("data/ad_pics")), 0700u);
    EXPECT_EQ(testsupport::ReadTextFile(root.File("data/ad_pics/ad1.gif")), "GIF89a");
}

TEST(DataFolder, DocumentsFolderHoldsTheProductFolder) {
    testsupport::TempDir docs;
    ScopedEnv noOverride("QUILLO_DATA_DIR", "");
    ScopedEnv documents("XDG_DOCUMENTS_DIR", docs.path());
    const std::string expected = docs.File("QUILLO/sys data");
    EXPECT_EQ(GetDataFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    // An existing folder is kept (with its contents) and made private.
    testsupport::WriteTextFile(expected + "/Hist.dat", "history");
    ::chmod(expected.c_str(), 0755);
    EXPECT_EQ(GetDataFolder(), expected);
    EXPECT_EQ(ModeOf(expected), 0700u);
    EXPECT_EQ(testsupport::ReadTextFile(expected + "/Hist.dat"), "history");
}

TEST(DataFolder, AnOverrideFolderIsMadeWhenMissingButNeverChanged) {
    testsupport::TempDir root;
    {
        ScopedEnv data("QUILLO_DATA_DIR", root.File("new/data/"));
        EXPECT_EQ(GetDataFolder(), root.File("new/data"));
        EXPECT_EQ(ModeOf(root.File("new/data")), 0700u);
    }
    ::chmod(root.path().c_str(), 0755);
    ScopedEnv data("QUILLO_DATA_DIR", root.path());
    EXPECT_EQ(GetDataFolder(), root.path());
    EXPECT_EQ(ModeOf(root.path()), 0755u);
}

TEST(MessageBoxes, WithoutAServiceBoxesAreAnsweredWithTheirFirstButton) {
    SetMessageBoxService(nullptr);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_OK), IDOK);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(ShowMessageBox("t", "c", MB_RETRYCANCEL), IDRETRY);
    testsupport::TempDir dir;
    RecordingMessageBoxService toFile(dir.File("boxes.txt"), IDNO);
    SetMessageBoxService(&toFile);
    EXPECT_EQ(ShowMessageBox("第一\t行", "标题", MB_YESNO | MB_ICONWARNING), IDNO);
    SetMessageBoxService(nullptr);
    EXPECT_EQ(testsupport::ReadTextFile(dir.File("boxes.txt")), "标题\t第一\t行\t34\n");
}

}  // namespace

// An updater killed in the middle of its install: the start finishes the install before the
// program uses any file of its folder, and says so in the log. When that replaced the program's
// own file, which this run was started from, the program starts again from the new one first.
TEST_F(Startup, AnUpdateCutShortInItsInstallIsFinishedFirst) {
    namespace fs = std::filesystem;
    const std::string program = root.File("program");
    ScopedEnv folder(kTestProgramFolderVariable, program);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(testsupport::WriteTextFile(program + "/" + name, bytes));
    };
    struct Case {
        const char* label;
        bool mainProgramRenamed;  // before the kill
        bool pageHostMapped;      // by this run, as a library the loader brought in
        StartupOutcome outcome;
        const char* logged;
    } cases[] = {
        {"the new main program beside the old page host", true, false, StartupOutcome::run,
         "An interrupted update was finished (quillo_pagehost)."},
        {"nothing renamed yet", false, false, StartupOutcome::restart,
         "An interrupted update was finished (quillo, quillo_pagehost)."},
        {"a file this run has loaded not yet renamed", true, true, StartupOutcome::restart,
         "An interrupted update was finished (quillo_pagehost)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(program);
        fs::create_directories(program);
        // The main program's old file kept under a second name, its new one in place or staged;
        // the page host still staged.
        write("quillo", c.mainProgramRenamed ? "new quillo" : "old quillo");
        if (c.mainProgramRenamed) {
            write(".mendfast-old.Aaaaa1", "old quillo");
        } else {
            ASSERT_EQ(::link((program + "/quillo").c_str(), (program + "/.mendfast-old.Aaaaa1").c_str()), 0);
            write(".mendfast-new.Ddddd4", "new quillo");
        }
        write("quillo_pagehost", "old host");
        ASSERT_EQ(::link((program + "/quillo_pagehost").c_str(), (program + "/.mendfast-old.Bbbbb2").c_str()),
                  0);
        write(".mendfast-new.Ccccc3", "new host");
        write(updater::kInstallRecordName,
              updater::FormatInstallRecord({{"quillo", ".mendfast-new.Ddddd4", ".mendfast-old.Aaaaa1", 10,
                                             updater::Sha256Hex("new quillo")},
                                            {"quillo_pagehost", ".mendfast-new.Ccccc3",
                                             ".mendfast-old.Bbbbb2", 8, updater::Sha256Hex("new host")}}));

        void* mapped = MAP_FAILED;
        if (c.pageHostMapped) {
            const int fd = ::open((program + "/quillo_pagehost").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            mapped = ::mmap(nullptr, 8, PROT_READ, MAP_PRIVATE, fd, 0);
            ::close(fd);
            ASSERT_NE(mapped, MAP_FAILED);
        }
        ApplicationStartup startup;
        const StartupOutcome outcome = startup.Run();
        if (mapped != MAP_FAILED) {
            ::munmap(mapped, 8);
        }
        ASSERT_EQ(outcome, c.outcome);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(program)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"quillo", "quillo_pagehost"}));
        EXPECT_EQ(testsupport::ReadTextFile(program + "/quillo"), "new quillo");
        EXPECT_EQ(testsupport::ReadTextFile(program + "/quillo_pagehost"), "new host");
        EXPECT_NE(testsupport::ReadTextFile(startup.DataFolder() + "/talk.dat").find(c.logged),
                  std::string::npos);
        EXPECT_EQ(IsQuilloRunning(), c.outcome == StartupOutcome::run)
            << "a run to be replaced takes no marker";
    }
}

// A record damaged on the disk cannot be followed: the first start tells the user, in a box, that
// the folder holds an unfinished update; the starts after it run without a box. With an updater
// image left beside the updater and no unfinished update, the start hands it back, also without
// "/p", and "/p" then has nothing left to do.
TEST_F(Startup, AnUnfinishedUpdateIsToldOnceAndALeftUpdaterImageIsHandedBack) {
    namespace fs = std::filesystem;
    const std::string program = root.File("program");
    ScopedEnv folder(kTestProgramFolderVariable, program);
    fs::create_directories(program);
    ASSERT_TRUE(testsupport::WriteTextFile(program + "/quillo", "new quillo"));
    ASSERT_TRUE(testsupport::WriteTextFile(program + "/.mendfast-old.Aaaaa1", "old quillo"));
    ASSERT_TRUE(
        testsupport::WriteTextFile(program + "/" + updater::kInstallRecordName, "mendfast commit 1\nend 00"));
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ApplicationStartup startup;
        ASSERT_EQ(startup.Run(), StartupOutcome::run);
        const std::string talk = testsupport::ReadTextFile(startup.DataFolder() + "/talk.dat");
        EXPECT_NE(
            talk.find(start == 1
                          ? "[Error] [QuilloApp::InitInstance()] An interrupted update was left as it is"
                          : "[Error] [QuilloApp::InitInstance()] The program folder holds an "
                            "unfinished update"),
            std::string::npos)
            << talk;
        fs::remove(startup.DataFolder() + "/talk.dat");
    }
    const auto boxes = answers.Requests();
    ASSERT_EQ(boxes.size(), 1u) << "told once";
    EXPECT_EQ(boxes[0].text, updater::texts::kUnsettledUpdate);
    EXPECT_EQ(boxes[0].caption, updater::texts::kAutoUpdateCaption);
    EXPECT_EQ(testsupport::ReadTextFile(program + "/.mendfast-old.Aaaaa1"), "old quillo")
        << "nothing else touched";

    fs::remove_all(program);
    fs::create_directories(program);
    ASSERT_TRUE(testsupport::WriteTextFile(program + "/mendfast", "old updater"));
    ASSERT_TRUE(testsupport::WriteTextFile(program + "/mendFast.ex.bak", "new updater"));
    SetProcessCommandLine({L"quillo", L"/p", L"mendFast.ex.bak"});
    ApplicationStartup startup;
    ASSERT_EQ(startup.Run(), StartupOutcome::run);
    EXPECT_EQ(testsupport::ReadTextFile(program + "/mendfast"), "new updater");
    EXPECT_FALSE(fs::exists(program + "/mendFast.ex.bak"));
    const std::string talk = testsupport::ReadTextFile(startup.DataFolder() + "/talk.dat");
    EXPECT_NE(talk.find("The updater's new image was put in place."), std::string::npos);
    EXPECT_EQ(talk.find("Can't find the mendfast application"), std::string::npos);
    EXPECT_EQ(answers.Requests().size(), 1u);
}
