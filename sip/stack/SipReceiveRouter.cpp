// Received datagrams and exhausted retransmissions, to the part of the user agent they are for.
#include "sip/stack/SipReceiveRouter.h"

#include "app/Log.h"
#include "sip/stack/SipCallSessions.h"
#include "sip/stack/SipMessageAdapter.h"
#include "sip/stack/SipRegistrationClient.h"
#include "sip/stack/SipStackContext.h"
#include "sip/text/SipText.h"

#include <algorithm>

namespace {

// The start line and the headers that name a request's transaction (Via, From, To, Call-ID,
// CSeq), enough to answer it, from a message we do not read as a whole.
std::string TransactionLines(std::string_view text) {
    // Only the header section is kept, up to the first blank line; without one, find returns npos
    // and substr takes the whole text.
    const std::string_view headers = text.substr(0, text.find("\r\n\r\n"));
    std::string out;
    bool first = true;
    bool keepFolded = false;
    size_t pos = 0;
    while (pos < headers.size()) {
        // The last line may lack its CRLF: min clamps npos to the end, and pos then passes the
        // size, which ends the loop.
        const size_t end = std::min(headers.find("\r\n", pos), headers.size());
        const std::string_view line = headers.substr(pos, end - pos);
        pos = end + 2;
        // The first line is the start line and is always kept. After it, a line that starts with a
        // blank or tab continues the header above it and follows that header's decision.
        bool keep = first;
        if (!first && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            keep = keepFolded;
        } else if (!first) {
            // The name is the text before the colon with blanks trimmed. It is compared without
            // case, and the compact forms v, f, t and i count as well.
            const std::string_view name = SipText::TrimBlanks(line.substr(0, line.find(':')));
            keep = false;
            for (const char* wanted : {"Via", "v", "From", "f", "To", "t", "Call-ID", "i", "CSeq"}) {
                keep = keep || SipText::EqualsNoCase(name, wanted);
            }
            keepFolded = keep;
        }
        // A line that would bring the copy to kMaxReceived is left out, so the reduced text stays
        // near the bound; a shorter later line may still fit.
        if (keep && out.size() + line.size() < SipStackContext::kMaxReceived) {
            out.append(line).append("\r\n");
        }
        first = false;
    }
    // The closing blank line ends the header section, so the decoder sees a message with no body.
    return out + "\r\n";
}

}  // namespace

void SipReceiveRouter::OnDatagram(std::string_view datagram, const SipAddress& from) {
    // Sources are filtered before any decoding: only the server or the explicit peer gets through
    // (AcceptSource).
    if (!ctx_.AcceptSource(from)) {
        LogInfo("OnReceive()",
                "datagram from " + from.ToString() + " dropped: not the server or the call's peer");
        return;
    }
    // Unscrambled first, so every later check and the log see the plain text.
    const std::string text = ctx_.scramble.UnscrambleIncoming(datagram);
    // An empty datagram or one of only CR and LF also gives npos here and is dropped silently.
    if (text.find_first_not_of("\r\n") == std::string::npos) {
        return;  // keep-alive
    }
    if (text.size() > SipStackContext::kMaxReceived) {
        // Past the bound the message is not handled, only answered when it says where to.
        LogError("OnReceive()", "message of " + std::to_string(text.size()) + " bytes from " +
                                    from.ToString() + " is over " +
                                    std::to_string(SipStackContext::kMaxReceived) + ": refused");
        // Decode works on the transaction headers only, so its input stays bounded. Its result is
        // not checked: AnswerUndecodable tests on its own what was decoded.
        std::string work = TransactionLines(text);
        received_.Decode(work.data(), static_cast<int>(work.size()));
        AnswerUndecodable(received_, 513);
        return;
    }
    // Logged before decoding, with digest responses masked, so the message shows even when the
    // decode fails.
    LogSipMessage(true, MaskDigestResponses(text));
    std::string work = text;  // the codec may change the text it decodes
    // A nonzero result is a refusal; the 400 goes out only when the request still names its
    // transaction.
    if (received_.Decode(work.data(), static_cast<int>(work.size())) != 0) {
        LogError("OnReceive()", "sip decode return invalid");
        AnswerUndecodable(received_, 400);
        return;
    }
    // Only the five mandatory headers are decoded so far; the handlers read the others.
    received_.DecodeFields();
    // The body is taken from the received text, not from work, which the codec may have changed.
    receivedBody_ = std::string(SipMessageAdapter::BodyText(text, received_));
    // receivedText_ views the local text, so it is cleared before this function returns and no
    // handler may keep it past the call.
    receivedText_ = text;
    // An exception from a handler is logged and swallowed, so one message cannot stop the receive
    // path; receivedText_ is still cleared afterwards.
    try {
        OnReceive(from);
    } catch (const std::exception& e) {
        LogError("OnReceive()", std::string("There is an excepion occured! ") + e.what());
    }
    receivedText_ = {};
}

