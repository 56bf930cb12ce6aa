// The From and To headers: display name, URI, tag and any further header parameters.
#pragma once

#include <string>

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
        params.Erase();
    }
    // Name-address, then the header parameters after it: the first "tag" is the tag (its value
    // alone, RFC 3261 19.3), every other parameter goes to `params`.
    int Decode() override;

    // The header value with the tag parameter taken out (display name, URI and the other
    // parameters as received): the identity of a dialog, to which our tag is added. The whole
    // value when it is not a name-address.
    std::string ValueWithoutTag() const;

    bool isFrom;
    PooledString displayName;
    SipUri uri;
    PooledString tag;
    // The header parameters other than the tag, each with its leading ";" ("" when none),
    // written after the tag.
    PooledString params;

protected:
    void Rebuild(bool compact) override;
    // A raw record is written under the name of the header it stands for: a To line kept in a
    // From record goes out as "From: " + its value.
    void Prepare(bool compact) override;

private:
    const char* Name(bool compact) const;
};
