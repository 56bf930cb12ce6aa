// Call commands and the builders of in-dialog requests and responses.
#include <algorithm>

#include "app/Log.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRandom.h"

// ---------------------------------------------------------------- builders

namespace {

// A header written exactly as given (name included), never rebuilt from fields.
void SetRaw(SipHeader& h, std::string_view name, std::string_view value) {
    // The name and value are stored as one text, and raw marks the header to be sent exactly as
    // written.
    h.text.Assign(name);
    h.text.Append(value);
    h.raw = true;
}

// The Request-URI is also marked raw, so the given string is sent verbatim.
void SetRequestLine(CSipMessage& m, int methodKind, const std::string& uri) {
    m.startLine.kind = methodKind;
    m.startLine.requestUri.text.Assign(uri);
    m.startLine.requestUri.raw = true;
}

// Sets the header value and marks the header present in mask A by its index.
void SetValue(CSipMessage& m, SValueHeader& h, int indexA, std::string_view value) {
    h.value.Assign(value);
    m.SetMaskA(SipBit(indexA));
}

// The request line, From, To, CSeq and Call-ID of the INVITE, or of a request of its transaction
// (CANCEL, the ACK of an error answer), which repeat them (RFC 3261 9.1, 17.1.1.3).
void InviteTransactionBase(CSipMessage& m, const CCallLine& line, int methodKind) {
    // INVITE, CANCEL and the ACK for an error share this base, so all three carry the same
    // Request-URI, From, To value, CSeq number and Call-ID.
    SetRequestLine(m, methodKind, line.inviteRequestUri);
    SetRaw(m.from, "From: ", line.LocalIdentity());
    SetRaw(m.to, "To: ", line.inviteToValue);
    m.cseq.number = line.inviteCSeq;
    m.cseq.method = methodKind;
    m.callId.value.Assign(line.callId);
}

// Items are joined with a comma and no spaces; {"<sip:a>","<sip:b>"} gives "<sip:a>,<sip:b>", and
// an empty list gives "".
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        out += out.empty() ? "" : ",";
        out += i;
    }
    return out;
}

}  // namespace

void SIP_Control::RequestBase(CSipMessage& m, CCallLine& line, int methodKind, int cseq) {
    // The target is the peer's Contact when one is known; otherwise it is built as
    // "sip:number@domain:port" from the server port.
    const std::string target = !line.remoteTarget.empty() ? line.remoteTarget
                                                          : "sip:" + line.peerNumber + "@" + DomainText() +
                                                                ":" + std::to_string(server_.port);
    SetRequestLine(m, methodKind, target);
    SetRaw(m.from, "From: ", line.LocalIdentity());
    // In-dialog requests put PeerIdentity in To, not the INVITE's stored To value.
    SetRaw(m.to, "To: ", line.PeerIdentity());
    m.cseq.number = cseq;
    m.cseq.method = methodKind;
    m.callId.value.Assign(line.callId);
    // Each in-dialog request gets a new Via from FillNewVia, unlike CANCEL and the error ACK,
    // which reuse the INVITE's Via.
    FillNewVia(m.via);
    if (!line.routeSet.empty()) {
        // The whole route set goes out as a single Route header, joined in the order stored on the
        // line.
        SetValue(m, m.route, e_hA_route, Join(line.routeSet));
    }
    m.maxForwards.number = 70;
    m.SetMaskA(SipBit(e_hA_max_forwards));
}

int SIP_Control::SendInDialog(CCallLine& line, int methodKind, int retransKind, const std::string& rack) {
    CSipMessage m;
    // localCSeq is pre-incremented, so each in-dialog request takes the next number: after an
    // INVITE with CSeq 1, a BYE gets 2.
    RequestBase(m, line, methodKind, ++line.localCSeq);
    // Only a PRACK passes a RAck value; other requests send no RAck header.
    if (!rack.empty()) {
        m.rack.value.Assign(rack);
        m.SetMaskB(SipBit(e_hB_rack));
    }
    // The log label is built from the method name, for example "SendBYE()".
    const std::string where = std::string("Send") + SipMethodName(methodKind) + "()";
    return SendMessage(m, Destination(), where.c_str(), retransKind, line.lineId);
}

