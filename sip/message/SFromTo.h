// The From and To headers: display name, URI and tag.
#pragma once

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

class SFromTo : public SipHeader {
public:
    explicit SFromTo(bool from = true) : isFrom(from) {}

    // Clears everything but which of the two headers this record is.
    void Reset() override {
        SipHeader::Reset();
        displayName.Erase();
        uri.Reset();
        tag.Erase();
    }
    // Name-address, then the tag (everything after the first "tag=" to the end of the line).
    int Decode() override;

    bool isFrom;
    PooledString displayName;
    SipUri uri;
    PooledString tag;

protected:
    void Rebuild(bool compact) override;
    // A raw record is written under the name of the header it stands for: a To line kept in a
    // From record goes out as "From: " + its value.
    void Prepare(bool compact) override;

private:
    const char* Name(bool compact) const;
};
