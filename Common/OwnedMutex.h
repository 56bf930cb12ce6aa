// A mutex that knows whether the calling thread holds it, so that code which must never run
// under it (a call into another engine) can say so and be checked. Lockable like std::mutex.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace COMM {

class OwnedMutex {
public:
    void lock() {
        mutex_.lock();
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!mutex_.try_lock()) {
            return false;
        }
        holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        holder_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    // Only the holder ever writes its own id here, so the answer is exact for the caller.
    bool HeldByThisThread() const {
        return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
};

}  // namespace COMM
