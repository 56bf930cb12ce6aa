// The receive path of the user agent: a datagram from the transport is checked, decoded and
// handed to the part it is for (the registration client, a call session, or an answer of our
// own for requests outside any call); retransmissions that ran out go the same way. Used under
// SIP_Control's lock.
#pragma once

#include <string>
#include <string_view>

#include "sip/message/CSipMessage.h"
#include "sip/stack/CRetransManager.h"
#include "sip/stack/SipAddress.h"

class SipCallSessions;
class SipRegistrationClient;
class SipStackContext;

class SipReceiveRouter {
public:
    SipReceiveRouter(SipStackContext& context, SipRegistrationClient& registration, SipCallSessions& calls)
        : ctx_(context), registration_(registration), calls_(calls) {}

    void OnDatagram(std::string_view datagram, const SipAddress& from);
    void OnExhausted(const CRetransManager::Entry& e);

private:
    void OnReceive(const SipAddress& from);
    void OnResponse(CSipMessage& m);
    // ACK, CANCEL, BYE, INFO and UPDATE belong to a call: without one they get 481 (an ACK
    // nothing).
    void OnCallRequest(CSipMessage& m);
    // Answers a request that we do not handle although it names its transaction: 400 for one
    // the codec refused, 513 for one over our size bound.
    void AnswerUndecodable(CSipMessage& m, int status);
    // The SDP of the message being handled, or null when it carries none.
    const std::string* ReceivedSdp() const;

    SipStackContext& ctx_;
    SipRegistrationClient& registration_;
    SipCallSessions& calls_;
    CSipMessage received_;           // the message being handled
    std::string receivedBody_;       // its body text
    std::string_view receivedText_;  // it as received, while it is handled
};
