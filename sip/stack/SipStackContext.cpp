// The shared parts of the SIP user agent: sending, addresses, media steps, lines and events.
#include "sip/stack/SipStackContext.h"

#include <utility>

#include "app/Log.h"
#include "sip/stack/CallLineIds.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRandom.h"

SipStackContext::SipStackContext(std::unique_ptr<ISipTransport> transport_, const ISipClock& clock_,
                                 SipWireScramble scramble_)
    : transport(std::move(transport_)), clock(clock_), scramble(scramble_), retrans(clock_) {}

// ---------------------------------------------------------------- sending

bool SipStackContext::AcceptSource(const SipAddress& from) const {
    // An unset address never matches, so with neither address set every datagram is dropped.
    return (server.IsSet() && from == server) || (explicitPeer.IsSet() && from == explicitPeer);
}

SipAddress SipStackContext::Destination() const {
    // An explicit peer overrides the server for every send.
    return explicitPeer.IsSet() ? explicitPeer : server;
}

int SipStackContext::SendText(const std::string& text, const SipAddress& to) {
    if (!to.IsSet()) {
        LogError("SendMsg()", "not specify peer address");
        return -1;
    }
    // The scrambled copy goes on the wire, while the log shows the plain text.
    std::string wire = text;
    scramble.ScrambleOutgoing(wire);
    // Texts of seven bytes or fewer are not logged.
    if (text.size() > 7) {
        LogSipMessage(false, MaskDigestResponses(text));
    }
    return transport->SendTo(wire, to);
}

int SipStackContext::SendMessage(CSipMessage& msg, const SipAddress& to, const char* where, int retransKind,
                                 int lineId) {
    // The message is encoded into a buffer of kMaxSend bytes. A negative count from Encode means
    // nothing is sent.
    std::string buffer(kMaxSend, '\0');
    const int n = msg.Encode(buffer.data(), kMaxSend);
    if (n < 0) {
        LogError(where, "Encode error");
        return -1;
    }
    buffer.resize(static_cast<size_t>(n));
    std::string text = std::move(buffer);
    const int sent = SendText(text, to);
    // The encoded text is stored for resending only when a kind is given and something was sent.
    // It is keyed by Call-ID, CSeq number and method, the key the receive path acknowledges with.
    if (retransKind != 0 && sent > 0) {
        retrans.Add(retransKind, msg.callId.value.Str(), msg.cseq.number, SipMethodName(msg.cseq.method),
                    text, to, lineId);
    }
    return sent;
}

