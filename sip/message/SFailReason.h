// The failure reason the operator sends in the X-ISMARTREL header (only decoded).
#pragma once

#include "sip/message/SipHeader.h"

class SFailReason : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        firstPart.Erase();
        secondPart.Erase();
        thirdPart.Erase();
    }
    // first ";" ... "=" second ";" ... "=" third: the value up to the first ";" is the first part,
    // from after the next "=" to the next ";" the second, after the next "=" the third.
    // -1 when a separator is missing.
    int Decode() override;

    PooledString firstPart;
    PooledString secondPart;
    PooledString thirdPart;
};
