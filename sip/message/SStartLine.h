// The first line of a SIP message: a request line or a status line.
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipMethods.h"
#include "sip/message/SipUri.h"

class SStartLine : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        kind = e_req_unknown;
        statusCode = 0;
        reason.Erase();
        version.Erase();
        requestUri.Reset();
        method.Erase();
    }
    // Request: method word (gives the kind), Request-URI (text, then parsed), version.
    // Response (text starting "SIP/"): version, a three-digit status code 100-699 (gives the
    // kind) and the reason phrase. -1 for anything else.
    int Decode() override;

    bool IsRequest() const { return SipKindIsRequest(kind); }

    int kind = e_req_unknown;  // SipMsgKind
    int statusCode = 0;
    PooledString reason;   // empty: the phrase of the status code is sent
    PooledString version;  // empty: "SIP/2.0"
    SipUri requestUri;
    PooledString method;  // the method word as received (kept for methods we do not know)

protected:
    void Rebuild(bool compact) override;
};
