// SIP URI comparison (RFC 3261 19.1.4).
#include "sip/stack/SipUriEquivalence.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sip/message/SipUri.h"
#include "sip/text/SipText.h"

namespace {

// Value of one hex digit in either case, or -1 for any other character, so callers can test both
// digits of an escape before using them.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = SipText::Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%41" reads as "A"; a "%" not followed by two hex digits stays as it is.
std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both following characters present and hex: a "%4" at the end, or "%G1",
        // is copied as text; the decoded byte may be any value, including NUL.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits; the loop's increment then moves past the last of them.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), SipText::Lower);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// "name=value" items split at `separator`, names and values unescaped, names lowered; values
// lowered too when `lowerValues`.
Pairs ItemsOf(std::string_view text, char separator, bool lowerValues) {
    Pairs out;
    std::size_t pos = 0;
    // Running until pos equals the size lets the last item, which has no separator after it, be
    // taken; empty items, such as those from ";;" or a trailing separator, are dropped.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(separator, pos), text.size());
        const std::string_view item = text.substr(pos, end - pos);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            std::string name = Lowered(Unescaped(item.substr(0, eq)));
            // An item with no "=" keeps an empty value, so "lr" and "lr=" compare equal.
            std::string value = eq == std::string_view::npos ? std::string() : Unescaped(item.substr(eq + 1));
            out.emplace_back(std::move(name), lowerValues ? Lowered(value) : std::move(value));
        }
        pos = end + 1;
    }
    return out;
}

const std::string* Find(const Pairs& items, const std::string& name) {
    for (const auto& [n, v] : items) {
        if (n == name) {
            return &v;
        }
    }
    return nullptr;
}

// A name found in both lists needs equal values, and Find takes the first occurrence only; a name
// in only one list decides only when it is user, ttl, method or maddr, so "transport=udp" against
// no transport still matches.
bool ParamsMatch(const Pairs& a, const Pairs& b) {
    for (const auto& [name, value] : a) {
        if (const std::string* other = Find(b, name)) {
            if (*other != value) {
                return false;
            }
        } else if (name == "user" || name == "ttl" || name == "method" || name == "maddr") {
            return false;
        }
    }
    for (const auto& [name, value] : b) {
        if (!Find(a, name) && (name == "user" || name == "ttl" || name == "method" || name == "maddr")) {
            return false;
        }
    }
    return true;
}

// Taken by value and sorted, so header order does not matter but repeats do: "a=1&a=1" differs
// from "a=1".
bool HeadersMatch(Pairs a, Pairs b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

}  // namespace

bool SameSipUri(std::string_view a, std::string_view b) {
    SipUri::Parts pa;
    SipUri::Parts pb;
    if (SipUri::Split(a, pa) != 0 || SipUri::Split(b, pb) != 0 || pa.scheme == SipUri::e_scheme_other ||
        pb.scheme == SipUri::e_scheme_other) {
        // When either text fails to split or has another scheme, only an exact text match counts.
        return a == b;
    }
    // Escapes in the user part are decoded before a case-sensitive compare, so "%61lice" equals
    // "alice"; the host is decoded, then compared without case.
    if (pa.scheme != pb.scheme || Unescaped(pa.user) != Unescaped(pb.user) ||
        !SipText::EqualsNoCase(Unescaped(pa.host), Unescaped(pb.host)) || pa.port != pb.port) {
        return false;
    }
    // The parameters run from the first ";" to a "?", the headers from the "?" on.
    auto split = [](std::string_view rest, std::string_view& params, std::string_view& headers) {
        const std::size_t q = rest.find('?');
        params = rest.substr(0, q);
        headers = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
    };
    std::string_view paramsA, headersA, paramsB, headersB;
    split(pa.params, paramsA, headersA);
    split(pb.params, paramsB, headersB);
    return ParamsMatch(ItemsOf(paramsA, ';', true), ItemsOf(paramsB, ';', true)) &&
           HeadersMatch(ItemsOf(headersA, '&', false), ItemsOf(headersB, '&', false));
}
