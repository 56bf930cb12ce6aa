// The updater hand-back: only the updater's new image in the program folder is installed, by a
// copy and a rename; the image goes only once it is installed.
#include "app/UpdaterHandover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/Log.h"
#include "tests/support/PeerProcess.h"

namespace {

// Each test gets a fresh program folder and a separate folder elsewhere. The image and the updater
// live in the program folder, while the talk log lives elsewhere, so the program folder holds only
// what each test writes.
class Handover : public ::testing::Test {
protected:
    testsupport::TempDir program;
    testsupport::TempDir elsewhere;
    // Members are initialised in declaration order, so program and elsewhere must stay declared
    // above these three paths, which call File on them.
    std::string image = program.File("mendFast.ex.bak");
    std::string updater = program.File("mendfast");
    std::string log = elsewhere.File("talk.dat");

    // The log is opened before each test, so ReadTextFile(log) returns exactly what ReplaceUpdater
    // wrote; an empty string means nothing was logged.
    void SetUp() override { ASSERT_TRUE(OpenTalkLog(log)); }
    void TearDown() override { CloseLogs(); }
    // lstat looks at a symbolic link itself, so the symlink test can check that the link is still
    // there even though the handover does not follow it.
    static bool Exists(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
};

TEST_F(Handover, TheNewImageReplacesTheUpdaterAndIsDeleted) {
    testsupport::WriteTextFile(updater, "old updater");
    testsupport::WriteTextFile(image, "new updater");
    // The image is named relative to the program folder, and the third argument is the program
    // folder too.
    EXPECT_EQ(ReplaceUpdater("mendFast.ex.bak", program.path(), program.path()), UpdaterHandover::replaced);
    EXPECT_EQ(testsupport::ReadTextFile(updater), "new updater");
    EXPECT_FALSE(Exists(image));
    struct stat st {};
    ASSERT_EQ(::stat(updater.c_str(), &st), 0);
    // The installed updater must end up with mode 0755, whatever mode the image was written with.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(testsupport::ReadTextFile(log), "");
    // The absolute form names the same file.
    testsupport::WriteTextFile(image, "newer");
    // An absolute path to the same image is accepted even when the third argument is the other
    // folder.
    EXPECT_EQ(ReplaceUpdater(image, program.path(), elsewhere.path()), UpdaterHandover::replaced);
    EXPECT_EQ(testsupport::ReadTextFile(updater), "newer");
}

TEST_F(Handover, AMissingImageIsLoggedAndTheStartGoesOn) {
    testsupport::WriteTextFile(updater, "old updater");
    // With no image, the result is copyFailed rather than refused; one line is logged and the old
    // updater stays.
    EXPECT_EQ(ReplaceUpdater("mendFast.ex.bak", program.path(), program.path()), UpdaterHandover::copyFailed);
    EXPECT_EQ(testsupport::ReadTextFile(log), "Can't find the mendfast application...\n");
    EXPECT_EQ(testsupport::ReadTextFile(updater), "old updater");
}

TEST_F(Handover, AnythingElseIsRefusedAndLeftAlone) {
    testsupport::WriteTextFile(updater, "old updater");
    testsupport::WriteTextFile(elsewhere.File("mendFast.ex.bak"), "foreign");
    testsupport::WriteTextFile(program.File("quillo.conf"), "precious");
    // Each value names something other than the image in the program folder. The last one climbs
    // out with ".." into the other temporary folder by its base name. All of them must leave the
    // three files as they were.
    const std::string refused[] = {
        elsewhere.File("mendFast.ex.bak"),  // right name, wrong folder
        "quillo.conf",                      // a file of the program folder that is not the image
        "MENDFAST.EX.BAK",                  // names are case-sensitive here
        "../" + elsewhere.path().substr(elsewhere.path().rfind('/') + 1) + "/mendFast.ex.bak",
    };
    for (const std::string& value : refused) {
        EXPECT_EQ(ReplaceUpdater(value, program.path(), program.path()), UpdaterHandover::refused) << value;
    }
    EXPECT_EQ(testsupport::ReadTextFile(updater), "old updater");
    EXPECT_TRUE(Exists(elsewhere.File("mendFast.ex.bak")));
    EXPECT_TRUE(Exists(program.File("quillo.conf")));
}

TEST_F(Handover, ASymbolicLinkIsNotFollowed) {
    testsupport::WriteTextFile(updater, "old updater");
    testsupport::WriteTextFile(elsewhere.File("secret"), "secret");
    ASSERT_EQ(::symlink(elsewhere.File("secret").c_str(), image.c_str()), 0);
    // A symlink in the image's place gives copyFailed, not refused, and is neither followed nor
    // removed.
    EXPECT_EQ(ReplaceUpdater("mendFast.ex.bak", program.path(), program.path()), UpdaterHandover::copyFailed);
    EXPECT_EQ(testsupport::ReadTextFile(updater), "old updater");
    EXPECT_TRUE(Exists(image));
}

TEST_F(Handover, AFailedInstallKeepsTheImageForTheNextStart) {
    testsupport::WriteTextFile(image, "new updater");
    // The updater path is a non-empty folder, so the install step fails after the image was found.
    ASSERT_EQ(::mkdir(updater.c_str(), 0700), 0);  // a folder cannot be replaced by a file
    testsupport::WriteTextFile(updater + "/inside", "x");
    EXPECT_EQ(ReplaceUpdater("mendFast.ex.bak", program.path(), program.path()), UpdaterHandover::copyFailed);
    // A failed install keeps the image and logs the same line as a missing image.
    EXPECT_EQ(testsupport::ReadTextFile(image), "new updater");
    EXPECT_EQ(testsupport::ReadTextFile(log), "Can't find the mendfast application...\n");
}

TEST_F(Handover, TheCommandLineDecides) {
    SetProcessCommandLine({L"quillo"});
    // With no /P, or with /p and no value after it, there is nothing to do.
    EXPECT_EQ(ReplaceUpdaterFromCommandLine(), UpdaterHandover::nothingToDo);
    SetProcessCommandLine({L"quillo", L"/p"});
    EXPECT_EQ(ReplaceUpdaterFromCommandLine(), UpdaterHandover::nothingToDo);
    // Relative to the current folder, which is not this test's program folder: refused.
    SetProcessCommandLine({L"quillo", L"/P", L"/etc/passwd"});
    EXPECT_EQ(ReplaceUpdaterFromCommandLine(), UpdaterHandover::refused);
    // An empty command line still leaves ProgramFolder non-empty.
    SetProcessCommandLine({});
    EXPECT_FALSE(ProgramFolder().empty());
}

}  // namespace
