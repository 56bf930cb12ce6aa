// Work handed from a worker thread to a window's UI thread: closures queued under a lock, one
// posted window message per closure, drained by the window's handler.
//
// Workers hold the queue by shared_ptr, so they may post after the window is gone: the window
// closes the queue in its destructor, which drops what is pending and refuses what comes later.
// Call() blocks the worker until the UI thread has run the closure; it gives up when the worker
// is cancelled or the queue is closed, so a worker never waits on a window that is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class UiCallQueue {
public:
    // poster: posts the drain message to the window; false when the window is gone.
    explicit UiCallQueue(std::function<bool()> poster) : poster_(std::move(poster)) {}

    // Any thread. False when the queue is closed or the window is gone.
    bool Post(std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) {
            return false;
        }
        queue_.push_back(std::move(work));
        if (!poster_ || !poster_()) {
            queue_.pop_back();
            return false;
        }
        return true;
    }

    // UI thread: runs the queued closures in order (without the lock).
    void Drain() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (queue_.empty()) {
                    return;
                }
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    // UI thread, from the window's destructor.
    void Close() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
            dropped.swap(queue_);
        }
    }

    // Worker thread only: runs `work` on the UI thread and returns its result; nullopt when the
    // worker was cancelled or the window went away first.
    template <typename R>
    std::optional<R> Call(std::function<R()> work, const std::atomic<bool>& cancelled) {
        auto promise = std::make_shared<std::promise<R>>();
        auto abandoned = std::make_shared<std::atomic<bool>>(false);
        std::future<R> answer = promise->get_future();
        if (!Post([promise, abandoned, work = std::move(work)] {
                if (!abandoned->load()) {
                    promise->set_value(work());
                }
            })) {
            return std::nullopt;
        }
        while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (cancelled.load()) {
                abandoned->store(true);
                return std::nullopt;
            }
        }
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return std::nullopt;  // dropped by Close()
        }
    }

private:
    std::function<bool()> poster_;
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};
