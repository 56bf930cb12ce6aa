// A stand-in for the IM panel: keeps every event the session hands over and lets a test wait
// for the one it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "im/session/IMEvent.h"

class CollectingReceiver : public IMEventReceiver {
public:
    bool PostIMEvent(std::unique_ptr<IMEvent> event) override {
        {
            std::lock_guard<std::mutex> lk(lock_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
        return true;
    }

    // Waits for the first event not yet taken that matches; removes and returns it (null on timeout).
    // The default deadline is for events that must come; a loaded machine is slow, not silent.
    std::unique_ptr<IMEvent> Take(const std::function<bool(const IMEvent&)>& match,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lk(lock_);
        std::unique_ptr<IMEvent> found;
        changed_.wait_for(lk, timeout, [&] {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if (match(**it)) {
                    found = std::move(*it);
                    events_.erase(it);
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::unique_ptr<IMEvent> TakeKind(int kind,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return Take([kind](const IMEvent& e) { return e.kind == kind; }, timeout);
    }
    std::size_t Count(int kind) {
        std::lock_guard<std::mutex> lk(lock_);
        std::size_t n = 0;
        for (const auto& e : events_) {
            n += e->kind == kind;
        }
        return n;
    }
    std::vector<std::unique_ptr<IMEvent>> TakeAll() {
        std::lock_guard<std::mutex> lk(lock_);
        return std::move(events_);
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<IMEvent>> events_;
};
