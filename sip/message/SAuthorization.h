// The credentials headers Authorization and Proxy-Authorization (HTTP Digest, RFC 2617).
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

class SAuthorization : public SipHeader {
public:
    SAuthorization() = default;

    void Reset() override {
        SipHeader::Reset();
        username.Erase();
        realm.Erase();
        nonce.Erase();
        uri.Reset();
        response.Erase();
        algorithm.Erase();
        opaque.Erase();
        qop.Erase();
        cnonce.Erase();
        nc.Erase();
    }
    // After the scheme word: comma-separated username, realm, nonce, uri, response, algorithm,
    // opaque, qop, cnonce and nc, each value quoted or not. -1 without a scheme word or for a
    // scheme other than Digest.
    int Decode() override;

    PooledString username;
    PooledString realm;
    PooledString nonce;
    SipUri uri;
    PooledString response;
    // Written only when set, in this order, after the response.
    PooledString algorithm;  // "MD5"
    PooledString opaque;     // echoed from the challenge
    PooledString qop;        // "auth" when the answer uses it
    PooledString cnonce;
    PooledString nc;  // 8 hex digits

protected:
    explicit SAuthorization(const char* name) : name_(name) {}
    // name "Digest username=\"..\",realm=\"..\",nonce=\"..\",uri=\"..\",response=\"..\"", then
    // ",algorithm=..", ",opaque=\"..\"", ",qop=..", ",cnonce=\"..\"", ",nc=.." for those set
    // (RFC 2617 3.2.2: qop, nc and algorithm are tokens, the others quoted).
    void Rebuild(bool compact) override;
    // Credentials are always rebuilt from the fields, never sent as kept text.
    void Prepare(bool compact) override { Rebuild(compact); }

private:
    const char* name_ = "Authorization: ";
};

class SProxyAuthor : public SAuthorization {
public:
    SProxyAuthor() : SAuthorization("Proxy-Authorization: ") {}
};
