// Gaps between the codec's records and what the user agent reads and writes.
#include "sip/stack/SipMessageAdapter.h"

#include "sip/message/SipUri.h"
#include "sip/text/SipText.h"

#include <algorithm>
#include <cstdint>

namespace SipMessageAdapter {

// If no empty line is found, bodyStart stays at the datagram's size and the body is empty.
std::string_view BodyText(std::string_view datagram, const CSipMessage& decoded) {
    // The headers end at the first empty line; a line ends at CR LF, CR or LF, as the codec reads.
    size_t pos = 0;
    size_t bodyStart = datagram.size();
    bool first = true;
    while (pos < datagram.size()) {
        size_t end = pos;
        while (end < datagram.size() && datagram[end] != '\r' && datagram[end] != '\n') {
            ++end;
        }
        size_t next = end;
        // CR LF, a lone CR and a lone LF each end a line, and next points just past the
        // terminator.
        if (next < datagram.size() && datagram[next] == '\r') {
            ++next;
            if (next < datagram.size() && datagram[next] == '\n') {
                ++next;
            }
        } else if (next < datagram.size()) {
            ++next;
        }
        // The start line never counts as the empty line, even when it is empty. Any later empty
        // line ends the headers.
        if (end == pos && !first) {
            bodyStart = next;
            break;
        }
        first = false;
        pos = next;
    }
    std::string_view body = datagram.substr(std::min(bodyStart, datagram.size()));
    // Content-Length only shortens the body. For example, 10 bytes after the empty line with
    // Content-Length 4 gives the first 4 bytes. A negative or larger value keeps all 10.
    if (decoded.HasA(e_hA_content_length) && decoded.contentLength.number >= 0 &&
        static_cast<size_t>(decoded.contentLength.number) < body.size()) {
        body = body.substr(0, static_cast<size_t>(decoded.contentLength.number));
    }
    return body;
}

void SetBodyText(CSipMessage& m, std::string_view contentType, std::string_view body) {
    m.contentType.value.Assign(contentType);
    // The Content-Type header is marked present. The SDP flag is cleared so that the encoder
    // writes the text holder rather than parsed media descriptions.
    m.SetMaskA(SipBit(e_hA_content_type));
    m.SetHasSdp(false);
    m.text2.text.Assign(body);
    m.SetHasText2Kind(e_body_plain, true);
}

// The list is split with SipText::SplitList and each item is compared ignoring case. For example
// "timer, 100REL" holds "100rel".
bool ListsOption(std::string_view list, std::string_view tag) {
    std::vector<std::string> items;
    SipText::SplitList(list, items);
    return std::any_of(items.begin(), items.end(),
                       [&](const std::string& t) { return SipText::EqualsNoCase(t, tag); });
}

namespace {

// A delta-seconds value as the codec reads one (RFC 3261 25.1: 1*DIGIT), bounded to an int.
std::optional<int> Seconds(std::string_view digits) {
    std::uint64_t seconds = 0;
    // The bound 2147483647 is the largest int, so the cast below cannot overflow. Blanks are
    // trimmed first. An empty, signed or larger value gives nullopt.
    if (!SipText::ParseUnsigned(SipText::TrimBlanks(digits), 10, 2147483647u, seconds)) {
        return std::nullopt;
    }
    return static_cast<int>(seconds);
}

// Calls f(name, value) for each header line of a datagram, folded lines joined, until the end of
// the headers.
template <typename F>
void ForEachHeader(std::string_view datagram, F&& f) {
    std::string header;  // the header line being read, folded lines joined
    // Passes the trimmed name and the untrimmed text after the first colon. A line with no colon
    // is dropped. The first call sees an empty header and does nothing.
    auto flush = [&] {
        const size_t colon = header.find(':');
        if (colon != std::string::npos) {
            const std::string_view line(header);
            f(SipText::TrimBlanks(line.substr(0, colon)), line.substr(colon + 1));
        }
    };
    size_t pos = 0;
    bool first = true;  // the start line
    while (pos < datagram.size()) {
        size_t end = pos;
        while (end < datagram.size() && datagram[end] != '\r' && datagram[end] != '\n') {
            ++end;
        }
        const std::string_view line = datagram.substr(pos, end - pos);
        pos = end;
        // Consumes CR LF, a lone CR or a lone LF as the line's end.
        if (pos < datagram.size() && datagram[pos] == '\r') {
            ++pos;
        }
        if (pos < datagram.size() && datagram[pos] == '\n') {
            ++pos;
        }
        if (first) {
            first = false;
            continue;
        }
        // A line starting with a blank continues the previous header. It is appended after a
        // single space.
        if (!line.empty() && SipText::IsBlank(line[0])) {
            header.append(" ").append(SipText::TrimBlanks(line));
            continue;
        }
        flush();
        header.assign(line);
        // Returning here skips the final flush, which would only see the empty line.
        if (line.empty()) {
            return;  // the end of the headers
        }
    }
    // This runs when the datagram ends without an empty line, so the last header is still
    // reported.
    flush();
}

bool IsContact(std::string_view name) {
    // "m" is the compact form of Contact.
    return SipText::EqualsNoCase(name, "Contact") || SipText::EqualsNoCase(name, "m");
}

}  // namespace

std::vector<ContactBinding> ContactBindings(std::string_view datagram) {
    std::vector<ContactBinding> out;
    ForEachHeader(datagram, [&](std::string_view name, std::string_view value) {
        if (!IsContact(name)) {
            return;
        }
        std::vector<std::string> entries;
        SipText::SplitList(value, entries);
        for (const std::string& entry : entries) {
            std::string_view displayName, uri, rest;
            // An entry that SplitNameAddr refuses is skipped. An entry whose expires does not read
            // as a number is kept, with its expires left empty.
            if (!SipUri::SplitNameAddr(entry, displayName, uri, rest)) {
                continue;
            }
            ContactBinding binding{std::string(uri), std::nullopt};
            std::string_view expires;
            if (SipText::FindParam(rest, "expires", expires)) {
                binding.expires = Seconds(expires);
            }
            out.push_back(std::move(binding));
        }
    });
    return out;
}

std::vector<std::string> ContactUris(std::string_view datagram) {
    std::vector<std::string> out;
    for (ContactBinding& binding : ContactBindings(datagram)) {
        out.push_back(std::move(binding.uri));
    }
    return out;
}

std::optional<int> ExpiresHeader(std::string_view datagram) {
    std::optional<int> found;
    ForEachHeader(datagram, [&](std::string_view name, std::string_view value) {
        // The first Expires header that reads as a number wins. An unreadable one leaves found
        // empty, so a later Expires header is still tried.
        if (!found && SipText::EqualsNoCase(name, "Expires")) {
            found = Seconds(value);
        }
    });
    return found;
}

}  // namespace SipMessageAdapter
