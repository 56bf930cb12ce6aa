// The one hand-over from the XMPP thread to the IM panel: handlers give their events to this.
// Owner: the session thread (IMSession binds it while it runs); handlers post from nowhere else.
#pragma once

#include <atomic>
#include <memory>

#include "Common/OwnerThread.h"
#include "im/session/IMEvent.h"

class IMEventPoster {
public:
    explicit IMEventPoster(IMEventReceiver* receiver = nullptr) : receiver_(receiver) {}
    void SetReceiver(IMEventReceiver* receiver) { receiver_.store(receiver); }
    // Hands the event over; without a receiver (or when it refuses) the event is dropped.
    void Post(std::unique_ptr<IMEvent> event) {
        owner_.AssertOwner("IMEventPoster::Post");
        if (IMEventReceiver* r = receiver_.load()) {
            r->PostIMEvent(std::move(event));
        }
    }
    static std::unique_ptr<IMEvent> Make(IMEventKind kind) {
        auto event = std::make_unique<IMEvent>();
        event->kind = kind;
        return event;
    }

    // The session thread, while it runs.
    COMM::OwnerThread& owner() { return owner_; }

private:
    std::atomic<IMEventReceiver*> receiver_;
    COMM::OwnerThread owner_;
};
