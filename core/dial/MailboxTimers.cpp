// The call's timers: deadlines on a thread, firings on the UI thread.
#include "core/dial/MailboxTimers.h"

#include <vector>

MailboxTimers::MailboxTimers(Post post) : post_(std::move(post)) {
    // The member order post_, shared_, thread_ means Run only starts once both are constructed.
    thread_ = std::thread([this] { Run(); });
}

MailboxTimers::~MailboxTimers() {
    {
        // With timers and the handler cleared, a firing still in the mailbox finds its timer gone,
        // or the Shared itself gone, so no handler runs.
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->quit = true;
        shared_->timers.clear();
        shared_->fire = nullptr;
    }
    shared_->wake.notify_all();
    thread_.join();
}

void MailboxTimers::SetHandler(std::function<void(int id)> fire) {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->fire = std::move(fire);
}

void MailboxTimers::Start(int id, int elapseMs) {
    {
        std::lock_guard<std::mutex> hold(shared_->lock);
        Timer& t = shared_->timers[id];
        // Zero or negative becomes 1 ms, so Start(id, 0) fires on the thread's next pass and then
        // every millisecond until stopped.
        t.period = std::chrono::milliseconds(elapseMs > 0 ? elapseMs : 1);
        t.due = Clock::now() + t.period;
        // A restart takes a fresh generation and clears posted, so a firing posted for the earlier
        // start is dropped in Fire.
        t.generation = shared_->nextGeneration++;
        t.posted = false;
    }
    shared_->wake.notify_all();
}

void MailboxTimers::Stop(int id) {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->timers.erase(id);
}

bool MailboxTimers::Running(int id) {
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->timers.count(id) != 0;
}

void MailboxTimers::Fire(const std::shared_ptr<Shared>& shared, int id, std::uint64_t generation) {
    std::function<void(int)> fire;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        const auto it = shared->timers.find(id);
        if (it == shared->timers.end() || it->second.generation != generation) {
            return;  // stopped or started anew since this firing was posted
        }
        // Cleared before the handler runs, which lets the thread post the next firing.
        it->second.posted = false;
        fire = shared->fire;
    }
    // Called outside the lock, since a handler calling Start or Stop takes it again.
    if (fire) {
        fire(id);
    }
}

void MailboxTimers::Run() {
    std::unique_lock<std::mutex> hold(shared_->lock);
    for (;;) {
        if (shared_->quit) {
            return;
        }
        const Clock::time_point now = Clock::now();
        std::vector<std::pair<int, std::uint64_t>> due;
        Clock::time_point next = Clock::time_point::max();
        for (auto& [id, t] : shared_->timers) {
            // With a 100 ms period due at 100 and a wake at 350, this posts once and sets the next
            // due to 450.
            if (t.due <= now) {
                if (!t.posted) {
                    t.posted = true;
                    due.emplace_back(id, t.generation);
                }
                // The next period counts from now: a late firing does not bring a burst.
                t.due = now + t.period;
            }
            next = std::min(next, t.due);
        }
        if (!due.empty()) {
            // Unlocked so post_ never runs under the lock that Start, Stop and Fire need.
            hold.unlock();
            for (const auto& [id, generation] : due) {
                const bool posted =
                    post_ && post_([weak = std::weak_ptr<Shared>(shared_), id = id, generation = generation] {
                        if (const auto shared = weak.lock()) {
                            Fire(shared, id, generation);
                        }
                    });
                // A failed or absent post clears posted, so the next deadline tries again, unless
                // the timer was restarted meanwhile.
                if (!posted) {
                    std::lock_guard<std::mutex> again(shared_->lock);
                    if (const auto it = shared_->timers.find(id);
                        it != shared_->timers.end() && it->second.generation == generation) {
                        it->second.posted = false;
                    }
                }
            }
            hold.lock();
            // The map may have changed while unlocked, so it is scanned again with a fresh now.
            continue;
        }
        if (next == Clock::time_point::max()) {
            // With no timers, only Start or the destructor wakes the thread; a spurious wake just
            // rescans.
            shared_->wake.wait(hold);
        } else {
            shared_->wake.wait_until(hold, next);
        }
    }
}
