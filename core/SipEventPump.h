// The SIP event pump: the stack's sink posts a copy of each event into the core's mailbox; the UI
// thread takes them in order and dispatches by type: registration events to the registration
// service, calls to the dial service (which keeps its list of call lines).
//
//   SIP thread:  QueueSipNotify(msg) --> mailbox (copy)
//   UI thread:   Handle(msg) --> the registration service, or the dial service --> next, or stop
//
// A registration answer that ends the drain early ("stop") leaves the rest in the mailbox, which
// wakes the UI thread again for them. The call list and every handler run on the UI thread only.
#pragma once

#include "core/CoreMailbox.h"
#include "sip/stack/SNotifyMsg.h"

class DialService;
class RegistrationService;

class SipEventPump {
public:
    explicit SipEventPump(CoreMailbox& mailbox) : mailbox_(mailbox) {}

    // Any thread. -1 when the mailbox refuses the event (no UI, or the program is ending), else 0.
    int QueueSipNotify(const SNotifyMsg& msg);
    // UI thread: one event from the mailbox. Returns false when the drain stops after it.
    bool Handle(const SNotifyMsg& msg);

    // UI thread. The dial service that takes the call events (null: they are dropped).
    void SetDialService(DialService* dial) { dial_ = dial; }
    // The registration events (types 1-5) go to the registration service (null: dropped).
    void SetRegistration(RegistrationService* registration) { registration_ = registration; }

private:
    // Returns false when the drain stops after this event.
    bool Dispatch(const SNotifyMsg& msg);

    CoreMailbox& mailbox_;
    DialService* dial_ = nullptr;
    RegistrationService* registration_ = nullptr;
};
