// The route set: the Record-Route lines of a message.
#pragma once

#include <cstdint>

#include "sip/message/SipHeader.h"

class SRecordRoute : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        firstPart.Erase();
        secondPart.Erase();
        value.Erase();
        host.Erase();
        port = 0;
        looseRoute = false;
    }
    // From the first line's value: the host after "<sip:" (and user "@", when there is one), the
    // port after ":", the loose-route flag when the first ";" after the host is followed by "lr".
    // -1 for a value without "<".
    int Decode() override;

    PooledString firstPart;   // the first line from its "<" on
    PooledString secondPart;  // each further Record-Route line followed by CR LF
    PooledString value;       // the value of the first line
    PooledString host;
    std::uint16_t port = 0;
    bool looseRoute = false;

protected:
    // "Record-Route: " + <sip:host[:port][;lr]> when a host is set, else the first part, else the
    // value; then the further lines on lines of their own.
    void Rebuild(bool compact) override;
};
