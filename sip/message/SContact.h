// The Contact header: display name, URI and what follows it (header parameters such as
// +sip.instance and reg-id, further contacts), kept as received.
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

class SContact : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        displayName.Erase();
        uri.Reset();
        params.Erase();
    }
    int Decode() override;

    PooledString displayName;
    SipUri uri;
    // Everything after the name-address ("" when nothing): ";expires=60;+sip.instance=..." or
    // ", <sip:other@host>".
    PooledString params;

protected:
    // "Contact: " quoted name "<" uri ">" with a display name or parameters, else the bare URI;
    // then the parameters.
    void Rebuild(bool compact) override;
};
