// Registration: REGISTER with digest answers, refresh, deregistration and their responses.
#include "sip/stack/SipRegistrationClient.h"

#include "app/Log.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRandom.h"
#include "sip/stack/SipStackContext.h"
#include "sip/stack/SipUriEquivalence.h"

int SipRegistrationClient::Register() {
    // State 0 sends a first REGISTER and state 1 a refresh. In states 2 and 3 a transaction is in
    // flight, and -1 is returned.
    switch (state_) {
        case 0:
            return SendRegister(false, false);
        case 1:
            return SendRefresh();
        default:
            return -1;
    }
}

int SipRegistrationClient::Deregister() {
    if (!Bound()) {
        LogError("Deregister()", "not registered.");
        return -1;
    }
    // Bound but not in state 1 means a refresh is under way, in state 2 or 0. Its retransmissions
    // share the Call-ID the deregistration is about to use, so they are removed first.
    if (state_ != 1) {
        // A refresh under way stands for a binding the registrar still holds: it is given up,
        // and the binding withdrawn.
        ctx_.retrans.RemoveCallId(callId_);
    }
    return SendRegister(true, false);
}

int SipRegistrationClient::ResetState() {
    // Registering (2) falls back to none (0), and deregistering (3) falls back to registered (1);
    // states 0 and 1 stay. Retransmissions are left alone.
    if (state_ == 2) {
        state_ = 0;
    } else if (state_ == 3) {
        state_ = 1;
    }
    return 0;
}

int SipRegistrationClient::SetRegistered(bool registered) {
    // The Call-ID is dropped only when the state is 0 before ResetState, so one that was
    // registering (2) keeps its Call-ID.
    if (state_ == 0) {
        callId_.clear();
    }
    ResetState();
    // This overwrites whatever ResetState chose.
    state_ = registered ? 1 : 0;
    refreshing_ = false;
    if (registered) {
        ConfirmBinding();
    } else {
        bindingEndsMs_ = 0;
    }
    return state_;
}

bool SipRegistrationClient::Bound() const {
    // For example, a binding confirmed at 1000 ms with expires_ 360 ends at 361000 ms. Until then
    // a refresh in state 2 or 0 stays Bound, but a deregistration (3) never does.
    return state_ == 1 || (refreshing_ && state_ != 3 && ctx_.clock.NowMs() < bindingEndsMs_);
}

void SipRegistrationClient::ConfirmBinding() {
    // Seconds are turned into milliseconds in 64 bits, so a large expiry does not overflow int.
    bindingEndsMs_ = ctx_.clock.NowMs() + static_cast<std::int64_t>(expires_) * 1000;
}

bool SipRegistrationClient::RefreshGoesOn(int status, bool challengeTaken, bool stale) const {
    // For example, a 401 to a refresh without credentials lets it go on. A second 401 after our
    // credentials goes on only when the challenge says stale.
    return (challengeTaken && (!sentCredentials_ || stale)) || status == 423;
}

int SipRegistrationClient::LineFor(const std::string& callId, bool describe) {
    // There is one line per Call-ID, and later REGISTERs reuse it. Only a line made with describe
    // gets the URIs and tag. The line also becomes the current line.
    CCallLine* line = ctx_.calls.FindByCallId(callId);
    if (!line) {
        line = &ctx_.calls.Create(callId);
        line->isRegister = true;
        if (describe) {
            line->localUri = ctx_.OurUri();
            line->localTag = fromTag_;
            line->peerUri = ctx_.OurUri();
        }
    }
    ctx_.SetCurrentLine(line->lineId);
    return line->lineId;
}

