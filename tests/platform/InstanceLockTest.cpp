// The single-instance marker: exclusive, testable from outside, and gone with its process.
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>

#include "tests/platform/ScopedEnv.h"
#include "tests/support/PeerProcess.h"

namespace {

// Each test gets a fresh temporary folder as XDG_RUNTIME_DIR, so the lock file lands there.
// Members are built in declaration order, so the folder exists before the variable that names it
// is set.
class InstanceLockTest : public ::testing::Test {
protected:
    testsupport::TempDir runtime;
    ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(InstanceLockTest, OnlyOneHolderAtATime) {
    // Before any Acquire the probe reports the lock free. The lock path is "<name>.lock" directly
    // inside the runtime folder.
    EXPECT_FALSE(platform::IsInstanceLockHeld("Quillo_Ex"));
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire("Quillo_Ex"), platform::InstanceLock::Result::acquired);
    EXPECT_EQ(platform::InstanceLockPath("Quillo_Ex"), runtime.File("Quillo_Ex.lock"));
    EXPECT_TRUE(platform::IsInstanceLockHeld("Quillo_Ex"));
    EXPECT_EQ(platform::ReadInstanceLockPid("Quillo_Ex"), static_cast<long>(::getpid()));

    // A second object in the same process is refused with heldElsewhere, so the lock is exclusive
    // even within one process. The refusal leaves the pid the holder recorded untouched.
    platform::InstanceLock second;
    EXPECT_EQ(second.Acquire("Quillo_Ex"), platform::InstanceLock::Result::heldElsewhere);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(platform::ReadInstanceLockPid("Quillo_Ex"), static_cast<long>(::getpid()))
        << "a refused start must not overwrite the holder's pid";
    // Testing did not take it.
    EXPECT_TRUE(platform::IsInstanceLockHeld("Quillo_Ex"));

    // After Release the probe sees the lock free, and the object that was refused can now acquire
    // it.
    first.Release();
    EXPECT_FALSE(platform::IsInstanceLockHeld("Quillo_Ex"));
    EXPECT_EQ(second.Acquire("Quillo_Ex"), platform::InstanceLock::Result::acquired);
}

TEST_F(InstanceLockTest, AStartDuringAnotherProgramsLookStillTakesTheLock) {
    // Another program (the updater) looks whether the lock is held by taking it shared for a moment.
    const std::string path = platform::InstanceLockPath("Quillo_Ex");
    // This opens the same path read-only, creating it if absent, and holds a shared non-blocking
    // flock on it. The thread drops that hold after about 20 ms, while Acquire is already running,
    // and Acquire is still expected to return acquired.
    const int look = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(look, 0);
    ASSERT_EQ(::flock(look, LOCK_SH | LOCK_NB), 0);
    std::thread lookEnds([look] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(look);
    });
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Quillo_Ex"), platform::InstanceLock::Result::acquired);
    lookEnds.join();
}

TEST_F(InstanceLockTest, TheKernelReleasesTheMarkerOfAKilledProcess) {
    // Through the pipe the child sends one byte, 'y' or 'n', after its Acquire, so the parent only
    // checks once the lock is really held. The child then pauses until it is killed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::InstanceLock lock;
        const char ok = lock.Acquire("Quillo_Ex") == platform::InstanceLock::Result::acquired ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_TRUE(platform::IsInstanceLockHeld("Quillo_Ex"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The child was killed and reaped without calling Release, yet the lock reads as free and can
    // be acquired again.
    EXPECT_FALSE(platform::IsInstanceLockHeld("Quillo_Ex"));
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Quillo_Ex"), platform::InstanceLock::Result::acquired);
}

TEST_F(InstanceLockTest, AnUnusableRuntimeFolderIsAFailureNotAnotherInstance) {
    // The nested ScopedEnv points at a folder that does not exist. Acquire must return failed
    // rather than heldElsewhere, and the probe must not report the lock as held.
    ScopedEnv missing{"XDG_RUNTIME_DIR", runtime.File("no/such/folder")};
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Quillo_Ex"), platform::InstanceLock::Result::failed);
    EXPECT_FALSE(platform::IsInstanceLockHeld("Quillo_Ex"));
}

}  // namespace
