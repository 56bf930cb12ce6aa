// The Content-Type header and the body kind it selects.
#pragma once

#include <string_view>

#include "sip/message/SipHeader.h"

// Body kinds chosen by the Content-Type of a message.
enum SipBodyKind {
    e_body_unknown = -1,
    e_body_sdp = 0,            // application/sdp
    e_body_dtmf_relay = 1,     // application/dtmf-relay
    e_body_text = 2,           // application/text
    e_body_floor_control = 3,  // application/floor-control+xml
    e_body_xpidf = 4,          // application/xpidf+xml
    e_body_buddy_control = 5,  // application/BuddyControl+xml
    e_body_plain = 6,          // text/plain
};

class SContentType : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        value.Erase();
        bodyKind = e_body_unknown;
    }
    // The value, then the body kind. -1 when the value is empty.
    int Decode() override;

    // The kind of a Content-Type value: its media type (parameters dropped) compared with the
    // known ones ignoring case; e_body_unknown for anything else.
    static int BodyKindOf(std::string_view contentType);

    PooledString value;
    int bodyKind = e_body_unknown;

protected:
    void Rebuild(bool compact) override;
};
