// The child reaper: ended children are collected (no zombie stays), and its owner goes away
// without waiting for a child that still runs.
#include "platform/ChildReaper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp so each child gets the test's environment.
extern char** environ;

namespace {

// Starts `program` with its standard input from `stdinFd` (-1: inherited).
pid_t Spawn(std::vector<std::string> argv, int stdinFd = -1) {
    // argv is taken by value, so the pointers into its strings stay valid until the spawn.
    // posix_spawnp needs a null-terminated array.
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) {
        // In the child, the given descriptor becomes standard input (descriptor 0).
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH for raw[0] and returns an error number instead of setting errno.
    // Any error maps to -1.
    const int error = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Polls Pending every 5 ms, for at most 30 seconds. Returns false on timeout.
bool WaitUntilNothingPending(const ChildReaper& reaper) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reaper.Pending() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(ChildReaper, ChildrenThatEndAreCollected) {
    ChildReaper reaper;
    std::vector<pid_t> pids;
    for (const char* program : {"true", "false", "true"}) {
        const pid_t pid = Spawn({program});
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(reaper.Adopt(pid));
        pids.push_back(pid);
    }
    ASSERT_TRUE(WaitUntilNothingPending(reaper));
    for (pid_t pid : pids) {
        int status = 0;
        errno = 0;
        // A zombie would give its pid here and a running child 0. -1 with ECHILD means the reaper
        // already collected it.
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1) << "child " << pid << " was left unreaped";
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(ChildReaper, EachEndIsReportedWithItsStatus) {
    ChildReaper reaper;
    std::mutex lock;
    std::map<pid_t, int> codes;
    for (const char* program : {"true", "false"}) {
        const pid_t pid = Spawn({program});
        ASSERT_GT(pid, 0);
        // pid is captured by value because the loop variable changes. The map is written under the
        // lock because the test thread reads it meanwhile.
        ASSERT_TRUE(reaper.Adopt(pid, [&, pid](int status) {
            std::lock_guard<std::mutex> hold(lock);
            codes[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock<std::mutex> hold(lock);
    while (codes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // The lock is released while sleeping so the callbacks can record their codes.
        hold.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hold.lock();
    }
    ASSERT_EQ(codes.size(), 2u);
    // Map order follows pid, which is not known in advance. The sum 0 + 1 is the same in either
    // order.
    EXPECT_EQ(codes.begin()->second + std::next(codes.begin())->second, 1) << "one 0 (true), one 1 (false)";
}

TEST(ChildReaper, TheOwnerGoesAwayWithoutWaitingForAChildThatStillRuns) {
    int pipeFds[2];
    // Close-on-exec, so that the child holds only its standard input and sees it close.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    // cat runs until its input closes, which only this test does, after the reaper is gone.
    const pid_t pid = Spawn({"cat"}, pipeFds[0]);
    ::close(pipeFds[0]);
    ASSERT_GT(pid, 0);
    {
        // The reaper is destroyed while cat still runs. Its destructor must return without waiting
        // for or collecting the child.
        ChildReaper reaper;
        ASSERT_TRUE(reaper.Adopt(pid));
        EXPECT_EQ(reaper.Pending(), 1);
    }
    ::close(pipeFds[1]);
    int status = 0;
    // Only the test's own waitpid may collect cat. If the reaper had taken it, this would return
    // -1.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid) << "the child is still ours to collect";
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(ChildReaper, AProcessThatIsNotOurChildIsRefused) {
    ChildReaper reaper;
    // -1 names no child, so Adopt refuses it and nothing is counted as pending.
    EXPECT_FALSE(reaper.Adopt(-1));
    EXPECT_EQ(reaper.Pending(), 0);
}

}  // namespace