int SIP_Control::SendInviteOnLine(CCallLine& line, const DigestAnswer* credentials, bool proxyAuth) {
    CSipMessage m;
    InviteTransactionBase(m, line, e_req_invite);
    // The Via is stored on the line because a later CANCEL or error ACK for this INVITE must
    // repeat it.
    FillNewVia(line.inviteVia);
    m.via = line.inviteVia;
    SetContact(m, user_);
    m.maxForwards.number = 70;
    m.SetMaskA(SipBit(e_hA_max_forwards));
    SetValue(m, m.allow, e_hA_allow, kAllow);
    if (credentials) {
        // Both authorization records are reached through their common base, so one FillRecord
        // serves the 401 and the 407 case.
        credentials->FillRecord(proxyAuth ? static_cast<SAuthorization&>(m.proxyAuthor) : m.authorization);
        m.SetMaskA(SipBit(proxyAuth ? e_hA_proxy_authorization : e_hA_authorization));
    }
    SetValue(m, m.userAgent, e_hA_user_agent, kUserAgent);
    SetValue(m, m.supported, e_hA_supported, "100rel");
    SipMessageAdapter::SetBodyText(m, "application/sdp", line.inviteBody);
    // Later in-dialog requests must number above the INVITE: with inviteCSeq 3 and localCSeq 1,
    // localCSeq becomes 3 and the next BYE uses 4.
    line.localCSeq = std::max(line.localCSeq, line.inviteCSeq);
    return SendMessage(m, Destination(), "DoSendInvite()", CRetransManager::e_rt_invite, line.lineId);
}

int SIP_Control::SendCancel(CCallLine& line) {
    // RFC 3261 9.1: Request-URI, Call-ID, To, From and the CSeq number as in the INVITE, and its Via.
    CSipMessage m;
    InviteTransactionBase(m, line, e_req_cancel);
    m.via = line.inviteVia;
    m.maxForwards.number = 70;
    m.SetMaskA(SipBit(e_hA_max_forwards));
    SetValue(m, m.userAgent, e_hA_user_agent, kUserAgent);
    // Callers treat a result above 0 as sent; the CANCEL is resent under e_rt_cancel until it is
    // answered or the resends run out.
    return SendMessage(m, Destination(), "SendCancel()", CRetransManager::e_rt_cancel, line.lineId);
}

int SIP_Control::SendAckFor2xx(CCallLine& line, int cseq) {
    CSipMessage m;
    // Built as an in-dialog request, but it carries the 2xx's CSeq number instead of taking a new
    // one. It is sent once, with no retransmission kind.
    RequestBase(m, line, e_req_ack, cseq);
    return SendMessage(m, Destination(), "SendACK()");
}

int SIP_Control::SendAckForError(CCallLine& line, const CSipMessage& response) {
    // RFC 3261 17.1.1.3: same branch and Request-URI as the INVITE, To from the response.
    CSipMessage m;
    InviteTransactionBase(m, line, e_req_ack);
    // To comes from the response, so it carries the peer's tag; the CSeq number also comes from
    // the response.
    m.to = response.to;
    m.to.raw = true;
    m.cseq.number = response.cseq.number;
    m.via = line.inviteVia;
    m.maxForwards.number = 70;
    m.SetMaskA(SipBit(e_hA_max_forwards));
    return SendMessage(m, Destination(), "SendACK()");
}

