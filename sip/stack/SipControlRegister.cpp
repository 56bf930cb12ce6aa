// Registration: REGISTER with digest answers, refresh, deregistration and their responses.
#include "app/Log.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipRandom.h"

int SIP_Control::Register() {
    return Locked([&] { return DoRegister(); });
}

int SIP_Control::DoRegister() {
    switch (regState_) {
        case 0:
            return SendRegister(false, false);
        case 1:
            return SendReRegister();
        default:
            return -1;
    }
}

int SIP_Control::Deregister() {
    return Locked([&] {
        if (regState_ != 1) {
            LogError("Deregister()", "not registered.");
            return -1;
        }
        return SendRegister(true, false);
    });
}

int SIP_Control::ResetRegisterState() {
    return Locked([&] { return DoResetRegisterState(); });
}

int SIP_Control::DoResetRegisterState() {
    if (regState_ == 2) {
        regState_ = 0;
    } else if (regState_ == 3) {
        regState_ = 1;
    }
    return 0;
}

int SIP_Control::SetRegistered(bool registered) {
    return Locked([&] {
        if (regState_ == 0) {
            regCallId_.clear();
        }
        DoResetRegisterState();
        regState_ = registered ? 1 : 0;
        return regState_;
    });
}

int SIP_Control::SendRegister(bool deregister, bool noContact) {
    if (regCallId_.empty()) {
        regCallId_ = "Quillo-Phone" + SipRandom::DecimalToken() + "@" + LocalIpText();
    }
    if (regFromTag_.empty()) {
        regFromTag_ = SipRandom::DecimalToken();
    }
    SipOutgoing m;
    const std::string requestUri = "sip:" + DomainText() + ":" + std::to_string(server_.port);
    m.startLine = "REGISTER " + requestUri + " SIP/2.0";
    m.from = OurUri() + ";tag=" + regFromTag_;
    // No To tag: outside a dialog there is none, not even after a 401.
    m.to = OurUri();
    m.cseq = regCSeq_++;
    m.cseqMethod = "REGISTER";
    m.callId = regCallId_;
    m.vias = {NewVia()};
    if (!noContact) {
        m.contact = ContactUri();
    }
    if (deregister) {
        m.expires = 0;
        regState_ = 3;
    } else {
        m.expires = noContact ? -1 : expires_;
        regState_ = 2;
    }
    m.userAgent = kUserAgent;
    if (!deregister) {
        keptRegister_ = m;
    }
    if (authorizeRegister_ && !noContact && haveRegChallenge_) {
        const DigestAnswer answer =
            ComputeDigestAnswer(regChallenge_, user_, password_, "REGISTER", requestUri, ++regNonceCount_);
        (regChallengeProxy_ ? m.proxyAuthorization : m.authorization) = answer.HeaderValue();
    }
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line) {
        line = &calls_.Create(m.callId);
        line->isRegister = true;
        line->localUri = OurUri();
        line->localTag = regFromTag_;
        line->peerUri = OurUri();
    }
    SetCurrentLine(line->lineId);
    return SendMessage(m, server_, "SendRegister()", CRetransManager::e_rt_register, line->lineId);
}

int SIP_Control::SendReRegister() {
    if (!keptRegister_) {
        return SendRegister(false, false);
    }
    SipOutgoing m = *keptRegister_;
    m.cseq = regCSeq_++;
    // Every transaction gets its own branch (RFC 3261 8.1.1.7), also a refresh.
    m.vias = {NewVia()};
    m.userAgent = kUserAgent;
    m.authorization.clear();
    m.proxyAuthorization.clear();
    regState_ = 2;
    keptRegister_ = m;
    CCallLine* line = calls_.FindByCallId(m.callId);
    if (!line) {
        line = &calls_.Create(m.callId);
        line->isRegister = true;
    }
    SetCurrentLine(line->lineId);
    return SendMessage(m, server_, "SendRe-Register()", CRetransManager::e_rt_register, line->lineId);
}

void SIP_Control::OnRegisterResponse(const SipParsed& m) {
    if (m.status < 200) {
        return;
    }
    CCallLine* line = calls_.FindByCallId(m.callId);
    const int lineId = line ? line->lineId : 0;
    if (m.status < 300) {
        switch (regState_) {
            case 2:
                if (m.expires) {
                    expires_ = *m.expires;
                }
                regState_ = 1;
                UpNotify(SNotifyMsg::e_reg_ok, lineId ? lineId : 1, 0);
                break;
            case 3:
                regState_ = 0;
                regCallId_.clear();
                regFromTag_.clear();
                keptRegister_.reset();
                UpNotify(SNotifyMsg::e_unreg_ok, lineId ? lineId : 1, 0);
                break;
            case 0:
                expires_ = m.expires.value_or(0);
                if (expires_ != 0) {
                    regState_ = 1;
                    UpNotify(SNotifyMsg::e_reg_ok, lineId ? lineId : 1, 0);
                }
                break;
            default:
                break;
        }
        if (lineId) {
            RemoveLine(lineId, false);
        }
        return;
    }
    if (m.status >= 300 && m.status <= 302) {
        return;  // a redirect for a REGISTER is not followed
    }
    const bool challenge =
        (m.status == 401 && !m.wwwAuthenticate.empty()) || (m.status == 407 && !m.proxyAuthenticate.empty());
    if (challenge && regState_ != 1) {
        DigestChallenge c;
        if (ParseDigestChallenge(m.status == 401 ? m.wwwAuthenticate : m.proxyAuthenticate, c) &&
            c.AlgorithmSupported()) {
            if (c.nonce != regChallenge_.nonce) {
                regNonceCount_ = 0;
            }
            regChallenge_ = c;
            regChallengeProxy_ = m.status == 407;
            haveRegChallenge_ = true;
        }
    }
    if (regState_ == 2) {
        if (m.cseq + 1 < regCSeq_) {
            LogError("OnResErr()", "Reg's Seq Invalid!!!");
            return;
        }
        if (m.status == 423 && m.minExpires) {
            minExpires_ = *m.minExpires;
        }
        regState_ = 0;
        UpNotify(SNotifyMsg::e_reg_fail, lineId ? lineId : 1, m.status);
    } else if (regState_ == 3) {
        if (m.cseq + 1 < regCSeq_) {
            return;
        }
        regState_ = 1;
        UpNotify(SNotifyMsg::e_unreg_fail, lineId ? lineId : 1, m.status);
    }
    if (lineId) {
        RemoveLine(lineId, m.status != 401 && m.status != 407);
    }
}