void SipReceiveRouter::AnswerUndecodable(CSipMessage& m, int status) {
    // RFC 3261 21.4.1 and 18.3: a request that cannot be understood (a repeated Call-ID, a
    // Content-Length past the datagram, a body that does not parse) gets 400, when it names
    // its transaction well enough to be answered. An ACK is never answered.
    if (!m.startLine.IsRequest() || m.startLine.kind == e_req_ack || m.startLine.method.Empty()) {
        return;
    }
    // All five headers must be present and then decode without error; otherwise no response can be
    // addressed, and nothing is sent.
    const int mandatory[] = {e_hA_via, e_hA_from, e_hA_to, e_hA_call_id, e_hA_cseq};
    for (int index : mandatory) {
        if (!m.HasA(index)) {
            return;
        }
    }
    if (m.from.Decode() != 0 || m.to.Decode() != 0 || m.callId.Decode() != 0 || m.cseq.Decode() != 0 ||
        m.via.Decode() != 0) {
        return;
    }
    ctx_.SendResponse(m, status, nullptr, false);
}

const std::string* SipReceiveRouter::ReceivedSdp() const {
    // Both the SDP content type and a non-empty body are needed. The pointer is into receivedBody_
    // and holds only until the next datagram replaces it.
    return received_.HasSdp() && !receivedBody_.empty() ? &receivedBody_ : nullptr;
}

void SipReceiveRouter::OnReceive(const SipAddress& from) {
    CSipMessage& m = received_;
    if (!m.startLine.IsRequest()) {
        OnResponse(m);
        return;
    }
    switch (m.startLine.kind) {
        case e_req_invite:
            // Every INVITE goes to the call sessions, whether or not a call with its Call-ID
            // exists.
            calls_.OnInvite(m, from, ReceivedSdp());
            break;
        case e_req_ack:
        case e_req_cancel:
        case e_req_bye:
        case e_req_info:
        case e_req_update:
            OnCallRequest(m);
            break;
        case e_req_options:
        case e_req_register:
        case e_req_message:
            // OPTIONS, REGISTER and MESSAGE get a plain 200 and nothing else happens.
            ctx_.SendResponse(m, 200, nullptr, false);
            break;
        case e_req_prack: {
            // A PRACK gets 200 only when a call line with its Call-ID is in e_wait_user, and 481
            // otherwise, even if the line exists. The line is passed so the To tag is the line's.
            CCallLine* line = ctx_.calls.FindByCallId(m.callId.value.Str());
            ctx_.SendResponse(m, line && line->state == CCallLine::e_wait_user ? 200 : 481, line, false);
            break;
        }
        case e_req_notify:
            // A NOTIFY gets 200 when any call line has its Call-ID. No line is passed, so a
            // request without a To tag gets a fresh random one.
            ctx_.SendResponse(m, ctx_.calls.FindByCallId(m.callId.value.Str()) ? 200 : 481, nullptr, false);
            break;
        default:
            LogInfo("OnReceive()", "Receive unknown message " + m.startLine.method.Str());
            // SendResponse adds the Allow header to a 405.
            ctx_.SendResponse(m, 405, nullptr, false);
            break;
    }
}

void SipReceiveRouter::OnCallRequest(CSipMessage& m) {
    const int kind = m.startLine.kind;
    if (kind == e_req_ack) {
        // The ACK is acknowledged in the retransmission manager before the session lookup, so the
        // 2xx stops repeating even when no session is found.
        ctx_.retrans.AcknowledgeAck(m.callId.value.Str(), m.cseq.number);
    }
    auto call = calls_.FindByCallId(m.callId.value.Str());
    if (!call) {
        if (kind != e_req_ack) {
            ctx_.SendResponse(m, 481, nullptr, false);
        }
        return;
    }
    switch (kind) {
        case e_req_ack:
            call->OnAck(m, ReceivedSdp());
            break;
        case e_req_cancel:
            call->OnCancel(m);
            break;
        case e_req_bye:
            call->OnBye(m);
            break;
        case e_req_info:
            call->OnInfo(m, ReceivedSdp());
            break;
        // Only UPDATE reaches this case, because OnReceive routes only ACK, CANCEL, BYE, INFO and
        // UPDATE here.
        default:
            call->OnUpdate(m, ReceivedSdp());
            break;
    }
}

void SipReceiveRouter::OnResponse(CSipMessage& m) {
    // Retransmissions are stopped by Call-ID, CSeq number, method and status before the response
    // is dispatched.
    ctx_.retrans.AcknowledgeResponse(m.callId.value.Str(), m.cseq.number, SipMethodName(m.cseq.method),
                                     m.startLine.statusCode);
    // The CSeq method decides the receiver. The registration client also gets the raw text, from
    // which it reads the Contact bindings itself.
    if (m.cseq.method == e_req_register) {
        registration_.OnResponse(m, receivedText_);
    } else {
        calls_.OnResponse(m, ReceivedSdp(), receivedText_);
    }
}

void SipReceiveRouter::OnExhausted(const CRetransManager::Entry& e) {
    if (e.kind == CRetransManager::e_rt_register) {
        // A REGISTER's line is found among the call lines by Call-ID, and 0 means there is none.
        // For other kinds, an exhausted entry with no call session is dropped.
        const CCallLine* line = ctx_.calls.FindByCallId(e.callId);
        registration_.OnTimedOut(line ? line->lineId : 0);
    } else if (auto call = calls_.FindByCallId(e.callId)) {
        call->OnExhausted(e);
    }
}