int SIP_Control::SendResponse(const CSipMessage& request, int status, CCallLine* line, bool withSdp,
                              int retransKind, const std::string& contactUser) {
    CSipMessage m;
    m.startLine.kind = SipResponseKind(status);
    m.startLine.statusCode = status;
    // From, To, CSeq and every Via as the request had them (RFC 3261 8.2.6.2).
    m.from = request.from;
    m.from.raw = true;
    m.to = request.to;
    m.to.raw = true;
    // A tag is added only to a non-100 response whose request had no To tag. With a line, the tag
    // is made once and reused, so a retransmitted INVITE gets the same tag; without a line, each
    // response gets a new tag.
    if (status != 100 && request.to.tag.Empty()) {
        // One tag per dialog: a retransmitted INVITE is answered with the same tag.
        std::string tag;
        if (line) {
            if (line->localTag.empty()) {
                line->localTag = SipRandom::DecimalToken();
            }
            tag = line->localTag;
        } else {
            tag = SipRandom::DecimalToken();
        }
        m.to.text.Append(";tag=" + tag);
    }
    m.cseq = request.cseq;
    m.cseq.raw = true;
    m.callId.value.Assign(request.callId.value);
    m.via = request.via;
    m.via.raw = true;  // every Via line goes back unchanged
    // Record-Route and our Contact are added only to INVITE answers from 101 to 299. A given
    // contactUser, as in a 302 forward, sets the Contact for any status.
    const bool inviteAnswer = request.startLine.kind == e_req_invite && status > 100 && status < 300;
    if (inviteAnswer && request.HasA(e_hA_record_route)) {
        m.recordRoute = request.recordRoute;
        m.recordRoute.raw = true;
        m.SetMaskA(SipBit(e_hA_record_route));
    }
    if (!contactUser.empty()) {
        SetContact(m, contactUser);
    } else if (inviteAnswer) {
        SetContact(m, user_);
    }
    if (status == 405) {
        SetValue(m, m.allow, e_hA_allow, kAllow);
    }
    SetValue(m, m.userAgent, e_hA_user_agent, kUserAgent);
    if (withSdp) {
        SipMessageAdapter::SetBodyText(m, "application/sdp", LocalSdp(ISipMedia::e_sendrecv));
    }
    // Only answers to an INVITE are retransmitted; every other response is sent once.
    if (request.startLine.kind != e_req_invite) {
        retransKind = 0;
    }
    const int sent = SendMessage(m, Destination(), "SendResponse()", retransKind, line ? line->lineId : 0);
    // Only final statuses are remembered, in one field shared by all lines, so that OnInvite can
    // repeat the last error to a retransmitted INVITE.
    if (status >= 200) {
        lastResponseCode_ = status;
    }
    return sent;
}

// ---------------------------------------------------------------- commands

int SIP_Control::StartCall() {
    // The public command takes the lock through Locked and runs the Do… body; internal paths call
    // the Do… forms directly.
    return Locked([&] { return DoStartCall(); });
}

int SIP_Control::DoStartCall() {
    if (CCallLine* current = calls_.Find(currentLine_)) {
        const int s = current->state;
        // Before a new call, a current line that is in any state other than idle or waiting to
        // retry after a 401/407, and whose id is above 1111, is hung up.
        if (s != CCallLine::e_idle && s != CCallLine::e_challenged_401 && s != CCallLine::e_challenged_407 &&
            current->lineId > 1111) {
            DoHangUp(0, current->lineId);
        }
    }
    if (DoSendInvite() < 0) {
        LogError("StartCall()", "SendInvite return invalid");
        UpNotify(SNotifyMsg::e_call_fail, 1, SNotifyMsg::e_code_call_aborted, &peerNumber_);
        return 0;
    }
    if (CCallLine* line = calls_.Find(currentLine_)) {
        line->state = CCallLine::e_wait_ring;
    }
    UpNotify(SNotifyMsg::e_call_outgoing, currentLine_, 0);
    return 0;
}

int SIP_Control::DoSendInvite() {
    // Calls go out only while regState_ is 1.
    if (regState_ != 1) {
        LogError("DoSendInvite()", "sip not register");
        UpNotify(SNotifyMsg::e_call_fail, 1, SNotifyMsg::e_code_not_registered, &peerNumber_);
        return -1;
    }
    if (peerNumber_.empty()) {
        LogError("DoSendInvite()", "no number to call");
        return -1;
    }
    offerer_ = true;
    const std::string callId = SipRandom::HexToken(12) + "@" + LocalIpText();
    CCallLine& line = calls_.Create(callId);
    line.outgoing = true;
    line.localUri = OurUri();
    line.localTag = SipRandom::DecimalToken();
    line.peerUri = "sip:" + peerNumber_ + "@" + DomainText();
    line.peerNumber = peerNumber_;
    line.inviteRequestUri = "sip:" + peerNumber_ + "@" + DomainText() + ":" + std::to_string(server_.port);
    line.inviteToValue = line.peerUri;
    line.inviteCSeq = inviteCSeq_;
    line.inviteBody = LocalSdp(ISipMedia::e_sendrecv);
    const int lineId = line.lineId;
    // If the INVITE cannot be sent, the new line is removed and neither the current line nor the
    // previous line changes.
    if (SendInviteOnLine(line, nullptr, false) < 0) {
        RemoveLine(lineId, false);
        return -1;
    }
    SetCurrentLine(lineId);
    previousLine_ = lineId;
    return 0;
}

int SIP_Control::HangUp(int statusCode, int lineId) {
    return Locked([&] { return DoHangUp(statusCode, lineId); });
}

