// The requests of one dialog, built from its line.
#include "sip/stack/SipDialogRequests.h"

#include <algorithm>

#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipStackContext.h"

namespace {

// A header written exactly as given (name included), never rebuilt from fields.
void SetRaw(SipHeader& h, std::string_view name, std::string_view value) {
    // Name and value are joined directly, so the name must include its own colon and space, as in
    // "From: ".
    h.text.Assign(name);
    h.text.Append(value);
    h.raw = true;
}

void SetRequestLine(CSipMessage& m, int methodKind, const std::string& uri) {
    m.startLine.kind = methodKind;
    m.startLine.requestUri.text.Assign(uri);
    m.startLine.requestUri.raw = true;
}

void SetValue(CSipMessage& m, SValueHeader& h, int indexA, std::string_view value) {
    h.value.Assign(value);
    m.SetMaskA(SipBit(indexA));
}

void SetMaxForwards(CSipMessage& m) {
    // 70 is the initial Max-Forwards value recommended by RFC 3261.
    m.maxForwards.number = 70;
    m.SetMaskA(SipBit(e_hA_max_forwards));
}

// The request line, From, To, CSeq and Call-ID of the INVITE, or of a request of its transaction
// (CANCEL, the ACK of an error answer), which repeat them (RFC 3261 9.1, 17.1.1.3), and its Via.
void InviteTransactionBase(CSipMessage& m, const CCallLine& line, int methodKind) {
    // Takes the Request-URI, To value, CSeq and Via stored for the INVITE rather than current
    // dialog values, so CANCEL and the error ACK match the INVITE's transaction.
    SetRequestLine(m, methodKind, line.inviteRequestUri);
    SetRaw(m.from, "From: ", line.LocalIdentity());
    SetRaw(m.to, "To: ", line.inviteToValue);
    m.cseq.number = line.inviteCSeq;
    m.cseq.method = methodKind;
    m.callId.value.Assign(line.callId);
    m.via = line.inviteVia;
    SetMaxForwards(m);
}

// Separates entries with a comma and no space; an empty list yields an empty string.
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        out += out.empty() ? "" : ",";
        out += i;
    }
    return out;
}

}  // namespace

void SipDialogRequests::RequestBase(CSipMessage& m, int methodKind, int cseq) {
    // Uses the dialog's remote target when known, otherwise builds sip:peer@domain:port from the
    // peer number and the server port.
    const std::string target =
        !line_.remoteTarget.empty()
            ? line_.remoteTarget
            : "sip:" + line_.peerNumber + "@" + ctx_.DomainText() + ":" + std::to_string(ctx_.server.port);
    SetRequestLine(m, methodKind, target);
    SetRaw(m.from, "From: ", line_.LocalIdentity());
    SetRaw(m.to, "To: ", line_.PeerIdentity());
    m.cseq.number = cseq;
    m.cseq.method = methodKind;
    m.callId.value.Assign(line_.callId);
    // Unlike InviteTransactionBase, a fresh Via is made, so each request here opens its own
    // transaction.
    ctx_.FillNewVia(m.via);
    // A Route header is added only when the route set is non-empty, with all entries in one
    // comma-joined value.
    if (!line_.routeSet.empty()) {
        SetValue(m, m.route, e_hA_route, Join(line_.routeSet));
    }
    SetMaxForwards(m);
}

int SipDialogRequests::SendInDialog(int methodKind, int retransKind, const std::string& rack) {
    CSipMessage m;
    // Pre-increment advances the dialog's local CSeq before use: after 3, the request carries 4.
    RequestBase(m, methodKind, ++line_.localCSeq);
    if (!rack.empty()) {
        m.rack.value.Assign(rack);
        m.SetMaskB(SipBit(e_hB_rack));
    }
    // The label is built from the method name, like "SendBYE()" for a BYE, and is passed to
    // SendMessage.
    const std::string where = std::string("Send") + SipMethodName(methodKind) + "()";
    return ctx_.SendMessage(m, ctx_.Destination(), where.c_str(), retransKind, line_.lineId);
}

