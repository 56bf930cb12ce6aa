// The CSeq header: sequence number and method.
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipMethods.h"

class SCSeq : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        number = 0;
        method = e_req_unknown;
    }
    // The number (at most 16 digits, at most 2^31-1) before the first blank, then the method word.
    // -1 without a blank or with a number that is not one.
    int Decode() override;

    int number = 0;
    int method = e_req_unknown;  // SipMsgKind of the method

protected:
    void Rebuild(bool compact) override;
};