int SIP_Control::DoHangUp(int statusCode, int lineId) {
    const int id = ResolveLine(lineId);
    CCallLine* line = calls_.Find(id);
    const int state = line ? line->state : -1;
    // An id with no line gives state -1, which reaches the default case.
    switch (state) {
        case CCallLine::e_wait_user:
            // A statusCode of 0 means the default 603 answer to the ringing INVITE. The line is
            // removed right away; the later ACK finds no line.
            SendResponse(line->receivedInvite, statusCode == 0 ? 603 : statusCode, line, false,
                         CRetransManager::e_rt_error_to_invite);
            RemoveLine(id, false);
            break;
        case CCallLine::e_wait_ring:
        case CCallLine::e_wait_200:
            // The line becomes idle only if the CANCEL was sent. It is kept so that the 487 or a
            // late 200 still finds it: OnInviteResponse ACKs that 200 and sends BYE.
            if (SendCancel(*line) > 0) {
                line->state = CCallLine::e_idle;
            }
            break;
        case CCallLine::e_wait_200ack:
        case CCallLine::e_talking:
        case CCallLine::e_talking_401:
        case CCallLine::e_talking_407:
            retrans_.AcknowledgeAck(line->callId, line->inviteCSeq);  // stop resending our 200
            SendInDialog(*line, e_req_bye, CRetransManager::e_rt_bye);
            // The line stays, now idle, until the BYE is answered; OnResponse removes it then.
            line->state = CCallLine::e_idle;
            break;
        case CCallLine::e_talking_refused:
            SendInDialog(*line, e_req_bye, CRetransManager::e_rt_bye);
            RemoveLine(id, true);
            break;
        default:
            RemoveLine(id, true);
            break;
    }
    if (switch_.resumeAtHangUp != 0 && switch_.resumeAtHangUp != id) {
        const int held = switch_.resumeAtHangUp;
        switch_.resumeAtHangUp = 0;
        DoHoldCall(false, held);
    }
    // Every hang-up clears the remembered final status, the switch and the explicit peer address,
    // whichever line it ended.
    lastResponseCode_ = 0;
    switch_ = LineSwitch{};
    explicitPeer_ = SipAddress{};
    return 0;
}

int SIP_Control::AcceptCall(int lineId) {
    return Locked([&] { return DoAcceptCall(lineId); });
}

int SIP_Control::DoAcceptCall(int lineId) {
    int id = ResolveLine(lineId);
    CCallLine* line = calls_.Find(id);
    if (!line || line->state != CCallLine::e_wait_user) {
        LogError("AcceptCall()", "call state not wait user");
        if (line) {
            return -1;
        }
        // No line has the requested id, so whichever line is ringing is answered instead, and the
        // command still returns -1.
        id = calls_.FindLineInState(CCallLine::e_wait_user);
        line = calls_.Find(id);
        if (!line) {
            return -1;
        }
        if (SendResponse(line->receivedInvite, 200, line, true, CRetransManager::e_rt_ok_to_invite) > 0) {
            line->state = CCallLine::e_wait_200ack;
            SetCurrentLine(id);
        }
        return -1;
    }
    SetCurrentLine(id);
    // The 200 carries our SDP and is resent until the ACK arrives; OnAck then moves the line from
    // e_wait_200ack to talking.
    if (SendResponse(line->receivedInvite, 200, line, true, CRetransManager::e_rt_ok_to_invite) > 0) {
        line->state = CCallLine::e_wait_200ack;
        return 0;
    }
    // The state is still e_wait_user, so DoHangUp answers the INVITE with 603 and removes the
    // line. The command then returns 0.
    DoHangUp(0, id);
    LogError("AcceptCall()", "Send200 return valid");
    UpNotify(SNotifyMsg::e_call_fail, id, SNotifyMsg::e_code_call_aborted);
    return 0;
}

int SIP_Control::SendCallForward(const std::string& number, int lineId) {
    return Locked([&] {
        if (number.empty()) {
            LogError("SendCallForward()", "Error call forward number!");
            return -1;
        }
        const int id = ResolveLine(lineId);
        CCallLine* line = calls_.Find(id);
        if (!line || line->state != CCallLine::e_wait_user) {
            LogError("SendCallForward() failed. ", "Can't get the call line!");
            return -1;
        }
        // The 302's Contact carries the target number. The line waits in e_forwarded until OnAck
        // removes it on the ACK.
        const int sent = SendResponse(line->receivedInvite, 302, line, false,
                                      CRetransManager::e_rt_error_to_invite, number);
        if (sent > 0) {
            line->state = CCallLine::e_forwarded;
        }
        return sent > 0 ? 0 : -1;
    });
}

