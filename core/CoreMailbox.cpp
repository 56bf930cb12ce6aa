// The mailbox into the UI thread.
#include "core/CoreMailbox.h"

#include <cassert>

// Clearing wakePending_ lets the next post wake the new waker even if the old one still owed a
// drain.
void CoreMailbox::SetWaker(Waker waker) {
    std::lock_guard<std::mutex> hold(lock_);
    waker_ = std::move(waker);
    wakePending_ = false;
}

// Only the first post after a drain calls the waker; later posts just append. Three posts before
// the UI drains cause one wake. The waker runs after the lock is released.
bool CoreMailbox::Post(CoreEvent event) {
    Waker wake;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_ || !waker_) {
            return false;
        }
        queue_.push_back(std::move(event));
        if (wakePending_) {
            return true;
        }
        wakePending_ = true;
        wake = waker_;
    }
    wake();
    return true;
}

// Re-wakes after a stopped drain, only if values remain and no wake is already pending.
void CoreMailbox::Wake() {
    Waker wake;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closed_ || !waker_ || queue_.empty() || wakePending_) {
            return;
        }
        wakePending_ = true;
        wake = waker_;
    }
    wake();
}

// wakePending_ is cleared before any value is taken, so a post made while handling wakes the UI
// again. Each value is taken under the lock and handled outside it, so a handler may post.
void CoreMailbox::Drain(const std::function<bool(CoreEvent&)>& handler) {
    if (owner_.load() == std::thread::id{}) {
        BindOwnerThread();
    }
    assert(OnOwnerThread() && "the mailbox is drained on the UI thread only");
    {
        std::lock_guard<std::mutex> hold(lock_);
        wakePending_ = false;
    }
    for (;;) {
        std::optional<CoreEvent> event;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (queue_.empty()) {
                return;
            }
            event.emplace(std::move(queue_.front()));
            queue_.pop_front();
        }
        if (!handler(*event)) {
            Wake();
            return;
        }
    }
}

// Clearing the waker makes later Post and Wake calls return early.
void CoreMailbox::Close() {
    std::deque<CoreEvent> dropped;  // destroyed outside the lock: a task's copies may be large
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    waker_ = nullptr;
    dropped.swap(queue_);
}

std::size_t CoreMailbox::Pending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

bool CoreMailbox::OnOwnerThread() const {
    return owner_.load() == std::this_thread::get_id();
}

void CoreMailbox::BindOwnerThread() {
    owner_.store(std::this_thread::get_id());
}
