// SIP URIs.
#include "sip/message/SipUri.h"

#include "sip/text/SipText.h"

namespace {

// Split's body, inlined into Parse: the codec parses two or three URIs a message.
[[gnu::always_inline]] inline int SplitUri(std::string_view uriText, SipUri::Parts& parts) {
    using S = SipUri;
    const char* const begin = uriText.data();
    const char* const end = begin + uriText.size();
    const char* colon = SipText::FindAny<':'>(begin, end);
    // A text with no colon, or with an empty scheme such as ":x", fails before any part is set.
    if (colon == end || colon == begin) {
        return -1;
    }
    const std::string_view name(begin, static_cast<std::size_t>(colon - begin));
    // The scheme is matched whole and ignoring case: "SIPS" gives sips, while "sipx" gives other.
    parts.scheme = SipText::EqualsNoCase(name, "sip")    ? S::e_scheme_sip
                   : SipText::EqualsNoCase(name, "sips") ? S::e_scheme_sips
                                                         : S::e_scheme_other;
    const char* p = colon + 1;
    if (parts.scheme == S::e_scheme_other) {
        // Another scheme: the text is all we keep (the caller decides whether it will do).
        parts.host = std::string_view(p, static_cast<std::size_t>(end - p));
        // "tel:+1234" keeps "+1234" as host. "tel:" with nothing after it fails.
        return p == end ? -1 : 0;
    }
    // FindAny returns `end` when there is no "@". Then user stays empty and p already points at
    // the host.
    const char* at = SipText::FindAny<'@'>(p, end);
    if (at == p) {
        return -1;  // "sip:@host": a user part must hold something (RFC 3261 25.1)
    }
    if (at != end) {
        parts.user = std::string_view(p, static_cast<std::size_t>(at - p));
        p = at + 1;
    }
    const char* hostEnd;
    // A bracketed host runs through its "]", brackets included, so its inner colons are not read
    // as a port: "sip:[::1]:5060" gives host "[::1]" and port 5060.
    if (p != end && *p == '[') {
        hostEnd = SipText::FindAny<']'>(p, end);
        if (hostEnd == end) {
            return -1;
        }
        ++hostEnd;
    } else {
        hostEnd = SipText::FindAny<':', ';', '>', '?', ' ', '\t'>(p, end);
    }
    // "sip:alice@" and "sip:alice@:5060" leave an empty host and fail; the user part is already
    // filled.
    if (hostEnd == p) {
        return -1;
    }
    parts.host = std::string_view(p, static_cast<std::size_t>(hostEnd - p));
    const char* after = hostEnd;
    if (hostEnd != end && *hostEnd == ':') {
        const char* digits = hostEnd + 1;
        const char* digitsEnd = SipText::FindAny<';', '>', '?', ' ', '\t'>(digits, end);
        std::uint64_t value;
        // The port runs to the next delimiter. A non-digit, more than 8 digits or a value above
        // 65535 fails, with user and host already filled.
        if (!SipText::ParseUnsigned(std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits)), 8,
                                    65535, value)) {
            return -1;
        }
        parts.port = static_cast<std::uint16_t>(value);
        after = digitsEnd;
    }
    // Params keep their leading ";" or "?" and run to ">", a blank or the end, so "sip:a@h;lr>"
    // gives ";lr".
    if (after != end && (*after == ';' || *after == '?')) {
        const char* paramsEnd = SipText::FindAny<'>', ' ', '\t'>(after, end);
        parts.params = std::string_view(after, static_cast<std::size_t>(paramsEnd - after));
    }
    return 0;
}

}  // namespace

int SipUri::Split(std::string_view uriText, Parts& parts) {
    // Reset first, so pieces from an earlier call do not survive a URI that lacks them.
    parts = Parts{};
    return SplitUri(uriText, parts);
}

int SipUri::Parse(std::string_view uriText) {
    // The text is stored before splitting, so the views in `parts` point into `text`. Each
    // SetPiece then copies them into the URI's own strings.
    text.Assign(uriText);
    Parts parts;
    const int result = SplitUri(text.View(), parts);
    scheme = parts.scheme;
    SetPiece(user, parts.user);
    SetPiece(host, parts.host);
    port = parts.port;
    SetPiece(params, parts.params);
    // On -1, the pieces found before the fault are still stored and the rest are empty.
    return result;
}

