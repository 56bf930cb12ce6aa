// Receiver lists with per-call busy marks so that detach and destruction never race a notification.
#include "app/MsgTrigger.h"

#include <algorithm>
#include <utility>

struct CMsgTrigger::Shared {
    std::mutex lock;
    std::condition_variable idle;
    std::vector<CMsgReceiver*> receivers;
    // Receivers being called right now, with the calling thread.
    std::vector<std::pair<CMsgReceiver*, std::thread::id>> busy;
};

std::shared_ptr<CMsgTrigger::Shared> CMsgTrigger::MakeShared() {
    return std::make_shared<Shared>();
}

CMsgTrigger::~CMsgTrigger() {
    Notify(e_trigger_gone, this);
    // Receivers that override OnTrigger may ignore e_trigger_gone: forget this trigger for them
    // too. Under the list lock, a receiver still listed cannot have finished detaching, so it
    // is still alive.
    std::lock_guard guard(shared_->lock);
    for (CMsgReceiver* receiver : shared_->receivers) {
        receiver->Forget(this);
    }
    shared_->receivers.clear();
}

void CMsgTrigger::Attach(CMsgReceiver* receiver) {
    if (!receiver) {
        return;
    }
    std::lock_guard guard(shared_->lock);
    auto& list = shared_->receivers;
    if (std::find(list.begin(), list.end(), receiver) != list.end()) {
        return;
    }
    list.push_back(receiver);
    std::lock_guard own(receiver->triggersLock_);
    receiver->triggers_.push_back({this, shared_});
}

void CMsgTrigger::DetachFrom(const std::shared_ptr<Shared>& shared, CMsgReceiver* receiver) {
    std::unique_lock guard(shared->lock);
    auto& list = shared->receivers;
    list.erase(std::remove(list.begin(), list.end(), receiver), list.end());
    // A receiver that detaches from inside its own handler must not wait for itself.
    const auto self = std::this_thread::get_id();
    shared->idle.wait(guard, [&] {
        return std::none_of(shared->busy.begin(), shared->busy.end(), [&](const auto& entry) {
            return entry.first == receiver && entry.second != self;
        });
    });
}

void CMsgTrigger::Detach(CMsgReceiver* receiver) {
    if (!receiver) {
        return;
    }
    DetachFrom(shared_, receiver);
    receiver->Forget(this);
}

bool CMsgTrigger::Notify(int kind, void* data) {
    // Keeps the list state alive even if the trigger goes during a call (it must not, but a
    // receiver's handler is outside our control).
    const std::shared_ptr<Shared> shared = shared_;
    std::vector<CMsgReceiver*> snapshot;
    {
        std::lock_guard guard(shared->lock);
        snapshot = shared->receivers;
    }
    const auto self = std::this_thread::get_id();
    for (CMsgReceiver* receiver : snapshot) {
        {
            std::lock_guard guard(shared->lock);
            auto& list = shared->receivers;
            if (std::find(list.begin(), list.end(), receiver) == list.end()) {
                continue;  // detached since the snapshot was taken
            }
            shared->busy.emplace_back(receiver, self);
        }
        receiver->OnTrigger(kind, data, 0);
        {
            std::lock_guard guard(shared->lock);
            auto& busy = shared->busy;
            busy.erase(std::find(busy.begin(), busy.end(), std::make_pair(receiver, self)));
        }
        shared->idle.notify_all();
    }
    return true;
}

bool CMsgTrigger::PostResponse(HttpRsp* response, const HttpReqType* requestType) {
    TriggerEvent event{1, this, requestType, response};
    return Notify(e_response, &event);
}

std::size_t CMsgTrigger::ReceiverCount() const {
    std::lock_guard guard(shared_->lock);
    return shared_->receivers.size();
}

CMsgReceiver::~CMsgReceiver() {
    DetachAll();
}

void CMsgReceiver::Forget(const CMsgTrigger* trigger) {
    std::lock_guard guard(triggersLock_);
    triggers_.erase(std::remove_if(triggers_.begin(), triggers_.end(),
                                   [&](const Link& link) { return link.trigger == trigger; }),
                    triggers_.end());
}

bool CMsgReceiver::OnTrigger(int kind, void* data, int /*reserved*/) {
    switch (kind) {
        case e_trigger_gone:
            Forget(static_cast<CMsgTrigger*>(data));
            return true;
        case e_response: {
            auto* event = static_cast<TriggerEvent*>(data);
            return OnMessage(event->one, event->trigger, event->requestType, event->response);
        }
        default:
            return false;
    }
}

bool CMsgReceiver::OnMessage(int, CMsgTrigger*, const HttpReqType*, HttpRsp*) {
    return false;
}

void CMsgReceiver::DetachAll() {
    for (;;) {
        Link link;
        {
            std::lock_guard guard(triggersLock_);
            if (triggers_.empty()) {
                return;
            }
            link = triggers_.front();
        }
        // Through the shared state, never the trigger object: the trigger may be going right now.
        CMsgTrigger::DetachFrom(link.shared, this);
        std::lock_guard guard(triggersLock_);
        triggers_.erase(std::remove_if(triggers_.begin(), triggers_.end(),
                                       [&](const Link& l) { return l.shared == link.shared; }),
                        triggers_.end());
    }
}

bool CMsgReceiver::IsAttachedTo(const CMsgTrigger* trigger) const {
    std::lock_guard guard(triggersLock_);
    return std::any_of(triggers_.begin(), triggers_.end(),
                       [&](const Link& link) { return link.trigger == trigger; });
}
