// HTTP Digest answers for SIP (RFC 2617 / RFC 3261 22.4): MD5, with qop="auth" (cnonce, nc) and
// opaque when the challenge offers them.
#pragma once

#include <string>
#include <string_view>

#include "sip/message/SAuthorization.h"
#include "sip/message/SChallenge.h"

// The parts of a WWW-Authenticate / Proxy-Authenticate challenge that an answer needs.
struct DigestChallenge {
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string qop;        // as offered, e.g. "auth" or "auth,auth-int"
    std::string algorithm;  // empty means MD5
    bool stale = false;

    bool OffersQopAuth() const;
    // Only MD5 is answered; any other algorithm cannot be.
    bool AlgorithmSupported() const;
};

// Takes a WWW-Authenticate / Proxy-Authenticate record of a received message (decoded here).
// False when it does not decode or offers no nonce (not a Digest challenge).
bool DigestChallengeFromRecord(SChallenge& record, DigestChallenge& out);

struct DigestAnswer {
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;
    std::string algorithm;  // "MD5"
    std::string opaque;     // echoed when the challenge had one
    std::string qop;        // "auth" when used
    std::string cnonce;
    std::string nc;  // 8 hex digits

    // "Digest username=\"..\",realm=..." : the value of an Authorization header.
    std::string HeaderValue() const;
    // What follows response="..." in that value: ",algorithm=MD5", then opaque, qop, cnonce
    // and nc when used.
    std::string ExtraParams() const;
    // Fills a credentials record of an outgoing message, which then encodes as HeaderValue().
    void FillRecord(SAuthorization& record) const;
};

std::string Md5Hex(std::string_view data);

// Computes the answer for method and uri. cnonce may be given (tests); empty draws a random one.
// nonceCount is the number of times this nonce was used, 1 for the first.
DigestAnswer ComputeDigestAnswer(const DigestChallenge& challenge, std::string_view username,
                                 std::string_view password, std::string_view method, std::string_view uri,
                                 unsigned nonceCount = 1, std::string_view cnonce = {});

// A copy of a SIP message text with every digest response="..." value replaced by "***", so that
// a trace never carries something a password can be guessed from offline.
std::string MaskDigestResponses(std::string_view message);
