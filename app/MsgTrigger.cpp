// Receiver lists with per-call busy marks so that detach and destruction never race a notification.
#include "app/MsgTrigger.h"

#include <algorithm>

struct CMsgTrigger::Shared {
    std::mutex lock;
    std::condition_variable idle;
    std::vector<CMsgReceiver*> receivers;
    CMsgReceiver* busyReceiver = nullptr;  // the receiver being called right now
    std::thread::id busyThread;
};

std::shared_ptr<CMsgTrigger::Shared> CMsgTrigger::MakeShared() { return std::make_shared<Shared>(); }

CMsgTrigger::~CMsgTrigger() {
    Notify(e_trigger_gone, this);
    // Receivers that override OnTrigger may ignore e_trigger_gone: forget this trigger for them too.
    std::vector<CMsgReceiver*> remaining;
    {
        std::lock_guard guard(shared_->lock);
        remaining.swap(shared_->receivers);
    }
    for (CMsgReceiver* receiver : remaining) {
        std::lock_guard guard(receiver->triggersLock_);
        auto& mine = receiver->triggers_;
        mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
    }
}

void CMsgTrigger::Attach(CMsgReceiver* receiver) {
    if (!receiver) {
        return;
    }
    {
        std::lock_guard guard(shared_->lock);
        auto& list = shared_->receivers;
        if (std::find(list.begin(), list.end(), receiver) != list.end()) {
            return;
        }
        list.push_back(receiver);
    }
    std::lock_guard guard(receiver->triggersLock_);
    receiver->triggers_.push_back(this);
}

void CMsgTrigger::Detach(CMsgReceiver* receiver) {
    {
        std::unique_lock guard(shared_->lock);
        auto& list = shared_->receivers;
        list.erase(std::remove(list.begin(), list.end(), receiver), list.end());
        // A receiver that detaches from inside its own handler must not wait for itself.
        shared_->idle.wait(guard, [&] {
            return shared_->busyReceiver != receiver || shared_->busyThread == std::this_thread::get_id();
        });
    }
    std::lock_guard guard(receiver->triggersLock_);
    auto& mine = receiver->triggers_;
    mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
}

bool CMsgTrigger::Notify(int kind, void* data) {
    std::vector<CMsgReceiver*> snapshot;
    {
        std::lock_guard guard(shared_->lock);
        snapshot = shared_->receivers;
    }
    for (CMsgReceiver* receiver : snapshot) {
        {
            std::lock_guard guard(shared_->lock);
            auto& list = shared_->receivers;
            if (std::find(list.begin(), list.end(), receiver) == list.end()) {
                continue;  // detached since the snapshot was taken
            }
            shared_->busyReceiver = receiver;
            shared_->busyThread = std::this_thread::get_id();
        }
        receiver->OnTrigger(kind, data, 0);
        {
            std::lock_guard guard(shared_->lock);
            shared_->busyReceiver = nullptr;
            shared_->busyThread = {};
        }
        shared_->idle.notify_all();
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

CMsgReceiver::~CMsgReceiver() { DetachAll(); }

bool CMsgReceiver::OnTrigger(int kind, void* data, int /*reserved*/) {
    switch (kind) {
        case e_trigger_gone: {
            auto* trigger = static_cast<CMsgTrigger*>(data);
            std::lock_guard guard(triggersLock_);
            triggers_.erase(std::remove(triggers_.begin(), triggers_.end(), trigger), triggers_.end());
            return true;
        }
        case e_response: {
            auto* event = static_cast<TriggerEvent*>(data);
            return OnMessage(event->one, event->trigger, event->requestType, event->response);
        }
        default:
            return false;
    }
}

bool CMsgReceiver::OnMessage(int, CMsgTrigger*, const HttpReqType*, HttpRsp*) { return false; }

void CMsgReceiver::DetachAll() {
    for (;;) {
        CMsgTrigger* trigger = nullptr;
        {
            std::lock_guard guard(triggersLock_);
            if (triggers_.empty()) {
                return;
            }
            trigger = triggers_.front();
        }
        trigger->Detach(this);
    }
}

bool CMsgReceiver::IsAttachedTo(const CMsgTrigger* trigger) const {
    std::lock_guard guard(triggersLock_);
    return std::find(triggers_.begin(), triggers_.end(), trigger) != triggers_.end();
}
