// The SIP event pump: the sink on the stack's threads and the drain on the UI thread.
#include "core/SipEventPump.h"

#include "core/registration/RegistrationService.h"

namespace {

// Events that never name a call line for the dial panel's list.
bool IsCallListEvent(int type) {
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 15:
        case 16:
        case 17:
        case 18:
            return false;
        default:
            return true;
    }
}

}  // namespace

int SipEventPump::QueueSipNotify(const SNotifyMsg& msg) {
    return mailbox_.Post(msg) ? 0 : -1;
}

void SipEventPump::KeepCallList(const SNotifyMsg& msg) {
    if (!panel_) {
        return;
    }
    if (IsCallListEvent(msg.type)) {
        panel_->AddCall(SCallStruct{msg.lineId, msg.text});
    }
    if (msg.type == SNotifyMsg::e_line_released) {
        panel_->SetCurrentLine(panel_->RemoveCall(msg.lineId));
    } else if (msg.type == SNotifyMsg::e_call_no_ack) {
        panel_->SetNoAckLine(msg.lineId);
    }
}

bool SipEventPump::Handle(const SNotifyMsg& msg) {
    KeepCallList(msg);
    const bool next = Dispatch(msg);
    if (registration_) {
        registration_->AfterSipEvent();
    }
    return next;
}

bool SipEventPump::Dispatch(const SNotifyMsg& msg) {
    DialPanelEvents* panel = panel_;
    switch (msg.type) {
        case SNotifyMsg::e_reg_ok:
        case SNotifyMsg::e_reg_fail:
        case SNotifyMsg::e_unreg_ok:
        case SNotifyMsg::e_unreg_fail:
            return registration_ ? registration_->OnSipEvent(msg) : true;
        default:
            break;
    }
    if (!panel) {
        if (msg.type == SNotifyMsg::e_call_early_media && actions_) {
            actions_->StartEarlyMedia();
        }
        return true;
    }
    switch (msg.type) {
        case SNotifyMsg::e_call_incoming:
            panel->OnIncomingCall();
            break;
        case SNotifyMsg::e_call_ringing:
            panel->OnRemoteRinging();
            break;
        case SNotifyMsg::e_call_fail:
            panel->OnCallFailed(msg.code);
            break;
        case SNotifyMsg::e_call_connected:
            panel->OnCallConnected();
            break;
        case SNotifyMsg::e_call_remote_bye:
            panel->OnRemoteBye();
            break;
        case SNotifyMsg::e_call_early_media:
            panel->StopTones();
            if (actions_) {
                actions_->StartEarlyMedia();
            }
            break;
        case SNotifyMsg::e_call_modify:
            panel->StartMedia();
            break;
        case SNotifyMsg::e_call_no_ack:
            panel->SetCurrentLine(panel->GetNoAckLine());
            panel->EndCall(0);
            panel->SetCurrentLine(panel->RemoveCall(panel->GetCurrentLine()));
            break;
        case SNotifyMsg::e_call_end_ok:
            panel->OnCallEnded();
            break;
        default:
            break;
    }
    return true;
}
