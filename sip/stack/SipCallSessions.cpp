// Calls as a whole: starting, finding, commands by line id, new INVITEs and the line switch.
#include "sip/stack/SipCallSessions.h"

#include "app/Log.h"
#include "sip/stack/SipRandom.h"
#include "sip/stack/SipRegistrationClient.h"
#include "sip/stack/SipStackContext.h"

// Resolves an id that stands for the current line to a real line id before the lookup; the result
// is empty when no line has that id.
std::optional<SipCallSession> SipCallSessions::Find(int lineId) {
    CCallLine* line = ctx_.calls.Find(ctx_.ResolveLine(lineId));
    if (!line) {
        return std::nullopt;
    }
    return SipCallSession(*this, ctx_, *line);
}

// Looks up by Call-ID alone, so a received message selects its line directly and no current-line
// alias applies.
std::optional<SipCallSession> SipCallSessions::FindByCallId(const std::string& callId) {
    CCallLine* line = ctx_.calls.FindByCallId(callId);
    if (!line) {
        return std::nullopt;
    }
    return SipCallSession(*this, ctx_, *line);
}

// ---------------------------------------------------------------- commands

int SipCallSessions::StartCall() {
    // Before a new call, a current line that is in any state other than idle or waiting to retry
    // after a 401/407, and whose id is above 1111, is hung up so the new call replaces it.
    if (CCallLine* current = ctx_.calls.Find(ctx_.currentLine)) {
        const int s = current->state;
        if (s != CCallLine::e_idle && s != CCallLine::e_challenged_401 && s != CCallLine::e_challenged_407 &&
            current->lineId > 1111) {
            HangUp(0, current->lineId);
        }
    }
    // The command returns 0 even on failure; the app learns of it only from e_call_fail. When the
    // cause is a missing registration, two notifications go up: first e_code_not_registered from
    // SendNewInvite, then e_code_call_aborted here.
    if (SendNewInvite() < 0) {
        LogError("StartCall()", "SendInvite return invalid");
        ctx_.UpNotify(SNotifyMsg::e_call_fail, 1, SNotifyMsg::e_code_call_aborted, &ctx_.peerNumber);
        return 0;
    }
    // SendNewInvite made the new line current on success, so this lookup reaches it and marks it
    // waiting for ringing.
    if (CCallLine* line = ctx_.calls.Find(ctx_.currentLine)) {
        line->state = CCallLine::e_wait_ring;
    }
    ctx_.UpNotify(SNotifyMsg::e_call_outgoing, ctx_.currentLine, 0);
    return 0;
}

// Needs a standing registration binding and a non-empty peerNumber. On success the new line
// becomes both the current and the previous line; if the INVITE cannot be sent, the line is
// removed again.
int SipCallSessions::SendNewInvite() {
    if (!registration_.Bound()) {
        LogError("DoSendInvite()", "sip not register");
        ctx_.UpNotify(SNotifyMsg::e_call_fail, 1, SNotifyMsg::e_code_not_registered, &ctx_.peerNumber);
        return -1;
    }
    const std::string& number = ctx_.peerNumber;
    if (number.empty()) {
        LogError("DoSendInvite()", "no number to call");
        return -1;
    }
    // Set before anything is sent, so the later SDP exchange treats us as the offerer; it stays
    // set even when the send fails.
    offerer_ = true;
    const std::string callId = SipRandom::HexToken(12) + "@" + ctx_.LocalIpText();
    CCallLine& line = ctx_.calls.Create(callId);
    line.outgoing = true;
    line.localUri = ctx_.OurUri();
    line.localTag = SipRandom::DecimalToken();
    line.peerUri = "sip:" + number + "@" + ctx_.DomainText();
    line.peerNumber = number;
    line.inviteRequestUri = line.peerUri + ":" + std::to_string(ctx_.server.port);
    line.inviteToValue = line.peerUri;
    // inviteCSeq_ is read but not advanced here. Only NextRedirectCSeq advances it, so successive
    // calls start from the same value until a redirect bumps it.
    line.inviteCSeq = inviteCSeq_;
    line.inviteBody = ctx_.LocalSdp(ISipMedia::e_sendrecv);
    // The id is kept in a local because on failure the line is removed and the reference is not
    // used again.
    const int lineId = line.lineId;
    if (SipDialogRequests(ctx_, line).SendInvite() < 0) {
        ctx_.RemoveLine(lineId, false);
        return -1;
    }
    ctx_.SetCurrentLine(lineId);
    ctx_.previousLine = lineId;
    return 0;
}

