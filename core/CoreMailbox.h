// The one way into the UI thread. Engines and workers post copied values; the UI thread drains
// them in the order they were posted. Nothing else crosses into the windows.
//
//   any thread:  Post(value) --lock--> append --> wake the UI once per non-empty stretch
//   UI thread:   Drain(handler) --lock--> take the front --unlock--> handle --> next, or stop
//
// A handler that says "stop" leaves the rest queued and wakes the UI again, so the rest is handled
// after whatever else the UI thread has waiting (the SIP event pump stops after a registration
// answer this way).
//
// The entries are values: a SIP event record, an IM event, or a task that carries copies of what it needs. A
// task never holds a pointer into an engine's state; one that needs a window looks it up when it
// runs on the UI thread.
//
// Call() is the one synchronous form: a worker that needs an answer from the UI (a message box
// during the login, say) blocks until the UI thread ran its task, and gives up when it is cancelled
// or the mailbox closes. The UI thread itself runs the task at once.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "sip/stack/SNotifyMsg.h"

// Work for the UI thread with the copied values it needs.
struct UiTask {
    std::function<void()> run;
};

struct IMEvent;

// The values that cross: SIP events, IM events, and tasks.
using CoreEvent = std::variant<SNotifyMsg, std::shared_ptr<const IMEvent>, UiTask>;

class CoreMailbox {
public:
    // Asks the UI thread to call Drain soon; any thread, called without the mailbox's lock held.
    using Waker = std::function<void()>;

    CoreMailbox() = default;
    CoreMailbox(const CoreMailbox&) = delete;
    CoreMailbox& operator=(const CoreMailbox&) = delete;

    // Without a waker (no UI yet, or no more) posts are refused.
    void SetWaker(Waker waker);

    // Any thread. False when the mailbox is closed or has no waker: the value is dropped.
    bool Post(CoreEvent event);

    // UI thread: handles the queued values until none is left or the handler returns false.
    // The first drain makes its thread the mailbox's owner; later drains must run there.
    void Drain(const std::function<bool(CoreEvent&)>& handler);

    // Refuses every later post and drops what is queued (the UI is going away).
    void Close();

    std::size_t Pending() const;
    bool OnOwnerThread() const;
    // Makes the calling thread the owner (the UI thread calls it before any worker can Call).
    void BindOwnerThread();

    // Runs `work` on the UI thread and returns its result; nullopt when `cancelled` was set or the
    // mailbox closed first. On the UI thread itself the work runs at once.
    template <typename R>
    std::optional<R> Call(std::function<R()> work, const std::atomic<bool>& cancelled);

private:
    void Wake();

    mutable std::mutex lock_;
    std::deque<CoreEvent> queue_;
    Waker waker_;
    bool wakePending_ = false;
    bool closed_ = false;
    std::atomic<std::thread::id> owner_{};
};

template <typename R>
std::optional<R> CoreMailbox::Call(std::function<R()> work, const std::atomic<bool>& cancelled) {
    if (OnOwnerThread()) {
        return work();
    }
    struct Answer {
        std::promise<R> promise;
        std::atomic<bool> abandoned{false};
    };
    auto answer = std::make_shared<Answer>();
    std::future<R> result = answer->promise.get_future();
    if (!Post(UiTask{[answer, work = std::move(work)] {
            if (!answer->abandoned.load()) {
                answer->promise.set_value(work());
            }
        }})) {
        return std::nullopt;
    }
    // Polled so that a cancel or a closed mailbox (which drops the task unrun) ends the wait.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (cancelled.load()) {
            answer->abandoned.store(true);
            return std::nullopt;
        }
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_) {
            answer->abandoned.store(true);
            return std::nullopt;
        }
    }
    return result.get();
}