int SIP_Control::HoldCall(bool hold, int lineId) {
    return Locked([&] { return DoHoldCall(hold, lineId); });
}

int SIP_Control::DoHoldCall(bool hold, int lineId) {
    CCallLine* line = calls_.Find(ResolveLine(lineId));
    if (!line) {
        return -1;
    }
    // A hold offers sendonly and a resume offers sendrecv; any send failure becomes -1.
    return SendReInvite(*line, hold ? ISipMedia::e_sendonly : ISipMedia::e_sendrecv) < 0 ? -1 : 0;
}

int SIP_Control::SendReInvite(CCallLine& line, int audioDirection) {
    // A re-INVITE is allowed only while the line is talking. It takes the next localCSeq rather
    // than the INVITE's CSeq.
    if (line.state != CCallLine::e_talking) {
        LogError("SendReinvite() failed. ", "line is not talking");
        return -1;
    }
    const std::string body = LocalSdp(audioDirection);
    CSipMessage m;
    RequestBase(m, line, e_req_invite, ++line.localCSeq);
    SetContact(m, user_);
    SetValue(m, m.allow, e_hA_allow, kAllow);
    SetValue(m, m.userAgent, e_hA_user_agent, kUserAgent);
    SetValue(m, m.supported, e_hA_supported, "100rel");
    SipMessageAdapter::SetBodyText(m, "application/sdp", body);
    // The pending flag and the CSeq let OnInviteResponse and OnResponse recognise the answer to
    // this re-INVITE.
    line.reInvitePending = true;
    line.reInviteCSeq = m.cseq.number;
    SetCurrentLine(line.lineId);
    previousLine_ = line.lineId;
    return SendMessage(m, Destination(), "SendReInvite()", CRetransManager::e_rt_invite, line.lineId);
}

int SIP_Control::SwitchLine(int toLine, int heldLine) {
    return Locked([&] {
        // Both ids are used as given, without ResolveLine. The hold result is ignored, and
        // resumeAtHangUp points at the held line so that hanging up the other line brings it back.
        if (!calls_.Find(toLine) || !calls_.Find(heldLine)) {
            return -1;
        }
        DoHoldCall(true, heldLine);
        switch_ = LineSwitch{toLine, heldLine, heldLine};
        return 0;
    });
}

void SIP_Control::ResumeSwitch() {
    // toLine and heldLine are cleared first, so a further final response for the held line does
    // not repeat the switch.
    const LineSwitch s = switch_;
    switch_.toLine = 0;
    switch_.heldLine = 0;
    CCallLine* to = calls_.Find(s.toLine);
    if (!to) {
        return;
    }
    if (CCallLine::IsTalking(to->state)) {
        DoHoldCall(false, s.toLine);
        if (switch_.resumeAtHangUp == s.toLine) {
            switch_.resumeAtHangUp = 0;
        }
    } else if (to->state == CCallLine::e_wait_user) {
        // A target line still ringing in is answered with a 200 carrying SDP, and then waits for
        // the ACK.
        if (SendResponse(to->receivedInvite, 200, to, true, CRetransManager::e_rt_ok_to_invite) > 0) {
            to->state = CCallLine::e_wait_200ack;
        }
    }
}

int SIP_Control::UpdateCall() {
    return Locked([&] {
        CCallLine* line = calls_.Find(currentLine_);
        // A missing line or a failed re-INVITE is only logged; the command always returns 0.
        if (!line || SendReInvite(*line, ISipMedia::e_sendrecv) < 0) {
            LogError("UpdateCall()", "UpdateCall return invalid");
        }
        return 0;
    });
}

int SIP_Control::SendInfo(int lineId) {
    return Locked([&] {
        CCallLine* line = calls_.Find(ResolveLine(lineId));
        if (!line) {
            LogError("SendInfo() Failed. ", "Can't get the call line!");
            return -1;
        }
        return SendInDialog(*line, e_req_info, CRetransManager::e_rt_info);
    });
}

void SIP_Control::EndCallWithBye(CCallLine& line, int code) {
    const int id = line.lineId;
    // The line is removed without waiting for the BYE's answer, so that answer later finds no line
    // and is only logged.
    SendInDialog(line, e_req_bye, CRetransManager::e_rt_bye);
    UpNotify(SNotifyMsg::e_call_fail, id, code);
    RemoveLine(id, true);
}
