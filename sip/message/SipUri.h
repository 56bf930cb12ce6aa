// A SIP URI inside a header or the request line: "sip:" [user "@"] host [":" port].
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
    }

    // Sets text and parses user, host and port from it. Accepts a URI without a user part
    // ("sip:example.com"); a URI of another scheme keeps its text and gets no user or port.
    // -1 when there is no scheme or no host, or the port is not a number up to 65535.
    int Parse(std::string_view uriText);
    // The text form: rebuilt from user, host and port unless raw, then returned.
    const PooledString& BuildText();

    // Splits a name-address value ("name" <sip:...>;params or sip:...;params) into the display
    // name (quotes removed), the URI text (up to a blank, ";" or ">") and what follows the URI.
    // False when the value holds no "sip:" URI.
    static bool SplitNameAddr(std::string_view value, std::string_view& displayName, std::string_view& uri,
                              std::string_view& rest);

    PooledString user;
    PooledString host;
    bool raw = false;
    std::uint16_t port = 0;  // 0 = none
    PooledString text;
};
