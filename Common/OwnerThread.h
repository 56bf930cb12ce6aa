// The thread that owns an engine's state. Debug builds (NDEBUG not defined) abort when a
// function meant for that thread runs on another one; release builds check nothing.
//
// An owner is bound by the engine's thread when it starts and released when it ends. While
// nobody is bound (the engine's thread is not running, as when a test drives the engine by
// hand), any thread passes.
#pragma once

#include <atomic>
#include <thread>

namespace COMM {

class OwnerThread {
public:
    // The calling thread becomes the owner.
    void Bind() { owner_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // The calling thread becomes the owner unless another one is; for threads that an engine
    // does not start itself (a transport's, which first shows itself by delivering).
    void BindIfUnbound() {
        std::thread::id none;
        owner_.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Release() { owner_.store(std::thread::id(), std::memory_order_relaxed); }
    // True on the owner, and on any thread while nobody is bound.
    bool IsOwner() const {
        const std::thread::id owner = owner_.load(std::memory_order_relaxed);
        return owner == std::thread::id() || owner == std::this_thread::get_id();
    }
    // `where` names the function in the message.
    void AssertOwner(const char* where) const {
#ifndef NDEBUG
        if (!IsOwner()) {
            Fail(where);
        }
#else
        (void)where;
#endif
    }

private:
    [[noreturn]] static void Fail(const char* where);

    std::atomic<std::thread::id> owner_{};
};

}  // namespace COMM
