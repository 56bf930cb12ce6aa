// The P-Asserted-Identity header (only decoded).
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

class SPAssertedId : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        displayName.Erase();
        uri.Reset();
    }
    // The display name is the text between the first pair of double quotes; -1 without one.
    int Decode() override;

    PooledString displayName;
    SipUri uri;
};
