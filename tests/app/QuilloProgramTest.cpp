// The quillo program itself: a first start creates its data folder, logs and settings file and
// keeps running; a second start asks the first to show itself and ends; SIGTERM ends the first
// cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/InstanceLock.h"
#include "tests/support/PeerProcess.h"

namespace {

using namespace std::chrono_literals;

TEST(QuilloProgram, SecondStartRaisesTheFirstAndEnds) {
    testsupport::TempDir root;
    const std::string data = root.File("docs/QUILLO/sys data");
    const std::map<std::string, std::string> env = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"QUILLO_DATA_DIR", data},
        {"XDG_RUNTIME_DIR", root.path()},
        {"XDG_CONFIG_HOME", root.File("config")},
        {"QUILLO_TEST_MSGBOX", root.File("boxes.txt")},
    };
    const std::string program = QUILLO_BINARY_DIR "/app/quillo";

    testsupport::PeerProcess first;
    ASSERT_TRUE(first.Start({program}, root.File("first.out"), env, root.path()));
    // Started: it holds the single-instance lock (which records its pid) and made its settings file.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    struct stat preset {};
    while (std::chrono::steady_clock::now() < deadline &&
           (platform::ReadLockFilePid(root.File("Quillo_Ex.lock")) != first.pid() ||
            ::stat((data + "/PRESET.DAT").c_str(), &preset) != 0)) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(platform::ReadLockFilePid(root.File("Quillo_Ex.lock")), first.pid()) << first.Log();
    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(::stat((data + "/IM.dat").c_str(), &st), 0);
    ASSERT_EQ(::stat((data + "/PRESET.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    testsupport::PeerProcess second;
    ASSERT_TRUE(second.Start({program}, root.File("second.out"), env, root.path()));
    EXPECT_EQ(second.Wait(20s), 0) << second.Log();
    // No box pointing at a tray that may not exist: the running instance shows itself.
    EXPECT_EQ(testsupport::ReadTextFile(root.File("boxes.txt")), "");
    const auto knocked = [&] {
        return testsupport::ReadTextFile(data + "/talk.dat")
                   .find("A second start asked this instance to show itself.") != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until && !knocked()) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(knocked()) << testsupport::ReadTextFile(data + "/talk.dat");
    EXPECT_TRUE(first.Running());

    // An instance that cannot be reached (its socket gone): the second start says where it is.
    ASSERT_EQ(::unlink(root.File("Quillo_Ex.sock").c_str()), 0);
    testsupport::PeerProcess third;
    ASSERT_TRUE(third.Start({program}, root.File("third.out"), env, root.path()));
    EXPECT_EQ(third.Wait(20s), 0) << third.Log();
    EXPECT_EQ(testsupport::ReadTextFile(root.File("boxes.txt")),
              "Quillo\t程序检测到Quillo已经在运行中，您可以通过系统右下角托盘区找到程序入口。\t40\n");
    EXPECT_TRUE(first.Running());

    ::kill(first.pid(), SIGTERM);
    EXPECT_EQ(first.Wait(20s), 0) << first.Log();
    // The settings were saved at the end of the run.
    EXPECT_NE(testsupport::ReadTextFile(data + "/PRESET.DAT").find(" [SETTINGS]\r\n AutoRun=0\r\n"),
              std::string::npos);
    EXPECT_NE(testsupport::ReadTextFile(data + "/talk.dat").find("Asked to quit."), std::string::npos);
}

}  // namespace
