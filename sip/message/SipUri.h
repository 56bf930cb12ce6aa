// A SIP URI inside a header or the request line: "sip:" [user "@"] host [":" port] [params].
#pragma once

#include <cstdint>
#include <string_view>

#include "sip/message/PooledString.h"

class SipUri {
public:
    void Reset() {
        user.Erase();
        host.Erase();
        raw = false;
        port = 0;
        text.Erase();
        params.Erase();
    }

    // Sets text and parses user, host, port and params from it. Accepts a URI without a user part
    // ("sip:example.com"); a URI of another scheme keeps its text and gets no user or port.
    // -1 when there is no scheme or no host, or the port is not a number up to 65535.
    int Parse(std::string_view uriText);
    // The text form: rebuilt from user, host, port and params unless raw, then returned.
    const PooledString& BuildText();

    // Splits a name-address value ("name" <sip:...>;params or sip:...;params) into the display
    // name (quotes removed), the URI text and what follows the URI. Inside angle brackets the URI
    // runs to the ">" with its parameters (RFC 3261 20.10: they belong to the URI there); a bare
    // URI ends at a blank or ";", whatever follows being header parameters. A "<" inside the
    // quoted display name does not count. False when the value holds no "sip:" URI.
    static bool SplitNameAddr(std::string_view value, std::string_view& displayName, std::string_view& uri,
                              std::string_view& rest);

    PooledString user;
    PooledString host;
    bool raw = false;
    std::uint16_t port = 0;  // 0 = none
    PooledString text;
    // The URI parameters and headers as received, from the ";" or "?" after host and port
    // (";transport=udp;lr"); "" when none.
    PooledString params;
};