int SipDialogRequests::SendInvite() {
    // The fresh Via is stored on the line first, so a later CANCEL or error ACK copies this exact
    // branch.
    ctx_.FillNewVia(line_.inviteVia);
    CSipMessage m;
    InviteTransactionBase(m, line_, e_req_invite);
    ctx_.SetContact(m, ctx_.user);
    SetValue(m, m.allow, e_hA_allow, SipStackContext::kAllow);
    // RFC 3261 22.3: credentials once accepted are offered again with every later INVITE.
    const auto answer = [&](const CCallLine::InviteChallenge& c, SAuthorization& record, int index) {
        // Each challenge marked taken is answered again with nonce count 1, over the stored INVITE
        // Request-URI.
        if (c.taken) {
            ComputeDigestAnswer(c.challenge, ctx_.user, ctx_.password, "INVITE", line_.inviteRequestUri, 1)
                .FillRecord(record);
            m.SetMaskA(SipBit(index));
        }
    };
    answer(line_.serverChallenge, m.authorization, e_hA_authorization);
    answer(line_.proxyChallenge, m.proxyAuthor, e_hA_proxy_authorization);
    SetValue(m, m.userAgent, e_hA_user_agent, SipStackContext::kUserAgent);
    SetValue(m, m.supported, e_hA_supported, "100rel");
    SipMessageAdapter::SetBodyText(m, "application/sdp", line_.inviteBody);
    // Raises localCSeq to at least the INVITE's CSeq, so later in-dialog requests, which
    // pre-increment it, get higher numbers.
    line_.localCSeq = std::max(line_.localCSeq, line_.inviteCSeq);
    return ctx_.SendMessage(m, ctx_.Destination(), "DoSendInvite()", CRetransManager::e_rt_invite,
                            line_.lineId);
}

int SipDialogRequests::SendCancel() {
    // RFC 3261 9.1: Request-URI, Call-ID, To, From and the CSeq number as in the INVITE, and its Via.
    CSipMessage m;
    InviteTransactionBase(m, line_, e_req_cancel);
    SetValue(m, m.userAgent, e_hA_user_agent, SipStackContext::kUserAgent);
    return ctx_.SendMessage(m, ctx_.Destination(), "SendCancel()", CRetransManager::e_rt_cancel,
                            line_.lineId);
}

int SipDialogRequests::SendAckFor2xx(int cseq) {
    CSipMessage m;
    // The ACK for a 2xx is its own transaction with a fresh Via and the dialog's route; it reuses
    // the INVITE's CSeq given by the caller and is sent with no retransmission kind.
    RequestBase(m, e_req_ack, cseq);
    return ctx_.SendMessage(m, ctx_.Destination(), "SendACK()");
}

int SipDialogRequests::SendAckForError(const CSipMessage& response) {
    // RFC 3261 17.1.1.3: same branch and Request-URI as the INVITE, To from the response.
    CSipMessage m;
    InviteTransactionBase(m, line_, e_req_ack);
    // To comes from the response, so it carries the tag the error answer added; marking it raw
    // sends it as received.
    m.to = response.to;
    m.to.raw = true;
    m.cseq.number = response.cseq.number;
    return ctx_.SendMessage(m, ctx_.Destination(), "SendACK()");
}

int SipDialogRequests::SendReInvite(const std::string& sdp) {
    CSipMessage m;
    RequestBase(m, e_req_invite, ++line_.localCSeq);
    ctx_.SetContact(m, ctx_.user);
    SetValue(m, m.allow, e_hA_allow, SipStackContext::kAllow);
    SetValue(m, m.userAgent, e_hA_user_agent, SipStackContext::kUserAgent);
    SetValue(m, m.supported, e_hA_supported, "100rel");
    SipMessageAdapter::SetBodyText(m, "application/sdp", sdp);
    line_.reInvitePending = true;
    // The re-INVITE's CSeq is the number just taken from localCSeq.
    line_.reInviteCSeq = m.cseq.number;
    return ctx_.SendMessage(m, ctx_.Destination(), "SendReInvite()", CRetransManager::e_rt_invite,
                            line_.lineId);
}
