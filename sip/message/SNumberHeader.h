// Headers whose value is one number (Content-Length, Expires, Max-Forwards, Min-Expires, RSeq).
#pragma once

#include "sip/message/SipHeader.h"

class SNumberHeader : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        number = 0;
    }
    // The number after leading blanks (0 to 2^31-1); -1 for anything else, such as a sign or a
    // number too large for the field.
    int Decode() override;

    int number = 0;

protected:
    SNumberHeader(const char* name, const char* compactName) : name_(name), compactName_(compactName) {}
    void Rebuild(bool compact) override;

private:
    const char* name_;
    const char* compactName_;
};

class SContentLength : public SNumberHeader {
public:
    SContentLength() : SNumberHeader("Content-Length: ", "l: ") {}
};
class SExpires : public SNumberHeader {
public:
    SExpires() : SNumberHeader("Expires: ", nullptr) {}
};
class SMaxForwards : public SNumberHeader {
public:
    SMaxForwards() : SNumberHeader("Max-Forwards: ", nullptr) {}
};
// Only decoded.
class SMin_Expires : public SNumberHeader {
public:
    SMin_Expires() : SNumberHeader("Min-Expires: ", nullptr) {}
};
class SRSeq : public SNumberHeader {
public:
    SRSeq() : SNumberHeader("RSeq: ", nullptr) {}
};
