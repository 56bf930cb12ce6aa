// Owned worker threads: the owner going away cancels the jobs still running and joins them, so
// no job touches anything of the owner's afterwards (run under ThreadSanitizer in CI).
#include "Common/WorkerThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A job that waits until it is cancelled (the pending work), then writes into its ledger.
struct PendingJob {
    std::mutex lock;
    std::condition_variable wake;
    bool cancelled = false;
    bool started = false;
    int writesAfterCancel = 0;

    void Run() {
        std::unique_lock<std::mutex> g(lock);
        started = true;
        wake.notify_all();
        wake.wait_for(g, std::chrono::seconds(30), [&] { return cancelled; });
        ++writesAfterCancel;  // a data race under TSan if the owner did not join us
    }
    void Cancel() {
        std::lock_guard<std::mutex> g(lock);
        cancelled = true;
        wake.notify_all();
    }
    void WaitStarted() {
        std::unique_lock<std::mutex> g(lock);
        wake.wait_for(g, std::chrono::seconds(30), [&] { return started; });
    }
};

TEST(WorkerThreads, DestroyingTheOwnerCancelsPendingJobsAndJoinsThem) {
    constexpr int kJobs = 4;
    PendingJob jobs[kJobs];
    {
        COMM::WorkerThreads owner;
        for (PendingJob& job : jobs) {
            owner.Start([&job] { job.Run(); }, [&job] { job.Cancel(); });
        }
        for (PendingJob& job : jobs) {
            job.WaitStarted();
        }
        EXPECT_EQ(owner.Running(), kJobs);
    }
    // Read without the jobs' locks: only a joined thread makes this safe.
    for (const PendingJob& job : jobs) {
        EXPECT_TRUE(job.cancelled);
        EXPECT_EQ(job.writesAfterCancel, 1);
    }
}

TEST(WorkerThreads, AJobThatEndedIsNotCancelledAndTheOwnerStartsAgainAfterStopAll) {
    COMM::WorkerThreads owner;
    std::atomic<int> runs{0};
    std::atomic<int> cancels{0};
    owner.Start([&] { ++runs; }, [&] { ++cancels; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (owner.Running() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(owner.Running(), 0);
    owner.StopAll();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(cancels.load(), 0);

    PendingJob job;
    owner.Start([&job] { job.Run(); }, [&job] { job.Cancel(); });
    job.WaitStarted();
    owner.StopAll();
    EXPECT_EQ(job.writesAfterCancel, 1);
    EXPECT_EQ(owner.Running(), 0);
}

}  // namespace
