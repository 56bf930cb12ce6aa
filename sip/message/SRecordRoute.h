// The route set: the Record-Route lines of a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sip/message/SipHeader.h"
#include "sip/message/SipUri.h"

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
        user.Erase();
        params.Erase();
        rest.Erase();
        scheme = SipUri::e_scheme_sip;
    }
    // From the first line's value: the URI between "<" and ">" ("sip:" or "sips:") split into
    // user, host, port and parameters (";lr;ftag=x"), the loose-route flag when the first
    // parameter is "lr". -1 for a value without "<"; a URI that does not parse leaves the fields
    // empty (the line is then written as it came).
    int Decode() override;

    // Every route entry of every Record-Route line, in received order, one name-addr each (a line
    // that lists several is split at commas outside quotes and angle brackets): the route set of
    // a dialog (RFC 3261 12.1.2).
    std::vector<std::string> Entries() const;

    PooledString firstPart;   // the first line from its "<" on
    PooledString secondPart;  // each further Record-Route line followed by CR LF
    PooledString value;       // the value of the first line
    PooledString host;
    std::uint16_t port = 0;
    bool looseRoute = false;
    PooledString user;    // "" when the URI has none
    PooledString params;  // the URI parameters as received, each with its ";"
    // What follows the first URI's ">" on the first line: its own parameters and any further
    // routes of that line (", <sip:p2;lr>"), written back after it.
    PooledString rest;
    SipUri::Scheme scheme = SipUri::e_scheme_sip;

protected:
    // "Record-Route: " + <scheme:[user@]host[:port][params]> (";lr" added when the loose-route flag
    // is set and the parameters lack it) and the rest of the first line when a host is set, else
    // the value, else the first part; then the further lines on lines of their own.
    void Rebuild(bool compact) override;
    // A raw record goes out with every Record-Route line it holds (RFC 3261 12.1.1).
    void Prepare(bool compact) override;
};
