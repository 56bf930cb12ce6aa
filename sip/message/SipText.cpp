// Text helpers of the SIP codec.
#include "sip/message/SipText.h"

#include <cstdio>
#include <cstring>

namespace SipText {

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) {
        // An empty needle matches at `from` itself, even when from equals text.size(), as
        // std::string_view::find does.
        return from <= text.size() ? from : std::string_view::npos;
    }
    const char first = Lower(needle[0]);
    // The bound stops at the last start where the needle still fits. If `from` is past that, the
    // loop never runs and npos is returned.
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        // The lowered first character is compared first, so the full case-insensitive compare runs
        // only where the first letter already agrees.
        if (Lower(text[i]) == first && EqualsNoCase(text.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Each run of spaces and tabs becomes one space: "a \t b" gives "a b". Output stops quietly after
// `size` characters, so a long value is cut, not rejected.
std::string_view CollapseBlanks(std::string_view text, char* out, std::size_t size) {
    std::size_t n = 0;
    bool blank = false;
    for (char c : text) {
        if (IsBlank(c)) {
            if (blank) {
                continue;
            }
            blank = true;
            c = ' ';
        } else {
            blank = false;
        }
        // The check comes before the write, so out is never written past `size`. A size of 0
        // yields an empty view.
        if (n == size) {
            break;
        }
        out[n++] = c;
    }
    return std::string_view(out, n);
}

std::string_view CollapseIfNeeded(std::string_view text, char* out, std::size_t size) {
    // Most lines have single blanks only: then the text is its own collapsed form.
    const char* p = text.data();
    const char* end = p + text.size();
    // Any tab must become a space, so a tab sends the text to CollapseBlanks without looking for
    // double spaces.
    if (text.empty() || std::memchr(p, '\t', text.size()) != nullptr) {
        return text.empty() ? text : CollapseBlanks(text, out, size);
    }
    while ((p = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)))) !=
           nullptr) {
        // Two spaces in a row need collapsing. The result then views `out`, not `text`, so `out`
        // must outlive whatever the caller keeps.
        if (p + 1 < end && p[1] == ' ') {
            return CollapseBlanks(text, out, size);
        }
        ++p;
    }
    return text;
}

std::string_view HeaderValue(std::string_view line, char* out, std::size_t size) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    // Trimming first drops leading and trailing blanks instead of turning them into a space. The
    // outer trim removes a space left last when CollapseBlanks stopped at `size` just after a
    // blank run. For example, "Via:  SIP/2.0/UDP  host " gives "SIP/2.0/UDP host".
    return TrimBlanks(CollapseIfNeeded(TrimBlanks(line.substr(colon + 1)), out, size));
}

bool ParseUnsigned(std::string_view digits, std::size_t maxDigits, std::uint64_t maxValue,
                   std::uint64_t& value) {
    // Leading zeros count toward maxDigits, so "007" with maxDigits 2 fails.
    if (digits.empty() || digits.size() > maxDigits) {
        return false;
    }
    std::uint64_t v = 0;
    for (char c : digits) {
        if (!IsDigit(c)) {
            return false;
        }
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit: "256" with a maximum of 255 fails on its last digit.
        if (v > maxValue) {
            return false;
        }
    }
    // `value` is left untouched on every false return.
    value = v;
    return true;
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
    // Digits stop at the first non-digit, so " 70;x" reads 70. Text with no leading digits gives
    // an empty run and false.
    return ParseUnsigned(text.substr(b, e - b), maxDigits, maxValue, value);
}

bool FindParam(std::string_view params, std::string_view name, std::string_view& value, bool toEnd) {
    std::size_t pos = 0;
    // Only entries after a ";" are examined, so the text before the first ";" is never taken as a
    // parameter.
    while ((pos = params.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::size_t p = pos;
        while (p < params.size() && IsBlank(params[p])) {
            ++p;
        }
        if (!StartsWithNoCase(params.substr(p), name)) {
            continue;
        }
        p += name.size();
        while (p < params.size() && IsBlank(params[p])) {
            ++p;
        }
        // For name "tag", ";tags=1" fails here because "s" follows "tag", and the scan moves on to
        // the next ";".
        if (p < params.size() && params[p] != '=' && params[p] != ';' && params[p] != ',') {
            continue;  // a longer name that only begins with `name`
        }
        // A parameter without "=", such as ";lr", is found with an empty value.
        if (p >= params.size() || params[p] != '=') {
            value = {};
            return true;
        }
        ++p;
        std::size_t e = p;
        if (!toEnd) {
            while (e < params.size() && params[e] != ';' && params[e] != ',') {
                ++e;
            }
        } else {
            // With toEnd, the value runs to the end of the text, later commas and semicolons
            // included.
            e = params.size();
        }
        value = TrimBlanks(params.substr(p, e - p));
        return true;
    }
    return false;
}

bool ParseIpv4(std::string_view text, std::uint32_t& networkOrder) {
    std::uint32_t host = 0;
    int parts = 0;
    std::size_t pos = 0;
    while (parts < 4) {
        std::size_t e = pos;
        while (e < text.size() && IsDigit(text[e])) {
            ++e;
        }
        std::uint64_t octet;
        if (!ParseUnsigned(text.substr(pos, e - pos), 3, 255, octet)) {
            return false;
        }
        host = (host << 8) | static_cast<std::uint32_t>(octet);
        ++parts;
        if (parts < 4) {
            if (e >= text.size() || text[e] != '.') {
                return false;
            }
            pos = e + 1;
        } else if (e != text.size()) {
            return false;
        }
    }
    networkOrder = HostToNetwork(host);
    return true;
}

int FormatIpv4(std::uint32_t networkOrder, char* out) {
    const std::uint32_t h = NetworkToHost(networkOrder);
    return std::snprintf(out, 16, "%u.%u.%u.%u", (h >> 24) & 255u, (h >> 16) & 255u, (h >> 8) & 255u,
                         h & 255u);
}

}  // namespace SipText
