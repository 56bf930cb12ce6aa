// The Contact header: display name and URI (header parameters are not kept).
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

class SContact : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        displayName.Erase();
        uri.Reset();
    }
    int Decode() override;

    PooledString displayName;
    SipUri uri;

protected:
    // "Contact: " quoted name "<" uri ">" with a display name, else the bare URI.
    void Rebuild(bool compact) override;
};
