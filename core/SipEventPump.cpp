// The SIP event pump: the sink on the stack's threads and the drain on the UI thread.
#include "core/SipEventPump.h"

#include "core/dial/DialService.h"
#include "core/registration/RegistrationService.h"

int SipEventPump::QueueSipNotify(const SNotifyMsg& msg) {
    return mailbox_.Post(msg) ? 0 : -1;
}

bool SipEventPump::Handle(const SNotifyMsg& msg) {
    const bool next = Dispatch(msg);
    if (registration_) {
        registration_->AfterSipEvent();
    }
    return next;
}

bool SipEventPump::Dispatch(const SNotifyMsg& msg) {
    switch (msg.type) {
        case SNotifyMsg::e_reg_ok:
        case SNotifyMsg::e_reg_fail:
        case SNotifyMsg::e_unreg_ok:
        case SNotifyMsg::e_unreg_fail:
            return registration_ ? registration_->OnSipEvent(msg) : true;
        default:
            break;
    }
    if (dial_) {
        dial_->OnSipEvent(msg);
    }
    return true;
}