int SipRegistrationClient::SendRegister(bool deregister, bool noContact) {
    if (callId_.empty()) {
        // The Call-ID and From tag stay across REGISTERs until cleared, so refreshes belong to one
        // registration.
        callId_ = "Quillo-Phone" + SipRandom::DecimalToken() + "@" + ctx_.LocalIpText();
    }
    if (fromTag_.empty()) {
        fromTag_ = SipRandom::DecimalToken();
    }
    CSipMessage m;
    const std::string domain = ctx_.DomainText();
    const std::string requestUri = "sip:" + domain + ":" + std::to_string(ctx_.server.port);
    m.startLine.kind = e_req_register;
    m.startLine.requestUri.text.Assign(requestUri);
    m.startLine.requestUri.raw = true;
    m.from.uri.user.Assign(ctx_.user);
    m.from.uri.host.Assign(domain);
    m.from.tag.Assign(fromTag_);
    // No To tag: outside a dialog there is none, not even after a 401.
    m.to.uri.user.Assign(ctx_.user);
    m.to.uri.host.Assign(domain);
    // The CSeq rises by one per REGISTER. Responses test cseq + 1 < cseq_ to spot an answer to an
    // older REGISTER.
    m.cseq.number = cseq_++;
    m.cseq.method = e_req_register;
    m.callId.value.Assign(callId_);
    ctx_.FillNewVia(m.via);
    if (!noContact) {
        ctx_.SetContact(m, ctx_.user);
        // The Contact is remembered so GrantedExpiry can find our binding among those a 2xx lists.
        contactUri_ = m.contact.uri.BuildText().Str();
    }
    // A deregistration asks for Expires 0 and enters state 3. Ending the binding and refreshing_
    // makes Bound false at once.
    if (deregister) {
        m.expires.number = 0;
        m.SetMaskA(SipBit(e_hA_expires));
        state_ = 3;
        refreshing_ = false;
        bindingEndsMs_ = 0;
    } else {
        // Without a Contact, no Expires is sent either.
        if (!noContact) {
            m.expires.number = expires_;
            m.SetMaskA(SipBit(e_hA_expires));
        }
        state_ = 2;
    }
    m.userAgent.value.Assign(SipStackContext::kUserAgent);
    m.SetMaskA(SipBit(e_hA_user_agent));
    // The copy is taken before any credentials are added, so kept_ never carries Authorization,
    // and deregistrations are never kept.
    if (!deregister) {
        kept_ = m;
    }
    // Credentials are sent only with authorize_ set, a Contact present and a stored challenge.
    // Each answer raises nonceCount_, which a new nonce resets.
    sentCredentials_ = authorize_ && !noContact && haveChallenge_;
    if (sentCredentials_) {
        const DigestAnswer answer =
            ComputeDigestAnswer(challenge_, ctx_.user, ctx_.password, "REGISTER", requestUri, ++nonceCount_);
        // A 407 challenge is answered in Proxy-Authorization, and a 401 challenge in
        // Authorization.
        answer.FillRecord(challengeProxy_ ? static_cast<SAuthorization&>(m.proxyAuthor) : m.authorization);
        m.SetMaskA(SipBit(challengeProxy_ ? e_hA_proxy_authorization : e_hA_authorization));
    }
    const int lineId = LineFor(callId_, true);
    // The REGISTER is sent to the server as a register retransmission carrying the line id, so
    // exhaustion finds its line.
    return ctx_.SendMessage(m, ctx_.server, "SendRegister()", CRetransManager::e_rt_register, lineId);
}

int SipRegistrationClient::SendRefresh() {
    refreshing_ = true;
    // Without a kept REGISTER, for example after a deregistration's 2xx reset kept_, a full
    // REGISTER is built; refreshing_ is already set.
    if (!kept_) {
        return SendRegister(false, false);
    }
    CSipMessage m = *kept_;
    // The kept copy gets a new CSeq and Via branch and loses any credentials. sentCredentials_ is
    // then false, so a challenge to the refresh lets it go on (RefreshGoesOn).
    m.cseq.number = cseq_++;
    // Every transaction gets its own branch (RFC 3261 8.1.1.7), also a refresh.
    ctx_.FillNewVia(m.via);
    m.userAgent.value.Assign(SipStackContext::kUserAgent);
    m.ClearMaskA(SipBit(e_hA_authorization) | SipBit(e_hA_proxy_authorization));
    sentCredentials_ = false;
    state_ = 2;
    kept_ = m;
    // With describe false, a line made here gets no URIs or tag.
    const int lineId = LineFor(m.callId.value.Str(), false);
    return ctx_.SendMessage(m, ctx_.server, "SendRe-Register()", CRetransManager::e_rt_register, lineId);
}

std::optional<int> SipRegistrationClient::GrantedExpiry(std::string_view datagram) const {
    // RFC 3261 10.2.4: "The response should include a Contact header field value enumerating all
    // current bindings ... each with an expires parameter": ours is the one that names us.
    std::optional<int> listed;
    bool ours = false;
    // Without a Contact of ours, the list is not searched, and the Expires header decides.
    if (!contactUri_.empty()) {
        for (const SipMessageAdapter::ContactBinding& b : SipMessageAdapter::ContactBindings(datagram)) {
            if (SameSipUri(b.uri, contactUri_)) {
                ours = true;
                listed = b.expires;
                break;
            }
        }
    }
    // When our binding is listed without an expires parameter, the Expires header decides. The
    // result is nullopt when neither gives a value.
    if (ours && listed) {
        return listed;
    }
    return SipMessageAdapter::ExpiresHeader(datagram);
}

