// Installing over a program folder: all files or none, modes kept, no leftovers.
#include "updater/Installer.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

namespace updater {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadTextFile;
using testsupport::WriteTextFile;

// Each test starts with a program folder holding an old quillo (mode 0755) and an old data.txt,
// and a download folder with new copies of both plus extra.dat, which the program folder lacks; so
// one install must replace two files and add a third.
class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Program(""));
        fs::create_directories(Download(""));
        // The chmod that follows gives the old quillo mode 0755, so a test can check that a
        // roll-back puts back the old mode and not just the old content.
        ASSERT_TRUE(WriteTextFile(Program("quillo"), "old quillo"));
        ::chmod(Program("quillo").c_str(), 0755);
        ASSERT_TRUE(WriteTextFile(Program("data.txt"), "old data"));
        ASSERT_TRUE(WriteTextFile(Download("quillo"), "new quillo"));
        ASSERT_TRUE(WriteTextFile(Download("data.txt"), "new data"));
        ASSERT_TRUE(WriteTextFile(Download("extra.dat"), "brand new"));
    }
    std::string Program(const std::string& name) const { return dir_.path() + "/program/" + name; }
    std::string Download(const std::string& name) const { return dir_.path() + "/download/" + name; }
    // Each item pairs a download source with a program target and the mode it should get. Keep
    // extra.dat last: the failure and cancel tests rely on quillo and data.txt being handled
    // before it.
    std::vector<InstallItem> Items() const {
        return {{Download("quillo"), Program("quillo"), 0755},
                {Download("data.txt"), Program("data.txt"), 0644},
                {Download("extra.dat"), Program("extra.dat"), 0644}};
    }

    testsupport::TempDir dir_;
    // The fixture owns this flag and passes it to InstallAtomically by reference, so a test can
    // set it before the call or from inside the commit callback.
    std::atomic<bool> cancel_{false};
};

TEST_F(InstallerTest, ReplacesAndAddsFilesWithTheirModes) {
    InstallResult result = InstallAtomically(Items(), cancel_);
    ASSERT_EQ(result.kind, InstallResult::Kind::installed) << result.error;
    // The expected list holds exactly the three targets, so a staged or backup file left in the
    // program folder adds an entry and fails the comparison.
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"data.txt", "new data"}, {"extra.dat", "brand new"}, {"quillo", "new quillo"}}))
        << "no staged or backup files may be left";
    EXPECT_EQ(updatertest::ModeOf(Program("quillo")), 0755u);
    EXPECT_EQ(updatertest::ModeOf(Program("extra.dat")), 0644u);
}

TEST_F(InstallerTest, AFailedRenameRestoresEveryEarlierFile) {
    const auto before = updatertest::Snapshot(dir_.path() + "/program");
    // The third target is a folder that is not empty: it cannot be kept for a roll-back, so the
    // install stops before its commit with the first two staged and kept.
    fs::create_directories(Program("extra.dat/inside"));
    InstallResult result = InstallAtomically(Items(), cancel_);
    EXPECT_EQ(result.kind, InstallResult::Kind::failed);
    EXPECT_EQ(result.failedTarget, Program("extra.dat"));
    // The non-empty folder is the test's own obstacle and was not in the snapshot taken before, so
    // remove it before comparing.
    fs::remove_all(Program("extra.dat"));
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program"), before);
    EXPECT_EQ(updatertest::ModeOf(Program("quillo")), 0755u);
}

// Cancelled with two of the three files renamed: the old files go back in place, in this run.
TEST_F(InstallerTest, CancelInTheMiddleOfTheCommitPutsEveryOldFileBack) {
    const auto before = updatertest::Snapshot(dir_.path() + "/program");
    // The callback is called during the commit with the number of targets renamed so far. When
    // that count reaches 2 (quillo and data.txt), it raises the cancel flag, so the stop comes in
    // the middle of the commit.
    InstallResult result = InstallAtomically(Items(), cancel_, [&](CommitMoment moment, std::size_t renamed) {
        if (moment == CommitMoment::renamed && renamed == 2) {
            cancel_ = true;
        }
        return true;
    });
    EXPECT_EQ(result.kind, InstallResult::Kind::cancelled) << result.error;
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program"), before)
        << "no record, staged or kept file left";
    EXPECT_EQ(updatertest::ModeOf(Program("quillo")), 0755u);
}

TEST_F(InstallerTest, AMissingSourceChangesNothing) {
    const auto before = updatertest::Snapshot(dir_.path() + "/program");
    // With the third source gone, the failure must be found before any target is touched, so the
    // folder still matches its first snapshot.
    fs::remove(Download("extra.dat"));
    InstallResult result = InstallAtomically(Items(), cancel_);
    EXPECT_EQ(result.kind, InstallResult::Kind::failed);
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program"), before);
}

TEST_F(InstallerTest, CancelBeforeCommitChangesNothing) {
    const auto before = updatertest::Snapshot(dir_.path() + "/program");
    // The flag is already set when the call starts, so the install must stop without changing any
    // target.
    cancel_ = true;
    EXPECT_EQ(InstallAtomically(Items(), cancel_).kind, InstallResult::Kind::cancelled);
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program"), before);
}

TEST_F(InstallerTest, WritableProbeLeavesNothingBehind) {
    // Program("") ends in "/program/", so dropping the last character gives the folder path
    // without its trailing slash.
    EXPECT_TRUE(FolderIsWritable(Program("").substr(0, Program("").size() - 1)));
    EXPECT_FALSE(FolderIsWritable(dir_.path() + "/missing"));
    // Only quillo and data.txt may remain, which shows the probe removed whatever it wrote.
    EXPECT_EQ(updatertest::Snapshot(dir_.path() + "/program").size(), 2u);
}

}  // namespace
}  // namespace updater
