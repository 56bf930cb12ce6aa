// The SIP event pump: the stack's sink posts a copy of each event into the core's mailbox; the UI
// thread takes them in order, keeps the dial panel's list of call lines and dispatches by type.
//
//   SIP thread:  QueueSipNotify(msg) --> mailbox (copy)
//   UI thread:   Handle(msg) --> call list --> dispatch --> next, or stop
//
// A registration answer that ends the drain early ("stop") leaves the rest in the mailbox, which
// wakes the UI thread again for them. The call list and every handler run on the UI thread only.
#pragma once

#include "core/CoreMailbox.h"
#include "core/DialPanelEvents.h"
#include "sip/stack/SNotifyMsg.h"

class RegistrationService;

// What the pump does besides the dial panel's handlers and the registration service.
class SipPumpActions {
public:
    virtual ~SipPumpActions() = default;
    // Stops the local tones and starts the negotiated media.
    virtual void StartEarlyMedia() = 0;
};

class SipEventPump {
public:
    explicit SipEventPump(CoreMailbox& mailbox) : mailbox_(mailbox) {}

    // Any thread. -1 when the mailbox refuses the event (no UI, or the program is ending), else 0.
    int QueueSipNotify(const SNotifyMsg& msg);
    // UI thread: one event from the mailbox. Returns false when the drain stops after it.
    bool Handle(const SNotifyMsg& msg);

    // UI thread. The panel whose call list the pump keeps and whose handlers it calls (null: none).
    void SetDialPanel(DialPanelEvents* panel) { panel_ = panel; }
    void SetActions(SipPumpActions* actions) { actions_ = actions; }
    // The registration events (types 1-5) go to the registration service (null: dropped).
    void SetRegistration(RegistrationService* registration) { registration_ = registration; }

private:
    void KeepCallList(const SNotifyMsg& msg);
    // Returns false when the drain stops after this event.
    bool Dispatch(const SNotifyMsg& msg);

    CoreMailbox& mailbox_;
    DialPanelEvents* panel_ = nullptr;
    SipPumpActions* actions_ = nullptr;
    RegistrationService* registration_ = nullptr;
};
