// Registration: REGISTER with digest answers, refresh, deregistration and their responses.
#include "app/Log.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipRandom.h"

// Drives registration through regState_, which holds 0 when not registered, 1 when registered, 2
// while a REGISTER or refresh awaits its final answer and 3 while a deregistration does. The
// public calls take the lock through Locked and hand the work to Do* or Send* helpers.
// SendRegister builds a new request and keeps a copy, which SendReRegister resends with a new CSeq
// and branch. Both tie the request to a register line, found or created by Call-ID.
// OnRegisterResponse advances the state on final answers, stores digest challenges for the next
// attempt and removes the line.
int SIP_Control::Register() {
    return Locked([&] { return DoRegister(); });
}

// Only states 0 and 1 start a request; while a REGISTER or deregistration is pending (2 or 3) it
// returns -1 and sends nothing.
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

// Rolls a pending state back to its start, 2 to 0 and 3 to 1; settled states are left as they are.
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
    // Call-ID and From tag stay the same across every REGISTER of one registration, so refreshes
    // and the deregistration share them; they are cleared only after a deregistration succeeds.
    if (regCallId_.empty()) {
        regCallId_ = "Quillo-Phone" + SipRandom::DecimalToken() + "@" + LocalIpText();
    }
    if (regFromTag_.empty()) {
        regFromTag_ = SipRandom::DecimalToken();
    }
    CSipMessage m;
    const std::string requestUri = "sip:" + DomainText() + ":" + std::to_string(server_.port);
    m.startLine.kind = e_req_register;
    m.startLine.requestUri.text.Assign(requestUri);
    m.startLine.requestUri.raw = true;
    m.from.uri.user.Assign(user_);
    m.from.uri.host.Assign(DomainText());
    m.from.tag.Assign(regFromTag_);
    // No To tag: outside a dialog there is none, not even after a 401.
    m.to.uri.user.Assign(user_);
    m.to.uri.host.Assign(DomainText());
    // Post-increment leaves regCSeq_ one past the number sent, which OnRegisterResponse uses to
    // spot stale answers.
    m.cseq.number = regCSeq_++;
    m.cseq.method = e_req_register;
    m.callId.value.Assign(regCallId_);
    FillNewVia(m.via);
    if (!noContact) {
        SetContact(m, user_);
    }
    // Expires 0 asks the server to drop the binding; state 3 holds until a final answer arrives.
    if (deregister) {
        m.expires.number = 0;
        m.SetMaskA(SipBit(e_hA_expires));
        regState_ = 3;
    } else {
        if (!noContact) {
            m.expires.number = expires_;
            m.SetMaskA(SipBit(e_hA_expires));
        }
        regState_ = 2;
    }
    m.userAgent.value.Assign(kUserAgent);
    m.SetMaskA(SipBit(e_hA_user_agent));
    // Only a registering request is kept for later refreshes; a deregistration leaves the earlier
    // copy in place.
    if (!deregister) {
        keptRegister_ = m;
    }
    // A stored challenge is answered only when enabled and a Contact is sent; the nonce count
    // rises with each answer and restarts when the nonce changes. A 407 challenge fills
    // Proxy-Authorization, a 401 one fills Authorization.
    if (authorizeRegister_ && !noContact && haveRegChallenge_) {
        const DigestAnswer answer =
            ComputeDigestAnswer(regChallenge_, user_, password_, "REGISTER", requestUri, ++regNonceCount_);
        answer.FillRecord(regChallengeProxy_ ? static_cast<SAuthorization&>(m.proxyAuthor) : m.authorization);
        m.SetMaskA(SipBit(regChallengeProxy_ ? e_hA_proxy_authorization : e_hA_authorization));
    }
    const std::string callId = regCallId_;
    CCallLine* line = calls_.FindByCallId(callId);
    if (!line) {
        line = &calls_.Create(callId);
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
    // Copying the kept request keeps Call-ID, tags, Contact and Expires as first sent; only CSeq
    // and Via are renewed.
    CSipMessage m = *keptRegister_;
    m.cseq.number = regCSeq_++;
    // Every transaction gets its own branch (RFC 3261 8.1.1.7), also a refresh.
    FillNewVia(m.via);
    m.userAgent.value.Assign(kUserAgent);
    // The refresh goes out without credentials, and the kept copy is stored without them too.
    m.ClearMaskA(SipBit(e_hA_authorization) | SipBit(e_hA_proxy_authorization));
    regState_ = 2;
    keptRegister_ = m;
    const std::string callId = m.callId.value.Str();
    CCallLine* line = calls_.FindByCallId(callId);
    if (!line) {
        line = &calls_.Create(callId);
        line->isRegister = true;
    }
    SetCurrentLine(line->lineId);
    return SendMessage(m, server_, "SendRe-Register()", CRetransManager::e_rt_register, line->lineId);
}

void SIP_Control::OnRegisterResponse(CSipMessage& m) {
    const int status = m.startLine.statusCode;
    // Provisional answers change nothing; the line stays until a final answer arrives.
    if (status < 200) {
        return;
    }
    CCallLine* line = calls_.FindByCallId(m.callId.value.Str());
    const int lineId = line ? line->lineId : 0;
    // Expires from its header, or from the expires parameter of the Contact (the codec files
    // that as Expires and keeps no Contact).
    const bool hasExpires = m.HasA(e_hA_expires) && m.expires.Decode() == 0;
    if (status < 300) {
        switch (regState_) {
            case 2:
                if (hasExpires) {
                    expires_ = m.expires.number;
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
            // State 0 means nothing was pending; the answer counts as registered only if it grants
            // a non-zero Expires.
            case 0:
                expires_ = hasExpires ? m.expires.number : 0;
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
    if (status >= 300 && status <= 302) {
        return;  // a redirect for a REGISTER is not followed
    }
    const bool challenge = (status == 401 && m.HasA(e_hA_www_authenticate)) ||
                           (status == 407 && m.HasA(e_hA_proxy_authenticate));
    if (challenge && regState_ != 1) {
        DigestChallenge c;
        SChallenge& record = status == 401 ? static_cast<SChallenge&>(m.wwwAuthen) : m.proxyAuthen;
        if (DigestChallengeFromRecord(record, c) && c.AlgorithmSupported()) {
            // A new nonce restarts the count, so the next answer sends 1.
            if (c.nonce != regChallenge_.nonce) {
                regNonceCount_ = 0;
            }
            regChallenge_ = c;
            regChallengeProxy_ = status == 407;
            haveRegChallenge_ = true;
        }
    }
    const int cseq = m.cseq.number;
    if (regState_ == 2) {
        // Stale answers are dropped: after CSeq 5 is sent, regCSeq_ is 6, so an answer for 4
        // (4+1<6) is ignored while 5 passes.
        if (cseq + 1 < regCSeq_) {
            LogError("OnResErr()", "Reg's Seq Invalid!!!");
            return;
        }
        if (status == 423 && m.HasA(e_hA_min_expires) && m.minExpires.Decode() == 0) {
            minExpires_ = m.minExpires.number;
        }
        regState_ = 0;
        UpNotify(SNotifyMsg::e_reg_fail, lineId ? lineId : 1, status);
    } else if (regState_ == 3) {
        if (cseq + 1 < regCSeq_) {
            return;
        }
        regState_ = 1;
        UpNotify(SNotifyMsg::e_unreg_fail, lineId ? lineId : 1, status);
    }
    if (lineId) {
        // After a 401 or 407 the line is removed with false, after other failures with true; the
        // stored challenge lets the next REGISTER answer it.
        RemoveLine(lineId, status != 401 && status != 407);
    }
}
