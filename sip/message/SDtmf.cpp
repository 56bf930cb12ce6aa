// DTMF-relay bodies.
#include "sip/message/SDtmf.h"

#include <cstdio>

#include "sip/text/SipText.h"

namespace {
int SignalOf(std::string_view v) {
    // A single character maps as follows: 0-9 to 0-9, * to 10, # to 11, and A-D in either case to
    // 12-15, so "b" gives 12+1 = 13.
    if (v.size() == 1) {
        const char c = v[0];
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c == '*') {
            return 10;
        }
        if (c == '#') {
            return 11;
        }
        if (c >= 'A' && c <= 'D') {
            return 12 + (c - 'A');
        }
        if (c >= 'a' && c <= 'd') {
            return 12 + (c - 'a');
        }
    }
    std::uint64_t n;
    // Otherwise the text must be a number of at most two digits and at most 16, as in "10";
    // anything else gives -1.
    if (SipText::ParseUnsigned(v, 2, 16, n)) {
        return static_cast<int>(n);
    }
    return -1;
}
}  // namespace

int SDtmf::Decode(std::string_view body) {
    Reset();
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view line = SipText::TrimBlanks(body.substr(pos, end - pos));
        // A CR LF ending leaves an empty line after the CR, which the size check below skips.
        pos = end + 1;
        const std::size_t eq = line.find('=');
        // A line under six characters cannot hold the six-character name that the prefixes
        // compare.
        if (eq == std::string_view::npos || line.size() < 6) {
            continue;
        }
        const std::string_view value = SipText::TrimBlanks(line.substr(eq + 1));
        std::uint64_t n;
        if (SipText::StartsWithNoCase(line, "Signal")) {
            signal = SignalOf(value);
        } else if (SipText::StartsWithNoCase(line, "Volumn") || SipText::StartsWithNoCase(line, "Volume")) {
            if (SipText::ParseLeadingUnsigned(value, 10, 2147483647u, n)) {
                volume = static_cast<int>(n);
            }
        } else if (SipText::StartsWithNoCase(line, "Durati")) {
            if (SipText::ParseLeadingUnsigned(value, 10, 2147483647u, n)) {
                duration = static_cast<int>(n);
            }
        }
    }
    return signal < 0 ? -1 : 0;
}

int SDtmf::Encode(char* buffer, int size) {
    char out[64];
    const int n = std::snprintf(out, sizeof out, "Signal=%d\r\nDuration=%d\r\n", signal, duration);
    // snprintf counts without the NUL, which is not copied, so n equal to size still fits; the
    // longest text, with two 11-character ints, is 42 bytes, under the 64 of out.
    if (n < 0 || n > size) {
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        buffer[i] = out[i];
    }
    return n;
}
