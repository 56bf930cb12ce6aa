// Owned worker threads: started, cancelled and joined by their owner.
#include "Common/WorkerThreads.h"

#include <cassert>
#include <utility>

namespace COMM {

// Cancels and joins every job still running before the members go, so no job outlives the object
// that holds its record.
WorkerThreads::~WorkerThreads() {
    StopAll();
}

void WorkerThreads::Start(std::function<void()> job, std::function<void()> cancel) {
    std::lock_guard<std::mutex> g(lock_);
    // Reaps the threads whose job already ended, so workers_ holds only live or unjoined threads
    // instead of growing with every Start.
    JoinFinished();
    // The flag is shared by the thread and its record, so it stays valid whichever of the two ends
    // first.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), finished] {
        job();
        finished->store(true);
    });
    workers_.push_back(Worker{std::move(thread), std::move(cancel), std::move(finished)});
}

void WorkerThreads::StopAll() {
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The list is taken out under the lock and then cancelled and joined without it, so a job
        // that calls Start or Running while winding down does not block on lock_.
        workers.swap(workers_);
    }
    // Every job hears the cancel first, so they wind down together rather than one by one.
    for (Worker& w : workers) {
        if (w.cancel && !w.finished->load()) {
            w.cancel();
        }
    }
    for (Worker& w : workers) {
        assert(w.thread.get_id() != std::this_thread::get_id() && "a job stopped its own owner");
        w.thread.join();
    }
}

int WorkerThreads::Running() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (const Worker& w : workers_) {
        n += w.finished->load() ? 0 : 1;
    }
    return n;
}

void WorkerThreads::JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load()) {
            // The flag is the thread's last step, so this join waits at most for the thread to
            // return.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace COMM
