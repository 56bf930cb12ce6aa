// The Call-ID header.
#pragma once

#include "sip/message/SipHeader.h"

class SCallid : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        value.Erase();
    }
    // -1 when the value is empty.
    int Decode() override;

    PooledString value;

protected:
    void Rebuild(bool compact) override;
};
