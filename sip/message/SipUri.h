// A SIP URI inside a header or the request line: "sip:" or "sips:", [user "@"] host [":" port]
// [params].
#pragma once

#include <cstdint>
#include <string_view>

#include "sip/message/PooledString.h"
#include "sip/text/SipText.h"

class SipUri {
public:
    void Reset() {
        user.Erase();
        host.Erase();
        raw = false;
        port = 0;
        text.Erase();
        params.Erase();
        scheme = e_scheme_sip;
    }

    enum Scheme : std::uint8_t {
        e_scheme_sip,
        e_scheme_sips,   // RFC 3261 19.1.2: a rebuilt URI must not fall back to "sip:"
        e_scheme_other,  // tel: and the like: the text is kept whole and never rebuilt
    };

    // The pieces of a URI text, as views into it.
    struct Parts {
        Scheme scheme = e_scheme_sip;
        std::string_view user;
        std::string_view host;  // for another scheme, everything after the colon
        std::uint16_t port = 0;
        std::string_view params;
    };
    // Splits a URI text into its pieces; on -1 the pieces found before the fault are filled.
    // -1 when there is no scheme or no host, or the port is not a number up to 65535.
    static int Split(std::string_view uriText, Parts& parts);
    // Appends scheme ":" [user "@"] host [":" port] to `out` (port 0 = none).
    static void AppendText(PooledString& out, Scheme scheme, std::string_view user, std::string_view host,
                           std::uint16_t port) {
        out.Append(scheme == e_scheme_sips ? std::string_view("sips:") : std::string_view("sip:"));
        if (!user.empty()) {
            out.Append(user);
            out.Append(std::string_view("@"));
        }
        out.Append(host);
        if (port != 0) {
            out.Append(std::string_view(":"));
            out.AppendInt(port);
        }
    }

    // Sets a piece to a part of a text. Assigning "" would give the block back; erased, a record
    // reused message after message keeps it.
    static void SetPiece(PooledString& piece, std::string_view value) {
        if (value.empty()) {
            piece.Erase();
        } else {
            piece.Assign(value);
        }
    }

    // Sets text and parses the scheme, user, host, port and params from it. Accepts a URI without
    // a user part ("sip:example.com"); a URI of another scheme keeps its text and gets no user or
    // port.
    // -1 when there is no scheme or no host, or the port is not a number up to 65535.
    int Parse(std::string_view uriText);
    // The text form: rebuilt from the scheme, user, host, port and params unless raw (or of
    // another scheme than sip and sips), then returned.
    const PooledString& BuildText();

    // Splits a name-address value ("name" <sip:...>;params or sip:...;params) into the display
    // name (quotes removed), the URI text and what follows the URI. Inside angle brackets the URI
    // runs to the ">" with its parameters (RFC 3261 20.10: they belong to the URI there); a bare
    // URI ends at a blank or ";", whatever follows being header parameters. A "<" inside the
    // quoted display name does not count. False when the value holds no "sip:" URI.
    static bool SplitNameAddr(std::string_view value, std::string_view& displayName, std::string_view& uri,
                              std::string_view& rest);

    // True when the URI text must stand between angle brackets in a name-address: bare, a ";",
    // "?" or "," would be read as the header's, a blank or ">" would end it and a "<" or a quote
    // would start a name-address of its own (RFC 3261 20).
    static bool NeedsAngleBrackets(std::string_view uriText) {
        return SipText::FindAnyOf<';', '?', ',', ' ', '\t', '<', '>', '"'>(uriText) != std::string_view::npos;
    }
    // Appends a display name as a quoted-string (RFC 3261 25.1): quoted-pairs as they are, a lone
    // quote or a trailing backslash escaped, so that the name reads back as it was.
    static void AppendQuoted(PooledString& out, std::string_view displayName);

    PooledString user;
    PooledString host;
    bool raw = false;
    std::uint16_t port = 0;  // 0 = none
    PooledString text;
    // The URI parameters and headers as received, from the ";" or "?" after host and port
    // (";transport=udp;lr"); "" when none.
    PooledString params;
    Scheme scheme = e_scheme_sip;
};
