// A second start reaches the running instance through its private socket.
#include "platform/InstanceSignal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

// This is the same fixture as the lock tests, so the socket file lands at "<name>.sock" in a fresh
// runtime folder.
class InstanceSignalTest : public ::testing::Test {
protected:
    testsupport::TempDir runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(InstanceSignalTest, EverySecondStartIsOneRequestAndTheSocketIsPrivate) {
    // Before Listen nobody is there to connect to, so signalling returns false.
    EXPECT_FALSE(platform::SignalRunningInstance("Quillo_Ex")) << "nothing listens yet";
    platform::InstanceListener listener;
    ASSERT_TRUE(listener.Listen("Quillo_Ex"));
    ASSERT_GE(listener.Fd(), 0);
    EXPECT_EQ(platform::InstanceSocketPath("Quillo_Ex"), runtime.File("Quillo_Ex.sock"));
    struct stat st {};
    // lstat is used so the check looks at the socket file itself. A zero result for mode & 0077
    // means no group or other permission bits are set.
    ASSERT_EQ(::lstat(runtime.File("Quillo_Ex.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u) << "only the user may connect";

    // TakeRequests drains the pending connections and returns how many there were; with none
    // waiting it returns 0 at once. Two signals give 2, and a second drain gives 0, so each
    // request is counted exactly once.
    EXPECT_EQ(listener.TakeRequests(), 0) << "never blocks when none waits";
    EXPECT_TRUE(platform::SignalRunningInstance("Quillo_Ex"));
    EXPECT_TRUE(platform::SignalRunningInstance("Quillo_Ex"));
    EXPECT_EQ(listener.TakeRequests(), 2);
    EXPECT_EQ(listener.TakeRequests(), 0);

    // From another process of the same user too.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child exits with 0 only if its signal succeeded. The parent reaps it before draining, so
    // the child's request is already waiting.
    if (child == 0) {
        ::_exit(platform::SignalRunningInstance("Quillo_Ex") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listener.TakeRequests(), 1);

    // Close sets Fd back to -1 and removes the socket file, after which signalling fails again.
    listener.Close();
    EXPECT_EQ(listener.Fd(), -1);
    EXPECT_NE(::lstat(runtime.File("Quillo_Ex.sock").c_str(), &st), 0) << "the socket file goes";
    EXPECT_FALSE(platform::SignalRunningInstance("Quillo_Ex"));
}

TEST_F(InstanceSignalTest, ASocketAnEndedInstanceLeftIsReplacedAndOtherFilesAreKept) {
    {
        // A killed instance leaves its socket file behind, and nobody listens on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtime.File("Quillo_Ex.sock");
        // The zero-initialised address supplies the terminating NUL after the copied path. bind
        // creates the socket file, and closing without unlinking leaves that file behind with no
        // listener on it.
        std::memcpy(address.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    // Connecting to the leftover socket fails, so the signal reports false. Listen then replaces
    // the file, and the next signal arrives as one request.
    EXPECT_FALSE(platform::SignalRunningInstance("Quillo_Ex"));
    platform::InstanceListener next;
    ASSERT_TRUE(next.Listen("Quillo_Ex")) << "a left socket file is replaced";
    EXPECT_TRUE(platform::SignalRunningInstance("Quillo_Ex"));
    EXPECT_EQ(next.TakeRequests(), 1);
    next.Close();

    // A file that is no socket is not the instance's: it is left alone and no listening happens.
    std::ofstream(runtime.File("Other.sock")) << "data";
    // "Other.sock" is a plain file. Listen must return false, and the file must keep its content.
    platform::InstanceListener refused;
    EXPECT_FALSE(refused.Listen("Other"));
    std::ifstream kept(runtime.File("Other.sock"));
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "data");
}

TEST_F(InstanceSignalTest, APathTooLongForASocketFailsCleanly) {
    // A folder name of 120 characters alone is longer than sun_path can hold, so both Listen and
    // signalling must report false.
    const std::string deep = runtime.path() + "/" + std::string(120, 'x');
    ScopedEnv longEnv{"XDG_RUNTIME_DIR", deep};
    platform::InstanceListener listener;
    EXPECT_FALSE(listener.Listen("Quillo_Ex"));
    EXPECT_FALSE(platform::SignalRunningInstance("Quillo_Ex"));
}

}  // namespace
