// Body holders of a SIP message: the base, and the text body used for the non-SDP content types.
#pragma once

#include <string_view>

#include "sip/message/PooledString.h"

class SSipMessage {
public:
    SSipMessage() = default;
    SSipMessage(const SSipMessage&) = default;
    SSipMessage& operator=(const SSipMessage&) = default;
    virtual ~SSipMessage() = default;
    // Writes the body into the buffer: its length, or -1 when it does not fit.
    virtual int Encode(char* buffer, int size) = 0;
};

// A body kept as text, without further parsing (application/text, xpidf, plain text, ...).
class STextBody : public SSipMessage {
public:
    int Encode(char* buffer, int size) override;
    void Reset() { text.Erase(); }

    PooledString text;
};
