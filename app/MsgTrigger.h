// The notification mechanism between the web back-end client (the trigger) and the windows that
// want its replies (the receivers).
//
// Notify runs on the web worker; attach and detach run on the UI thread. A notification walks a
// copy of the receiver list taken under the lock and calls each receiver that is still attached,
// without holding the lock during the call. A receiver that detaches waits until a call to it
// that is under way on another thread has returned, so it is never called after its detach.
// Derived receivers call DetachAll() first thing in their destructor: by the time the base
// destructor runs, the derived part (and its OnTrigger) is already gone.
//
// Each receiver keeps a share of its triggers' list state and counts the calls under way to it,
// so a receiver may detach (or be destroyed) even while a trigger is being destroyed on another
// thread. Lock order: a trigger's list lock, then a receiver's own lock.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class HttpRsp;
enum HttpReqType : int;

enum NotifyKind : int {
    e_trigger_gone = 0,  // the trigger is being destroyed; data is the trigger
    e_response = 1,      // a web reply; data is a TriggerEvent
};

class CMsgTrigger;
class CMsgReceiver;

struct TriggerEvent {
    int one = 1;
    CMsgTrigger* trigger = nullptr;
    const HttpReqType* requestType = nullptr;
    HttpRsp* response = nullptr;
};

class CMsgTrigger {
public:
    CMsgTrigger() = default;
    virtual ~CMsgTrigger();
    CMsgTrigger(const CMsgTrigger&) = delete;
    CMsgTrigger& operator=(const CMsgTrigger&) = delete;

    // Adds the receiver at the end of the list; nothing for null or one already attached.
    void Attach(CMsgReceiver* receiver);
    // Removes the receiver; waits while a call to it runs on another thread.
    void Detach(CMsgReceiver* receiver);
    // Calls OnTrigger(kind, data, 0) of every attached receiver in the order of attachment.
    bool Notify(int kind, void* data);
    // Wraps the reply in a TriggerEvent and notifies every receiver with e_response.
    bool PostResponse(HttpRsp* response, const HttpReqType* requestType);

    std::size_t ReceiverCount() const;

    struct Shared;

private:
    friend class CMsgReceiver;
    std::shared_ptr<Shared> shared_ = MakeShared();
    static std::shared_ptr<Shared> MakeShared();
    // Takes the receiver off the list; returns whether it was on it.
    static bool DetachFrom(const std::shared_ptr<Shared>& shared, CMsgReceiver* receiver);
};

class CMsgReceiver {
public:
    CMsgReceiver() = default;
    virtual ~CMsgReceiver();
    CMsgReceiver(const CMsgReceiver&) = delete;
    CMsgReceiver& operator=(const CMsgReceiver&) = delete;

    // Base behaviour: e_trigger_gone forgets the trigger (true); e_response hands the event's four
    // words to OnMessage; any other kind returns false.
    virtual bool OnTrigger(int kind, void* data, int reserved);
    virtual bool OnMessage(int one, CMsgTrigger* trigger, const HttpReqType* requestType, HttpRsp* response);

    // Detaches from every trigger; safe to call more than once.
    void DetachAll();
    bool IsAttachedTo(const CMsgTrigger* trigger) const;

private:
    friend class CMsgTrigger;
    struct Link {
        CMsgTrigger* trigger;
        std::shared_ptr<CMsgTrigger::Shared> shared;
    };
    void Forget(const CMsgTrigger* trigger);
    // Calls under way to this receiver, by calling thread (guarded by triggersLock_).
    void BeginCall(std::thread::id caller);
    void EndCall(std::thread::id caller);
    // Waits until no other thread is inside one of this receiver's handlers.
    void WaitUntilIdle();
    mutable std::mutex triggersLock_;
    std::condition_variable idle_;
    std::vector<Link> triggers_;
    std::vector<std::thread::id> callers_;
};
