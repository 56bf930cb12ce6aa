// The Via header: the top Via as fields, further Via lines kept as text.
#pragma once

#include <cstdint>

#include "sip/message/SipHeader.h"

class SVia : public SipHeader {
public:
    void Reset() override {
        SipHeader::Reset();
        protocol.Erase();
        transport.Erase();
        host.Erase();
        port = 0;
        branch.Erase();
        furtherVias.Erase();
        params.Erase();
        moreValues.Erase();
        portImplied = false;
        askRport = true;
    }
    // The first line of the text is the top Via (anything after its CR moves to furtherVias).
    // Host: after the blank that follows the second "/", to ":", ";", "," or a blank; port 5060
    // when absent. The branch, then every other parameter in order (received, rport with or
    // without its value, maddr, unknown ones), then the values after a comma on the same line.
    // -1 without a protocol/version/transport part or a host.
    int Decode() override;

    PooledString protocol;  // "SIP/2.0"
    PooledString transport;
    PooledString host;
    std::uint16_t port = 0;
    PooledString branch;
    PooledString furtherVias;  // whole lines, separated by CR LF
    // The top Via's parameters other than the branch, as received and in order, each with its
    // ";" (";received=10.0.0.9;rport=5062"); "" when none.
    PooledString params;
    // The Via values after the top one on its line (after its comma), as received; "" when none.
    PooledString moreValues;
    // The sent-by had no port: `port` holds the default 5060, which is not written back.
    bool portImplied = false;
    // Our own Via asks for rport (RFC 3581). A decoded Via has whatever it had in `params`.
    bool askRport = true;

protected:
    // "Via: SIP/2.0/" transport " " host[":" port][";branch=" b] params [";rport"] [", " more
    // values], then the further Vias on their own lines. A decoded Via comes back with every
    // parameter it had, as a response must repeat it (RFC 3261 8.2.6.2, RFC 3581 4).
    void Rebuild(bool compact) override;
    // A raw record goes out with every Via line it holds, the further ones included, so that a
    // response repeats them unchanged (RFC 3261 8.2.6.2).
    void Prepare(bool compact) override;
};