int SipStackContext::SendResponse(const CSipMessage& request, int status, CCallLine* line, bool withSdp,
                                  int retransKind, const std::string& contactUser) {
    CSipMessage m;
    m.startLine.kind = SipResponseKind(status);
    m.startLine.statusCode = status;
    // From, To, CSeq and every Via as the request had them (RFC 3261 8.2.6.2).
    m.from = request.from;
    m.from.raw = true;
    m.to = request.to;
    m.to.raw = true;
    // A 100 gets no tag, and a request that already has a To tag gets it back unchanged.
    if (status != 100 && request.to.tag.Empty()) {
        // One tag per dialog: a retransmitted INVITE is answered with the same tag.
        std::string tag;
        // With a line, the tag is made once and stored on the line, so every response of that
        // dialog repeats it. Without a line, each response gets a fresh tag.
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
    // Only a 101 to 299 answer to an INVITE copies the request's Record-Route and gets a Contact
    // by default.
    const bool inviteAnswer = request.startLine.kind == e_req_invite && status > 100 && status < 300;
    if (inviteAnswer && request.HasA(e_hA_record_route)) {
        m.recordRoute = request.recordRoute;
        m.recordRoute.raw = true;
        m.SetMaskA(SipBit(e_hA_record_route));
    }
    // An explicit contact user wins. Otherwise only INVITE answers get a Contact, with the
    // account's user.
    if (!contactUser.empty()) {
        SetContact(m, contactUser);
    } else if (inviteAnswer) {
        SetContact(m, user);
    }
    if (status == 405) {
        m.allow.value.Assign(kAllow);
        m.SetMaskA(SipBit(e_hA_allow));
    }
    m.userAgent.value.Assign(kUserAgent);
    m.SetMaskA(SipBit(e_hA_user_agent));
    if (withSdp) {
        SipMessageAdapter::SetBodyText(m, "application/sdp", LocalSdp(ISipMedia::e_sendrecv));
    }
    // Only responses to INVITE are retransmitted; for any other request the kind is forced to 0.
    if (request.startLine.kind != e_req_invite) {
        retransKind = 0;
    }
    // Responses go to Destination(), not to the address in the Via.
    const int sent = SendMessage(m, Destination(), "SendResponse()", retransKind, line ? line->lineId : 0);
    // Only final responses are recorded; ForgetPeer resets the value to 0.
    if (status >= 200) {
        lastResponseCode = status;
    }
    return sent;
}

// ---------------------------------------------------------------- addresses

std::string SipStackContext::LocalIpText() const {
    // The configured contact IP comes first, then the transport's bound address, then the listen
    // address, and loopback last.
    if (contact.ip != 0) {
        return Ipv4Text(contact.ip);
    }
    const SipAddress bound = transport->LocalAddress();
    if (bound.ip != 0) {
        return bound.IpText();
    }
    return listen.ip != 0 ? Ipv4Text(listen.ip) : "127.0.0.1";
}

int SipStackContext::LocalSipPort() const {
    // The port follows the same order with no last resort, so it is 0 when none of the three has
    // one.
    if (contact.port != 0) {
        return contact.port;
    }
    const SipAddress bound = transport->LocalAddress();
    return bound.port != 0 ? bound.port : listen.port;
}

std::string SipStackContext::DomainText() const {
    // Without a configured domain, the server's IP stands for it.
    return domain.empty() ? server.IpText() : domain;
}

std::string SipStackContext::OurUri() const {
    return "sip:" + user + "@" + DomainText();
}

void SipStackContext::SetContact(CSipMessage& m, const std::string& contactUser) const {
    m.contact.uri.user.Assign(contactUser);
    m.contact.uri.host.Assign(LocalIpText());
    m.contact.uri.port = static_cast<std::uint16_t>(LocalSipPort());
    m.SetMaskA(SipBit(e_hA_contact));
}

void SipStackContext::FillNewVia(SVia& via) const {
    via.Reset();
    via.protocol.Assign("SIP/2.0");
    via.transport.Assign("UDP");
    via.host.Assign(LocalIpText());
    via.port = static_cast<std::uint16_t>(LocalSipPort());
    // Reset drops the old Via values. The branch starts with the RFC 3261 cookie z9hG4bK and then
    // has 20 hex digits from 10 random bytes.
    via.branch.Assign("z9hG4bK" + SipRandom::HexToken(10));
}

// ---------------------------------------------------------------- media

ISipMedia& SipStackContext::Media() {
    // An installed media object wins. Otherwise a basic one is made on first use with the local IP
    // known then, and later IP changes do not reach it.
    if (media) {
        return *media;
    }
    if (!basicMedia) {
        basicMedia = std::make_unique<CBasicSdpMedia>(LocalIpText(), 16384);
    }
    return *basicMedia;
}

std::string SipStackContext::LocalSdp(int audioDirection) {
    // The flag is set on every call, before the SDP is built.
    localSdpUsed = true;
    return Media().LocalSdp(audioDirection);
}

void SipStackContext::AfterRemoteSdp(const std::string* sdp, bool isAnswer, bool offerer,
                                     std::function<void(int result)> then) {
    // Without an SDP the callback runs at once with 0. Otherwise a copy of the SDP is queued in
    // mediaSteps with the callback, which does not run here.
    if (!sdp) {
        if (then) {
            then(0);
        }
        return;
    }
    mediaSteps.push_back(RemoteSdpStep{*sdp, isAnswer, offerer, std::move(then)});
}

// ---------------------------------------------------------------- lines and events

int SipStackContext::ResolveLine(int lineId) const {
    // An id that means the current line resolves to currentLine, and any other id is returned as
    // it is.
    return CallLineIds::MeansCurrentLine(lineId) ? currentLine : lineId;
}

void SipStackContext::SetCurrentLine(int lineId) {
    // previousLine changes only on a real switch, so setting the same line again keeps the line
    // before it.
    if (lineId != currentLine) {
        previousLine = currentLine;
        currentLine = lineId;
    }
}

void SipStackContext::RemoveLine(int lineId, bool report) {
    CCallLine* line = calls.Find(lineId);
    if (!line) {
        return;
    }
    // The number is copied before Remove destroys the line, so the event can still carry it.
    const std::string number = line->peerNumber;
    calls.Remove(lineId);
    if (report) {
        UpNotify(SNotifyMsg::e_line_released, lineId, 0, &number);
    }
    if (currentLine == lineId) {
        // The current line falls back to the previous line if it still exists, else to the first
        // active line, else to the kCurrentLine marker.
        const int back = calls.Find(previousLine) ? previousLine : calls.FirstActive();
        currentLine = back ? back : CallLineIds::kCurrentLine;
    }
}

void SipStackContext::UpNotify(int type, int lineId, int code, const std::string* number) {
    SNotifyMsg msg;
    msg.type = type;
    msg.code = code;
    // The event's text is the given number, or else the resolved line's peer number. Events are
    // only queued in pending here, not delivered.
    msg.lineId = CallLineIds::MeansCurrentLine(lineId) ? currentLine : lineId;
    if (number) {
        msg.SetText(*number);
    } else if (CCallLine* line = calls.Find(msg.lineId)) {
        msg.SetText(line->peerNumber);
    }
    pending.push_back(msg);
}

void SipStackContext::ForgetPeer() {
    // With the explicit peer forgotten, Destination and AcceptSource fall back to the server
    // alone.
    lastResponseCode = 0;
    explicitPeer = SipAddress{};
}