int SipCallSessions::HangUp(int statusCode, int lineId) {
    // Resolved once so that the comparison with resumeAtHangUp below uses the real line id rather
    // than an alias.
    const int id = ctx_.ResolveLine(lineId);
    if (auto call = Find(id)) {
        call->HangUp(statusCode);
    }
    if (switch_.resumeAtHangUp != 0 && switch_.resumeAtHangUp != id) {
        const int held = switch_.resumeAtHangUp;
        switch_.resumeAtHangUp = 0;
        HoldCall(false, held);
    }
    // Runs on every hang-up, even when no line was found, so any pending switch and the remembered
    // peer are always dropped.
    ResetTargets();
    return 0;
}

void SipCallSessions::ResetTargets() {
    switch_ = LineSwitch{};
    ctx_.ForgetPeer();
}

int SipCallSessions::AcceptCall(int lineId) {
    int id = ctx_.ResolveLine(lineId);
    CCallLine* line = ctx_.calls.Find(id);
    if (!line || line->state != CCallLine::e_wait_user) {
        LogError("AcceptCall()", "call state not wait user");
        if (line) {
            return -1;
        }
        // No such line: the call that rings is answered, and the command still fails.
        id = ctx_.calls.FindLineInState(CCallLine::e_wait_user);
        // An id of 0 means no line is ringing, so nothing is answered.
        auto ringing = id != 0 ? Find(id) : std::nullopt;
        if (ringing && ringing->Answer()) {
            ctx_.SetCurrentLine(id);
        }
        return -1;
    }
    // The line becomes current before the answer is tried, so it stays current if the answer
    // fails, until the hang-up below.
    ctx_.SetCurrentLine(id);
    if (SipCallSession(*this, ctx_, *line).Answer()) {
        return 0;
    }
    // The answer failed: the line is ended, the app gets e_call_aborted, and the command still
    // returns 0.
    HangUp(0, id);
    LogError("AcceptCall()", "Send200 return valid");
    ctx_.UpNotify(SNotifyMsg::e_call_fail, id, SNotifyMsg::e_code_call_aborted);
    return 0;
}

int SipCallSessions::SendCallForward(const std::string& number, int lineId) {
    if (number.empty()) {
        LogError("SendCallForward()", "Error call forward number!");
        return -1;
    }
    // Forwarding works only on an incoming call that is still waiting for the user; Find resolves
    // a current-line alias.
    auto call = Find(lineId);
    if (!call || call->Line().state != CCallLine::e_wait_user) {
        LogError("SendCallForward() failed. ", "Can't get the call line!");
        return -1;
    }
    return call->Forward(number);
}

int SipCallSessions::HoldCall(bool hold, int lineId) {
    auto call = Find(lineId);
    // Returns -1 only when the line does not exist; otherwise it returns the session's Hold
    // result.
    return call ? call->Hold(hold) : -1;
}

int SipCallSessions::SwitchLine(int toLine, int heldLine) {
    // Both ids are used as given, without ResolveLine, so an alias for the current line is not
    // accepted here.
    if (!ctx_.calls.Find(toLine) || !ctx_.calls.Find(heldLine)) {
        return -1;
    }
    // The hold result is ignored, so the switch is recorded even if the hold re-INVITE did not go
    // out. resumeAtHangUp points at the held line so that hanging up the other line brings it
    // back.
    HoldCall(true, heldLine);
    switch_ = LineSwitch{toLine, heldLine, heldLine};
    return 0;
}

void SipCallSessions::ResumeSwitch() {
    // toLine and heldLine are cleared before acting, so a second final response for the held line
    // cannot repeat the switch; resumeAtHangUp is kept for HangUp.
    const LineSwitch s = switch_;
    switch_.toLine = 0;
    switch_.heldLine = 0;
    CCallLine* to = ctx_.calls.Find(s.toLine);
    if (!to) {
        return;
    }
    // A talking target line is resumed. A target still ringing in is answered. Any other state
    // leaves it alone.
    if (CCallLine::IsTalking(to->state)) {
        HoldCall(false, s.toLine);
        if (switch_.resumeAtHangUp == s.toLine) {
            switch_.resumeAtHangUp = 0;
        }
    } else if (to->state == CCallLine::e_wait_user) {
        SipCallSession(*this, ctx_, *to).Answer();
    }
}

