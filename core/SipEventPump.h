// The SIP event pump: the stack's sink posts a copy of each event into the core's mailbox; the UI
// thread takes them in order and dispatches by type: registration here, calls to the dial service
// (which keeps its list of call lines).
//
//   SIP thread:  QueueSipNotify(msg) --> mailbox (copy)
//   UI thread:   Handle(msg) --> registration, or the dial service --> next, or stop
//
// A registration answer that ends the drain early ("stop") leaves the rest in the mailbox, which
// wakes the UI thread again for them. The call list and every handler run on the UI thread only.
#pragma once

#include "core/CoreMailbox.h"
#include "sip/stack/SNotifyMsg.h"

class DialService;

// What the pump does for the registration; the core implements it.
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
    // True while a call line is up (the stack has an active line).
    virtual bool HasActiveCall() = 0;
};

class SipEventPump {
public:
    static constexpr int kMaxCredentialRetries = 4;

    explicit SipEventPump(CoreMailbox& mailbox) : mailbox_(mailbox) {}

    // Any thread. -1 when the mailbox refuses the event (no UI, or the program is ending), else 0.
    int QueueSipNotify(const SNotifyMsg& msg);
    // UI thread: one event from the mailbox. Returns false when the drain stops after it.
    bool Handle(const SNotifyMsg& msg);

    // UI thread. The dial service that takes the call events (null: they are dropped).
    void SetDialService(DialService* dial) { dial_ = dial; }
    void SetActions(SipPumpActions* actions) { actions_ = actions; }

    int CredentialRetries() const { return retries401_; }
    // A no-response recovery held back until the call ends.
    bool RecoveryPending() const { return deferredNoResponse_; }

private:
    // Returns false when the drain stops after this event.
    bool Dispatch(const SNotifyMsg& msg);
    bool OnRegisterFail(int code);
    void RunDeferredRecovery();

    CoreMailbox& mailbox_;
    DialService* dial_ = nullptr;
    SipPumpActions* actions_ = nullptr;
    int retries401_ = 0;
    bool deferredNoResponse_ = false;
};
