// Ending the main program through its single-instance lock, and only that program.
#include "updater/MainInstance.h"

#include "UpdaterTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MainInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.File("run"));
        fs::create_directories(dir_.File("program"));
        fs::copy_file(STUB_QUILLO, Program());
    }
    std::string Lock() const { return dir_.File("run/Quillo_Ex.lock"); }
    std::string Program() const { return dir_.File("program/quillo"); }
    // Starts a copy of the stub and waits until it holds the lock with its pid in it.
    bool StartMain(testsupport::PeerProcess& process, const std::string& path, bool ignoreTerm = false) {
        std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", dir_.File("run")},
                                                  {"STUB_RECORD", dir_.File("record")}};
        if (ignoreTerm)
            env["STUB_IGNORE_TERM"] = "1";
        if (!process.Start({path}, dir_.File("stub.log"), env))
            return false;
        return updatertest::WaitForLockHolder(Lock(), process.pid());
    }

    testsupport::TempDir dir_;
};

TEST_F(MainInstanceTest, EndsTheMainProgramOfThisFolder) {
    testsupport::PeerProcess main;
    ASSERT_TRUE(StartMain(main, Program()));
    // The grace is long so that a slow machine never turns the polite request into a kill.
    EXPECT_EQ(EndMainProgram(Lock(), Program(), 30s), EndMainResult::ended);
    EXPECT_EQ(main.Wait(30s), 0) << "ended by SIGTERM, so it could close down";
    EXPECT_FALSE(InstanceLockHeld(Lock()));
    EXPECT_NE(testsupport::ReadTextFile(dir_.File("record")).find("terminated"), std::string::npos);
}

TEST_F(MainInstanceTest, KillsAMainProgramThatIgnoresTheRequest) {
    testsupport::PeerProcess main;
    ASSERT_TRUE(StartMain(main, Program(), true));
    EXPECT_EQ(EndMainProgram(Lock(), Program(), 300ms), EndMainResult::ended);
    EXPECT_FALSE(InstanceLockHeld(Lock()));
}

TEST_F(MainInstanceTest, LeavesOtherProgramsAlone) {
    // The same program file in another folder, and a file of another name, are not this main program.
    fs::create_directories(dir_.File("elsewhere"));
    fs::copy_file(STUB_QUILLO, dir_.File("elsewhere/quillo"));
    fs::copy_file(STUB_QUILLO, dir_.File("program/Quillo"));
    for (const std::string& path : {dir_.File("elsewhere/quillo"), dir_.File("program/Quillo")}) {
        testsupport::PeerProcess other;
        ASSERT_TRUE(StartMain(other, path));
        EXPECT_EQ(EndMainProgram(Lock(), Program(), 300ms), EndMainResult::notOurs) << path;
        EXPECT_TRUE(other.Running()) << path;
    }
}

TEST_F(MainInstanceTest, NoHolderAndUnreadablePid) {
    EXPECT_EQ(EndMainProgram(Lock(), Program(), 100ms), EndMainResult::notRunning) << "no lock file";
    ASSERT_TRUE(testsupport::WriteTextFile(Lock(), "12345\n"));
    EXPECT_EQ(EndMainProgram(Lock(), Program(), 100ms), EndMainResult::notRunning) << "file but no holder";

    for (const char* text : {"", "abc", "1", "-5", "99999999999"}) {
        ASSERT_TRUE(testsupport::WriteTextFile(Lock(), text));
        EXPECT_FALSE(InstanceLockPid(Lock())) << text;
    }
}

}  // namespace
}  // namespace updater
