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
    }
    // The first line of the text is the top Via (anything after its CR moves to furtherVias).
    // Host: after the blank that follows the second "/", to ":", ";", "," or a blank; port 5060
    // when absent. -1 without a protocol/version/transport part or a host.
    int Decode() override;

    PooledString protocol;  // "SIP/2.0"
    PooledString transport;
    PooledString host;
    std::uint16_t port = 0;
    PooledString branch;
    PooledString furtherVias;  // whole lines, separated by CR LF

protected:
    // "Via: SIP/2.0/" transport " " host[":" port][";branch=" b]";rport", then the further Vias
    // on their own lines.
    void Rebuild(bool compact) override;
    // A raw record goes out with every Via line it holds, the further ones included, so that a
    // response repeats them unchanged (RFC 3261 8.2.6.2).
    void Prepare(bool compact) override;
};
