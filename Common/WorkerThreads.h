// Threads that their owner starts and joins. Each runs one job, which is told to give up through
// the cancel action it was started with. Threads whose job ended are joined when the next job
// starts; StopAll (and the destructor) cancels every job still running and joins every thread,
// so no job runs after its owner is gone. A job must not stop or destroy its own owner.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace COMM {

class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs job on a new thread; cancel may be called (on another thread) while job runs.
    void Start(std::function<void()> job, std::function<void()> cancel);
    // Cancels the jobs still running and joins every thread; later Starts work again.
    void StopAll();
    // Jobs started whose thread has not finished them yet.
    int Running() const;

private:
    struct Worker {
        std::thread thread;
        std::function<void()> cancel;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    // Lock held: joins (and forgets) the threads whose job ended.
    void JoinFinished();

    mutable std::mutex lock_;
    std::vector<Worker> workers_;
};

}  // namespace COMM
