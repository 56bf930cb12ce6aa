// The SIP event pump: the stack's sink queues a copy of each event and posts one WM_SIP_NOTIFY
// per event; the UI thread drains the queue and dispatches by event type.
//
//   SIP thread:  Queue(msg) --lock--> append copy, update the dial panel's call list --> post
//   UI thread:   Drain() --lock--> take the front --unlock--> dispatch --> next, or stop
//
// A registration answer that ends the drain early ("stop") leaves the rest queued; each of them
// posted its own message, so the next WM_SIP_NOTIFY handles them.
#pragma once

#include <functional>
#include <list>
#include <mutex>

#include "mainwnd/DialPanelEvents.h"
#include "sip/stack/SNotifyMsg.h"

// What the pump does besides the dial panel's handlers; the main window implements it.
class SipPumpActions {
public:
    virtual ~SipPumpActions() = default;
    virtual void KillRefreshTimer() = 0;  // timer 103
    // SetExpires(GetMinExpires()), then e_cmd_register.
    virtual void RegisterWithMinExpires() = 0;
    // SetAuthorize(true), e_cmd_register, SetAuthorize(false).
    virtual void RegisterWithCredentials() = 0;
    // SetAuthorize(true), e_cmd_deregister, SetAuthorize(false).
    virtual void DeregisterWithCredentials() = 0;
    virtual void OnLoginSucceeded() = 0;
    virtual void OnRegisterFailed(int code) = 0;
    // Hides the main window again and hands over to the login dialog's 888 path.
    virtual void OnRegisterNoResponse() = 0;
    // Stops the local tones and starts the negotiated media.
    virtual void StartEarlyMedia() = 0;
    // True while a call line is up (the stack has an active line).
    virtual bool HasActiveCall() = 0;
};

class SipEventPump {
public:
    static constexpr int kMaxCredentialRetries = 4;

    // poster: posts WM_SIP_NOTIFY to the main window; false when there is no window (yet).
    explicit SipEventPump(std::function<bool()> poster);

    // Any thread. -1 when the main window has no window handle (the event is dropped), else 0.
    int QueueSipNotify(const SNotifyMsg& msg);
    // UI thread: handles queued events until the queue is empty or an event says stop.
    void OnSipNotify();

    // The panel whose call list the sink keeps (null: none). Set under the lock.
    void SetDialPanel(DialPanelEvents* panel);
    void SetActions(SipPumpActions* actions) { actions_ = actions; }
    // The SIP event queue lock (also guards the dial panel's call list and line fields).
    std::mutex& Lock() { return lock_; }

    int CredentialRetries() const { return retries401_; }
    // A no-response recovery held back until the call ends.
    bool RecoveryPending() const { return deferredNoResponse_; }
    std::size_t QueuedCount();

private:
    // Returns false when the drain stops after this event.
    bool Dispatch(const SNotifyMsg& msg);
    bool OnRegisterFail(int code);
    void RunDeferredRecovery();

    std::function<bool()> poster_;
    std::mutex lock_;
    std::list<SNotifyMsg> queue_;
    DialPanelEvents* panel_ = nullptr;  // under lock_ for the sink; read by the UI thread
    SipPumpActions* actions_ = nullptr;
    int retries401_ = 0;
    bool deferredNoResponse_ = false;
};
