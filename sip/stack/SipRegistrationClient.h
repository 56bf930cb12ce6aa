// The registration client: REGISTER with digest answers, its refresh and deregistration, and
// what their responses and time-outs do to the registration state.
//
//   0 none --Register--> 2 registering --2xx--> 1 registered --Register (refresh)--> 2
//     ^                     |  error / ResetState                  |
//     +---------------------+                                      | Deregister
//     +--------2xx------------------- 3 deregistering <------------+
//                                      | error / ResetState --> 1
//
// Each REGISTER transaction has a call line of its own (for the line id its events carry),
// removed when the transaction ends. Used under SIP_Control's lock.
#pragma once

#include <optional>
#include <string>

#include "sip/message/CSipMessage.h"
#include "sip/stack/SipDigest.h"

class SipStackContext;

class SipRegistrationClient {
public:
    explicit SipRegistrationClient(SipStackContext& context) : ctx_(context) {}

    // Commands.
    int Register();  // a first REGISTER, or a refresh when registered
    int Deregister();
    int ResetState();  // a transaction in flight is given up
    int SetRegistered(bool registered);

    // Received and timed out.
    void OnResponse(CSipMessage& m);
    void OnTimedOut(int lineId);

    // Settings and state.
    int State() const { return state_; }
    int Expires() const { return expires_; }
    void SetExpires(int seconds) { expires_ = seconds; }
    int MinExpires() const { return minExpires_; }
    void SetAuthorize(bool authorize) { authorize_ = authorize; }

private:
    int SendRegister(bool deregister, bool noContact);
    int SendRefresh();
    // The line of this Call-ID's REGISTER transactions, made when missing.
    int LineFor(const std::string& callId, bool describe);

    SipStackContext& ctx_;
    int state_ = 0;
    int expires_ = 360;
    int minExpires_ = 360;
    bool authorize_ = false;
    int cseq_ = 1;
    std::string callId_, fromTag_;
    std::optional<CSipMessage> kept_;  // the last REGISTER (not a deregistration), for refreshes
    DigestChallenge challenge_;
    bool challengeProxy_ = false;
    bool haveChallenge_ = false;
    unsigned nonceCount_ = 0;
};
