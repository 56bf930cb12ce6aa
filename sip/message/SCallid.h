// The Call-ID header.
#pragma once

#include "sip/message/SValueHeader.h"

class SCallid : public SValueHeader {
public:
    SCallid() : SValueHeader("Call-ID: ", "i: ") {}
    // -1 when the value is empty: a message without its Call-ID names no dialog.
    int Decode() override {
        SValueHeader::Decode();
        return value.Empty() ? -1 : 0;
    }
};