void SipRegistrationClient::OnResponse(CSipMessage& m, std::string_view datagram) {
    const int status = m.startLine.statusCode;
    // Provisional responses change nothing.
    if (status < 200) {
        return;
    }
    CCallLine* line = ctx_.calls.FindByCallId(m.callId.value.Str());
    const int lineId = line ? line->lineId : 0;
    const int eventLine = lineId ? lineId : 1;
    const int cseq = m.cseq.number;
    if (status < 300) {
        // Not the codec's Expires: that is the first expires parameter of any Contact, and the
        // first binding listed may be another device's, or one an earlier run left behind.
        const std::optional<int> granted = GrantedExpiry(datagram);
        switch (state_) {
            case 2:
                // What is left of a binding that is going (0) is never what we ask for next.
                if (granted && *granted > 0) {
                    expires_ = *granted;
                }
                state_ = 1;
                refreshing_ = false;
                ConfirmBinding();
                ctx_.UpNotify(SNotifyMsg::e_reg_ok, eventLine, 0);
                break;
            case 3:
                // For example, a deregistration sent with CSeq 5 leaves cseq_ at 6. A 2xx with
                // CSeq 4 gives 5 < 6 and is ignored, while the 2xx to CSeq 5 is handled.
                if (cseq + 1 < cseq_) {
                    // A late 2xx to a REGISTER before the deregistration withdrew nothing.
                    return;
                }
                // Clearing the Call-ID, tag and kept REGISTER makes the next Register start a new
                // registration.
                state_ = 0;
                callId_.clear();
                fromTag_.clear();
                kept_.reset();
                ctx_.UpNotify(SNotifyMsg::e_unreg_ok, eventLine, 0);
                break;
            case 0:
                // A 2xx after the transaction was given up registers only when it grants a time.
                if (granted && *granted > 0) {
                    expires_ = *granted;
                    state_ = 1;
                    refreshing_ = false;
                    ConfirmBinding();
                    ctx_.UpNotify(SNotifyMsg::e_reg_ok, eventLine, 0);
                }
                break;
            default:
                break;
        }
        // The transaction's line goes without a line-released event, in every state.
        if (lineId) {
            ctx_.RemoveLine(lineId, false);
        }
        return;
    }
    // A 300 to 302 returns before the line is removed; other 3xx codes take the error path below.
    if (status >= 300 && status <= 302) {
        return;  // a redirect for a REGISTER is not followed
    }
    const bool challenge = (status == 401 && m.HasA(e_hA_www_authenticate)) ||
                           (status == 407 && m.HasA(e_hA_proxy_authenticate));
    bool challengeTaken = false;
    bool stale = false;
    // A challenge is taken only outside state 1 and only with a supported algorithm. A nonce that
    // differs from the stored one restarts the nonce count.
    if (challenge && state_ != 1) {
        DigestChallenge c;
        SChallenge& record = status == 401 ? static_cast<SChallenge&>(m.wwwAuthen) : m.proxyAuthen;
        if (DigestChallengeFromRecord(record, c) && c.AlgorithmSupported()) {
            challengeTaken = true;
            stale = c.stale;
            if (c.nonce != challenge_.nonce) {
                nonceCount_ = 0;
            }
            challenge_ = c;
            challengeProxy_ = status == 407;
            haveChallenge_ = true;
        }
    }
    if (state_ == 2) {
        // An error to an older REGISTER is ignored and its line kept.
        if (cseq + 1 < cseq_) {
            LogError("OnResErr()", "Reg's Seq Invalid!!!");
            return;
        }
        // The registrar's minimum is only stored for MinExpires(); expires_ is not changed here.
        if (status == 423 && m.HasA(e_hA_min_expires) && m.minExpires.Decode() == 0) {
            minExpires_ = m.minExpires.number;
        }
        // A refresh that cannot go on clears refreshing_, so Bound turns false at once. One that
        // goes on stays Bound until the binding expires, although the state drops to 0.
        if (refreshing_ && !RefreshGoesOn(status, challengeTaken, stale)) {
            refreshing_ = false;
            LogInfo("OnResErr()", "the refresh failed with " + std::to_string(status) + ": not registered");
        }
        // Every error in state 2, challenges included, leads to state 0 and a failure event with
        // the status; a challenge is answered only by a new Register.
        state_ = 0;
        ctx_.UpNotify(SNotifyMsg::e_reg_fail, eventLine, status);
    } else if (state_ == 3) {
        if (cseq + 1 < cseq_) {
            return;
        }
        // A refused deregistration returns to state 1, where Bound is true again.
        state_ = 1;
        ctx_.UpNotify(SNotifyMsg::e_unreg_fail, eventLine, status);
    }
    if (lineId) {
        // The line is removed, with a released event except after 401 or 407.
        ctx_.RemoveLine(lineId, status != 401 && status != 407);
    }
}

void SipRegistrationClient::OnTimedOut(int lineId) {
    refreshing_ = false;
    ctx_.UpNotify(SNotifyMsg::e_reg_fail, 1, SNotifyMsg::e_code_register_timeout);
    if (lineId) {
        ctx_.RemoveLine(lineId, false);
    }
}
