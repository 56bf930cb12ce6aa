// Text helpers of the SIP codec.
#include "sip/text/SipText.h"

#include <cstdio>
#include <cstring>

namespace SipText {

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        // An empty needle matches at `from` itself while that lies within the text, even at its
        // end.
        return from <= text.size() ? from : std::string_view::npos;
    }
    const char first = Lower(needle[0]);
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        // The first character is checked before the full case-free compare of the window.
        if (Lower(text[i]) == first && EqualsNoCase(text.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string_view CollapseBlanks(std::string_view text, char* out, std::size_t size) {
    std::size_t n = 0;
    bool blank = false;
    for (char c : text) {
        // Every blank in a run after the first is dropped, and the first becomes a space: "a \t b"
        // copies as "a b".
        if (IsBlank(c)) {
            if (blank) {
                continue;
            }
            blank = true;
            c = ' ';
        } else {
            blank = false;
        }
        // A full buffer ends the copy, so the result is a prefix of the collapsed text.
        if (n == size) {
            break;
        }
        out[n++] = c;
    }
    return std::string_view(out, n);
}

bool ParseLeadingUnsigned(std::string_view text, std::size_t maxDigits, std::uint64_t maxValue,
                          std::uint64_t& value) {
    std::size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) {
        ++b;
    }
    std::size_t e = b;
    while (e < text.size() && IsDigit(text[e])) {
        ++e;
    }
    // Only the digits after leading blanks are parsed: "  42ms" gives 42, while "ms" or "-4" fails
    // as an empty run.
    return ParseUnsigned(text.substr(b, e - b), maxDigits, maxValue, value);
}

bool FindParam(std::string_view params, std::string_view name, std::string_view& value, bool toEnd) {
    std::size_t pos = 0;
    while ((pos = FindAnyOf<';'>(params, pos)) != std::string_view::npos) {
        ++pos;
        std::size_t p = pos;
        while (p < params.size() && IsBlank(params[p])) {
            ++p;
        }
        // When the name does not start here, the search resumes from the next ";".
        if (!StartsWithNoCase(params.substr(p), name)) {
            continue;
        }
        p += name.size();
        while (p < params.size() && IsBlank(params[p])) {
            ++p;
        }
        if (p < params.size() && params[p] != '=' && params[p] != ';' && params[p] != ',') {
            continue;  // a longer name that only begins with `name`
        }
        // A bare name, as "lr" in ";lr;x=1", is found with an empty value.
        if (p >= params.size() || params[p] != '=') {
            value = {};
            return true;
        }
        ++p;
        std::size_t e = params.size();
        if (!toEnd) {
            e = FindAnyOf<';', ','>(params, p);
            if (e == std::string_view::npos) {
                e = params.size();
            }
        }
        // For ";tag = ab ,x" and the name "tag" this yields "ab".
        value = TrimBlanks(params.substr(p, e - p));
        return true;
    }
    return false;
}

bool ParseIpv4(std::string_view text, std::uint32_t& networkOrder) {
    // Four dot-separated decimal octets of one to three digits each, nothing else.
    std::uint32_t host = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.') {
                return false;
            }
            ++p;
        }
        unsigned octet = 0;
        int digits = 0;
        // Up to four digits are read, so a four-digit octet fails the count check instead of
        // leaving a digit behind; a byte below '0' wraps to a large value and stops the run.
        while (p != end && digits < 4) {
            const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (d > 9) {
                break;
            }
            octet = octet * 10 + d;
            ++digits;
            ++p;
        }
        if (digits == 0 || digits > 3 || octet > 255) {
            return false;
        }
        host = (host << 8) | octet;
    }
    if (p != end) {
        return false;
    }
    networkOrder = HostToNetwork(host);
    return true;
}

int FormatIpv4(std::uint32_t networkOrder, char* out) {
    const std::uint32_t h = NetworkToHost(networkOrder);
    return std::snprintf(out, 16, "%u.%u.%u.%u", (h >> 24) & 255u, (h >> 16) & 255u, (h >> 8) & 255u,
                         h & 255u);
}

namespace {

std::string_view TrimLine(std::string_view s) {
    s = TrimBlanks(s);
    // Trailing CR and LF are removed together with any blanks mixed among them.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || IsBlank(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

// The entries of one line's value, split at commas outside quotes and angle brackets.
void SplitList(std::string_view v, std::vector<std::string>& out) {
    bool quoted = false;
    int angle = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= v.size(); ++i) {
        // A comma past the end flushes the last item without a separate step.
        const char c = i < v.size() ? v[i] : ',';
        if (c == '"') {
            // Quotes toggle without nesting; brackets count only outside quotes, and a stray ">"
            // cannot make the depth negative.
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++angle;
        } else if (!quoted && c == '>' && angle > 0) {
            --angle;
        } else if (!quoted && angle == 0 && c == ',') {
            // For the value "a, b" <sip:x>, <sip:y;p=1,2> this gives two items, the first keeping
            // its quoted comma and the second its bracketed one.
            const std::string_view item = TrimLine(v.substr(start, i - start));
            if (!item.empty()) {
                out.emplace_back(item);
            }
            start = i + 1;
        }
    }
}

}  // namespace SipText