const PooledString& SipUri::BuildText() {
    // A raw URI or one of another scheme is returned as stored; only sip and sips URIs are
    // rebuilt.
    if (raw || scheme == e_scheme_other) {
        return text;
    }
    // The parts may live in `text` no longer; they are our own strings.
    text.Erase();
    AppendText(text, scheme, user.View(), host.View(), port);
    // params keeps its leading ";" or "?", so appending it after the port restores forms such as
    // "sip:bob@h:5060;lr".
    text.Append(params);
    return text;
}

void SipUri::AppendQuoted(PooledString& out, std::string_view displayName) {
    out.Append("\"");
    std::size_t from = 0;
    for (std::size_t i = 0; i < displayName.size(); ++i) {
        const char c = displayName[i];
        // A backslash with a character after it is copied unchanged together with that character.
        if (c == '\\' && i + 1 < displayName.size()) {
            ++i;  // a quoted-pair stays as it is
        } else if (c == '"' || c == '\\') {
            out.Append(displayName.substr(from, i - from));
            out.Append("\\");
            from = i;
        }
    }
    out.Append(displayName.substr(from));
    out.Append("\"");
}

bool SipUri::SplitNameAddr(std::string_view value, std::string_view& displayName, std::string_view& uri,
                           std::string_view& rest) {
    displayName = {};
    std::size_t start;
    // The first "<" outside a quoted display name. Quotes may hold quoted-pairs (\").
    std::size_t lt = std::string_view::npos;
    // Scans for the next quote or "<". A quote is skipped to its closing quote, so in "x <y>"
    // <sip:z> the second "<" is taken.
    for (std::size_t i = SipText::FindAnyOf<'"', '<'>(value); i != std::string_view::npos;
         i = SipText::FindAnyOf<'"', '<'>(value, i)) {
        if (value[i] == '<') {
            lt = i;
            break;
        }
        i = SipText::FindAnyOf<'"', '\\'>(value, i + 1);
        while (i != std::string_view::npos && value[i] == '\\') {
            // The +2 jumps over the backslash and the character it escapes.
            i = SipText::FindAnyOf<'"', '\\'>(value, i + 2);
        }
        if (i == std::string_view::npos) {
            break;  // an unclosed quote: no "<" counts
        }
        ++i;
    }
    if (lt != std::string_view::npos) {
        // The URI is inside the angle brackets; a "sip:" inside a quoted display name is not it.
        start = lt + 1;
        while (start < value.size() && SipText::IsBlank(value[start])) {
            ++start;
        }
        // Inside angle brackets only a sip or sips URI is accepted, so "<tel:123>" returns false.
        if (!SipText::StartsWithNoCase(value.substr(start), "sip:") &&
            !SipText::StartsWithNoCase(value.substr(start), "sips:")) {
            return false;
        }
        displayName = SipText::TrimBlanks(value.substr(0, lt));
        // Only the enclosing pair of quotes is removed; escapes inside the name stay as they are.
        if (displayName.size() >= 2 && displayName.front() == '"' && displayName.back() == '"') {
            displayName = displayName.substr(1, displayName.size() - 2);
        }
    } else {
        // The first "sip:" or "sips:" (any case): the first colon that follows those letters.
        start = std::string_view::npos;
        // The search starts at 3 so that three characters can precede the colon. In "Bob sip:b@h"
        // the colon is at 7 and "sip" starts at 4. For "sips:", the three letters before the colon
        // are "ips", so the four-letter check matches instead.
        for (std::size_t colon = SipText::FindAnyOf<':'>(value, 3); colon != std::string_view::npos;
             colon = SipText::FindAnyOf<':'>(value, colon + 1)) {
            if (SipText::EqualsNoCase(value.substr(colon - 3, 3), "sip")) {
                start = colon - 3;
                break;
            }
            if (colon >= 4 && SipText::EqualsNoCase(value.substr(colon - 4, 4), "sips")) {
                start = colon - 4;
                break;
            }
        }
        if (start == std::string_view::npos) {
            return false;
        }
    }
    if (lt != std::string_view::npos) {
        const std::size_t gt = SipText::FindAnyOf<'>'>(value, start);
        if (gt == std::string_view::npos) {
            return false;  // an unclosed "<": where the URI ends is anyone's guess
        }
        // The bracketed URI is trimmed. rest starts after ">" and holds header parameters such as
        // ";tag=1".
        uri = SipText::TrimBlanks(value.substr(start, gt - start));
        rest = value.substr(gt + 1);
        return true;
    }
    // A bare URI ends at ";", ">" or a blank, and rest starts with that character.
    std::size_t end = SipText::FindAnyOf<';', '>', ' ', '\t'>(value, start);
    if (end == std::string_view::npos) {
        end = value.size();
    }
    uri = value.substr(start, end - start);
    rest = value.substr(end);
    return true;
}
