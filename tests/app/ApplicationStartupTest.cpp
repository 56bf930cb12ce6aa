// Start-up without a window system: data folder, logs, the single-instance marker and the
// message a second start shows.
#include "app/ApplicationStartup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/MessageBoxService.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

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

TEST_F(Startup, AMarkerThatCannotBeMadeEndsWithoutAMessage) {
    ScopedEnv broken("XDG_RUNTIME_DIR", root.File("no/such/folder"));
    ApplicationStartup startup;
    EXPECT_EQ(startup.Run(), StartupOutcome::markerFailed);
    EXPECT_TRUE(answers.Requests().empty());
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
