// The challenge headers WWW-Authenticate and Proxy-Authenticate (only decoded; never sent by us).
#pragma once

#include <string_view>

#include "sip/message/SipHeader.h"

class SChallenge : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        realm.Erase();
        nonce.Erase();
        stale = false;
        algorithm.Erase();
        qop.Erase();
        randmac.Erase();
        opaque.Erase();
    }
    // After the scheme word: realm, nonce, opaque, qop, randmac, stale and algorithm, quoted or not;
    // other parameters are skipped. -1 without a scheme word.
    int Decode() override;

    PooledString realm;
    PooledString nonce;
    bool stale = false;
    PooledString algorithm;
    PooledString qop;
    PooledString randmac;
    PooledString opaque;
};

class SWWWAuthen : public SChallenge {};
class SProxyAuthen : public SChallenge {};

// Splits "name=value, name="quoted, value", ..." calling fn(name, value) with quotes removed.
// Shared by the credentials and the challenges.
template <typename Fn>
void ForEachAuthParam(std::string_view params, Fn fn);

#include "sip/message/SipAuthParams.inl"
