// The registration client: REGISTER with digest answers, its refresh and deregistration, and
// what their responses and time-outs do to the registration state.
//
//   0 none --Register--> 2 registering --2xx--> 1 registered --Register (refresh)--> 2
//     ^                     |  error / ResetState                  |
//     +---------------------+                                      | Deregister
//     +--------2xx------------------- 3 deregistering <------------+
//                                      | error / ResetState --> 1
//
// The binding a 2xx confirmed stands until it expires, whatever the state says meanwhile: while
// a refresh of it is under way (state 2, and state 0 between the registrar's challenge and our
// answer to it) calls still come and go (Bound). Only a refresh that fails (an error other than
// a challenge we answer or 423, credentials refused, no answer), a deregistration or the
// binding's expiry end that.
//
// The expiry of a 2xx (RFC 3261 10.2.4) is the expires of the Contact that is ours (the one we
// sent, compared as URIs): the registrar lists every binding of the account, others' too. Without
// one it is the Expires header, else what we asked for.
//
// Each REGISTER transaction has a call line of its own (for the line id its events carry),
// removed when the transaction ends. Used under SIP_Control's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sip/message/CSipMessage.h"
#include "sip/stack/SipDigest.h"

class SipStackContext;

class SipRegistrationClient {
public:
    explicit SipRegistrationClient(SipStackContext& context) : ctx_(context) {}

    // Commands.
    int Register();    // a first REGISTER, or a refresh when registered
    int Deregister();  // while Bound: a refresh under way is given up for it
    int ResetState();  // a transaction in flight is given up
    int SetRegistered(bool registered);

    // Received (`datagram`: the message as it came) and timed out.
    void OnResponse(CSipMessage& m, std::string_view datagram);
    void OnTimedOut(int lineId);

    // Settings and state.
    int State() const { return state_; }
    // Registered, or refreshing a binding that has not expired: calls may be placed and taken.
    bool Bound() const;
    int Expires() const { return expires_; }
    void SetExpires(int seconds) { expires_ = seconds; }
    int MinExpires() const { return minExpires_; }
    void SetAuthorize(bool authorize) { authorize_ = authorize; }

private:
    int SendRegister(bool deregister, bool noContact);
    int SendRefresh();
    // The line of this Call-ID's REGISTER transactions, made when missing.
    int LineFor(const std::string& callId, bool describe);
    // The binding stands for the expiry from now on.
    void ConfirmBinding();
    // The expiry a 2xx grants our binding, or nullopt when it says nothing on it.
    std::optional<int> GrantedExpiry(std::string_view datagram) const;
    // Whether an error to a refresh leaves it under way: a challenge we answer with our
    // credentials (once; again only when its nonce went stale), or 423 that the UI answers with
    // the registrar's minimum.
    bool RefreshGoesOn(int status, bool challengeTaken, bool stale) const;

    SipStackContext& ctx_;
    int state_ = 0;
    int expires_ = 360;
    int minExpires_ = 360;
    bool authorize_ = false;
    int cseq_ = 1;
    std::string callId_, fromTag_;
    std::string contactUri_;           // the Contact of our REGISTERs
    std::optional<CSipMessage> kept_;  // the last REGISTER (not a deregistration), for refreshes
    DigestChallenge challenge_;
    bool challengeProxy_ = false;
    bool haveChallenge_ = false;
    unsigned nonceCount_ = 0;
    bool sentCredentials_ = false;    // the last REGISTER answered a challenge
    bool refreshing_ = false;         // a refresh of a confirmed binding is under way
    std::int64_t bindingEndsMs_ = 0;  // on the stack's clock
};
