// Receiver lists, with calls under way counted on the receiver so that detach and destruction
// never race a notification.
#include "app/MsgTrigger.h"

#include <algorithm>
#include <utility>

struct CMsgTrigger::Shared {
    std::mutex lock;
    std::vector<CMsgReceiver*> receivers;
};

std::shared_ptr<CMsgTrigger::Shared> CMsgTrigger::MakeShared() {
    return std::make_shared<Shared>();
}

CMsgTrigger::~CMsgTrigger() {
    // Every still attached receiver hears that the trigger goes, once. Each is taken off the list
    // before its call; the call counts as under way until the receiver has also forgotten this
    // trigger, so a receiver being destroyed meanwhile waits for it.
    const auto self = std::this_thread::get_id();
    for (;;) {
        CMsgReceiver* receiver = nullptr;
        {
            std::lock_guard guard(shared_->lock);
            if (shared_->receivers.empty()) {
                break;
            }
            receiver = shared_->receivers.front();
            shared_->receivers.erase(shared_->receivers.begin());
            receiver->BeginCall(self);
        }
        receiver->OnTrigger(e_trigger_gone, this, 0);
        // Receivers that override OnTrigger may ignore e_trigger_gone: forget this trigger for them.
        receiver->Forget(this);
        receiver->EndCall(self);
    }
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

bool CMsgTrigger::DetachFrom(const std::shared_ptr<Shared>& shared, CMsgReceiver* receiver) {
    std::lock_guard guard(shared->lock);
    auto& list = shared->receivers;
    const auto found = std::find(list.begin(), list.end(), receiver);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

void CMsgTrigger::Detach(CMsgReceiver* receiver) {
    if (!receiver) {
        return;
    }
    DetachFrom(shared_, receiver);
    receiver->Forget(this);
    receiver->WaitUntilIdle();
}

bool CMsgTrigger::Notify(int kind, void* data) {
    std::vector<CMsgReceiver*> snapshot;
    {
        std::lock_guard guard(shared_->lock);
        snapshot = shared_->receivers;
    }
    const auto self = std::this_thread::get_id();
    for (CMsgReceiver* receiver : snapshot) {
        {
            std::lock_guard guard(shared_->lock);
            auto& list = shared_->receivers;
            if (std::find(list.begin(), list.end(), receiver) == list.end()) {
                continue;  // detached since the snapshot was taken
            }
            // Still listed, so still alive; from here on it waits for this call before it goes.
            receiver->BeginCall(self);
        }
        receiver->OnTrigger(kind, data, 0);
        receiver->EndCall(self);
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

void CMsgReceiver::BeginCall(std::thread::id caller) {
    std::lock_guard guard(triggersLock_);
    callers_.push_back(caller);
}

void CMsgReceiver::EndCall(std::thread::id caller) {
    std::lock_guard guard(triggersLock_);
    callers_.erase(std::find(callers_.begin(), callers_.end(), caller));
    // Notified under the lock: a waiter may destroy this object as soon as the lock is free.
    idle_.notify_all();
}

void CMsgReceiver::WaitUntilIdle() {
    // A receiver that detaches from inside its own handler must not wait for itself.
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(triggersLock_);
    idle_.wait(guard, [&] {
        return std::all_of(callers_.begin(), callers_.end(),
                           [&](std::thread::id caller) { return caller == self; });
    });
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
                break;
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
    WaitUntilIdle();
}

bool CMsgReceiver::IsAttachedTo(const CMsgTrigger* trigger) const {
    std::lock_guard guard(triggersLock_);
    return std::any_of(triggers_.begin(), triggers_.end(),
                       [&](const Link& link) { return link.trigger == trigger; });
}
