// The SIP event pump: the sink on the stack's threads and the drain on the UI thread.
#include "core/SipEventPump.h"

#include "core/dial/DialService.h"

int SipEventPump::QueueSipNotify(const SNotifyMsg& msg) {
    return mailbox_.Post(msg) ? 0 : -1;
}

bool SipEventPump::Handle(const SNotifyMsg& msg) {
    const bool next = Dispatch(msg);
    RunDeferredRecovery();
    return next;
}

bool SipEventPump::OnRegisterFail(int code) {
    if (!actions_) {
        return true;
    }
    actions_->KillRefreshTimer();
    switch (code) {
        case 423:
            actions_->RegisterWithMinExpires();
            return false;
        case 401:
            if (retries401_ < kMaxCredentialRetries) {
                actions_->RegisterWithCredentials();
                ++retries401_;
            } else {
                retries401_ = 0;
                actions_->OnRegisterFailed(401);
            }
            return false;
        case SNotifyMsg::e_code_register_timeout:
            // A refresh that went unanswered during a call must not restart the SIP module or
            // hide the window under the call: the recovery waits until the call has ended.
            if (actions_->HasActiveCall()) {
                deferredNoResponse_ = true;
            } else {
                actions_->OnRegisterNoResponse();
            }
            return false;
        default:
            actions_->OnRegisterFailed(code);
            return true;
    }
}

void SipEventPump::RunDeferredRecovery() {
    if (deferredNoResponse_ && actions_ && !actions_->HasActiveCall()) {
        deferredNoResponse_ = false;
        actions_->OnRegisterNoResponse();
    }
}

bool SipEventPump::Dispatch(const SNotifyMsg& msg) {
    switch (msg.type) {
        case SNotifyMsg::e_reg_ok:
            retries401_ = 0;
            deferredNoResponse_ = false;
            if (actions_) {
                actions_->OnLoginSucceeded();
            }
            return true;
        case SNotifyMsg::e_reg_fail:
            return OnRegisterFail(msg.code);
        case SNotifyMsg::e_unreg_ok:
            if (actions_) {
                actions_->KillRefreshTimer();
            }
            return true;
        case SNotifyMsg::e_unreg_fail:
            if (actions_) {
                actions_->KillRefreshTimer();
                if (msg.code == 401) {
                    actions_->DeregisterWithCredentials();
                }
            }
            return true;
        default:
            break;
    }
    if (dial_) {
        dial_->OnSipEvent(msg);
    }
    return true;
}
