// Headers whose whole value is one text (Allow, Supported, User-Agent, X-UTINFO and the like).
#pragma once

#include "sip/message/SipHeader.h"

class SValueHeader : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        value.Erase();
    }
    // The value (empty is allowed).
    int Decode() override;

    PooledString value;

protected:
    // `name` and `compactName` include the colon and blank ("Allow: "); compactName may be null.
    SValueHeader(const char* name, const char* compactName) : name_(name), compactName_(compactName) {}
    void Rebuild(bool compact) override;

private:
    const char* name_;
    const char* compactName_;
};

class SRoute : public SValueHeader {
public:
    SRoute() : SValueHeader("Route: ", nullptr) {}
};
class SAllow : public SValueHeader {
public:
    SAllow() : SValueHeader("Allow: ", nullptr) {}
};
class SSupported : public SValueHeader {
public:
    SSupported() : SValueHeader("Supported: ", "k: ") {}
};
// Every Require line of a message, joined into one list; a Proxy-Require or Reply-To line is kept
// here only when the message has no Require line.
class SRequire : public SValueHeader {
public:
    SRequire() : SValueHeader("Require: ", nullptr) {}
};
class SUserAgent : public SValueHeader {
public:
    SUserAgent() : SValueHeader("User-Agent: ", nullptr) {}
};
class SUTInfo : public SValueHeader {
public:
    SUTInfo() : SValueHeader("X-UTINFO: ", nullptr) {}
};
class SUTSingleSI : public SValueHeader {
public:
    SUTSingleSI() : SValueHeader("X-UTSINGLESI: ", nullptr) {}
};
class SISmartRel : public SValueHeader {
public:
    SISmartRel() : SValueHeader("X-ISMARTREL: ", nullptr) {}
};
class SSipEvent : public SValueHeader {
public:
    SSipEvent() : SValueHeader("Event: ", nullptr) {}
};
class SSubscriptionState : public SValueHeader {
public:
    SSubscriptionState() : SValueHeader("Subscription-State: ", nullptr) {}
};
class SSubscriptionExpires : public SValueHeader {
public:
    SSubscriptionExpires() : SValueHeader("Subscription-Expires: ", nullptr) {}
};
class SRAck : public SValueHeader {
public:
    SRAck() : SValueHeader("RAck: ", nullptr) {}
};
class SAccept : public SValueHeader {
public:
    SAccept() : SValueHeader("Accept: ", nullptr) {}
};
class SAccept_Encoding : public SValueHeader {
public:
    SAccept_Encoding() : SValueHeader("Accept-Encoding: ", nullptr) {}
};
class SAccept_Language : public SValueHeader {
public:
    SAccept_Language() : SValueHeader("Accept-Language: ", nullptr) {}
};
class SUnSupported : public SValueHeader {
public:
    SUnSupported() : SValueHeader("Unsupported: ", nullptr) {}
};
