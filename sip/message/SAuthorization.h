// The credentials headers Authorization and Proxy-Authorization (HTTP Digest, RFC 2617 without qop).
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
    }
    // After the scheme word: comma-separated username, realm, nonce, uri and response, each value
    // taken from between double quotes. -1 without a scheme word.
    int Decode() override;

    PooledString username;
    PooledString realm;
    PooledString nonce;
    SipUri uri;
    PooledString response;

protected:
    explicit SAuthorization(const char* name) : name_(name) {}
    // name "Digest username=\"..\",realm=\"..\",nonce=\"..\",uri=\"..\",response=\"..\"".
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