int SipCallSessions::UpdateCall() {
    auto call = Find(ctx_.currentLine);
    // A failure is only logged; the command always returns 0.
    if (!call || call->SendReInvite(ISipMedia::e_sendrecv) < 0) {
        LogError("UpdateCall()", "UpdateCall return invalid");
    }
    return 0;
}

int SipCallSessions::SendInfo(int lineId) {
    auto call = Find(lineId);
    if (!call) {
        LogError("SendInfo() Failed. ", "Can't get the call line!");
        return -1;
    }
    return call->Requests().SendInDialog(e_req_info, CRetransManager::e_rt_info);
}

// ---------------------------------------------------------------- received

void SipCallSessions::OnInvite(CSipMessage& m, const SipAddress& from, const std::string* sdp) {
    const std::string callId = m.callId.value.Str();
    // A non-REGISTER line with this Call-ID means a retransmission or a re-INVITE, and the session
    // handles it.
    if (CCallLine* existing = ctx_.calls.FindByCallId(callId); existing && !existing->isRegister) {
        SipCallSession(*this, ctx_, *existing).OnInviteAgain(m, sdp);
        return;
    }
    // With kMaxLines (32) lines present, the 33rd new INVITE gets 486 with no line and no
    // retransmission.
    if (ctx_.calls.Count() >= kMaxLines) {
        ctx_.SendResponse(m, 486, nullptr, false);
        return;
    }
    CCallLine& line = ctx_.calls.Create(callId);
    // The whole INVITE is kept, because later answers (ringing, 200 or an error) are built from
    // it.
    line.receivedInvite = m;
    line.inviteCSeq = m.cseq.number;
    line.localTag = SipRandom::DecimalToken();
    line.peerNumber = m.from.uri.user.Str();
    SipCallSession call(*this, ctx_, line);
    // Only the server may bring a call: the top Via must name it.
    const auto viaIp = ParseIpv4(m.via.host.View());
    // A Via host that is not IPv4 text gives address 0 together with the Via port.
    const SipAddress via{viaIp.value_or(0), m.via.port};
    if (!(via == ctx_.server)) {
        LogInfo("OnInvite()",
                "INVITE not from the SIP server: " + via.ToString() + " via " + from.ToString());
        call.RefuseInvite(403);
        return;
    }
    if (ctx_.calls.AnyCall(line.lineId)) {
        call.RefuseInvite(486);
        return;
    }
    // The remote side made the offer, so we are not the offerer, and requests go to the address
    // named in Via.
    ctx_.explicitPeer = via;
    offerer_ = false;
    call.OnNewInvite(sdp);
}

void SipCallSessions::OnResponse(CSipMessage& m, const std::string* sdp, std::string_view datagram) {
    auto call = FindByCallId(m.callId.value.Str());
    if (!call) {
        LogInfo("OnReceive()", "-----------response's CallID seems not exist!-----------");
        return;
    }
    const int status = m.startLine.statusCode;
    const int cseq = m.cseq.number;
    CCallLine& line = call->Line();
    // A held line's answer completes a pending line switch.
    if (status >= 200 && switch_.heldLine == line.lineId && switch_.toLine != 0) {
        // Only the re-INVITE that the switch sent is ACKed here. This branch returns before
        // call->OnResponse, so no other code ACKs it. Provisional responses skip this branch and
        // reach the session.
        if (m.cseq.method == e_req_invite && line.reInvitePending && cseq == line.reInviteCSeq) {
            line.reInvitePending = false;
            if (status < 300) {
                call->Requests().SendAckFor2xx(cseq);
            } else {
                call->Requests().SendAckForError(m);
            }
        }
        // Any final response for the held line completes the switch, whatever its method and
        // whether or not the hold succeeded.
        ResumeSwitch();
        return;
    }
    call->OnResponse(m, sdp, datagram);
}
