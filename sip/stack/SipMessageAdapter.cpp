// Gaps between the codec's records and what the user agent reads and writes.
#include "sip/stack/SipMessageAdapter.h"

#include "sip/message/SipUri.h"
#include "sip/text/SipText.h"

#include <algorithm>

namespace SipMessageAdapter {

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
        if (next < datagram.size() && datagram[next] == '\r') {
            ++next;
            if (next < datagram.size() && datagram[next] == '\n') {
                ++next;
            }
        } else if (next < datagram.size()) {
            ++next;
        }
        if (end == pos && !first) {
            bodyStart = next;
            break;
        }
        first = false;
        pos = next;
    }
    std::string_view body = datagram.substr(std::min(bodyStart, datagram.size()));
    if (decoded.HasA(e_hA_content_length) && decoded.contentLength.number >= 0 &&
        static_cast<size_t>(decoded.contentLength.number) < body.size()) {
        body = body.substr(0, static_cast<size_t>(decoded.contentLength.number));
    }
    return body;
}

void SetBodyText(CSipMessage& m, std::string_view contentType, std::string_view body) {
    m.contentType.value.Assign(contentType);
    m.SetMaskA(SipBit(e_hA_content_type));
    m.SetHasSdp(false);
    m.text2.text.Assign(body);
    m.SetHasText2Kind(e_body_plain, true);
}

bool ListsOption(std::string_view list, std::string_view tag) {
    std::vector<std::string> items;
    SipText::SplitList(list, items);
    return std::any_of(items.begin(), items.end(),
                       [&](const std::string& t) { return SipText::EqualsNoCase(t, tag); });
}

namespace {

void AppendContactUris(std::string_view line, std::vector<std::string>& out) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return;
    }
    const std::string_view name = SipText::TrimBlanks(line.substr(0, colon));
    if (!SipText::EqualsNoCase(name, "Contact") && !SipText::EqualsNoCase(name, "m")) {
        return;
    }
    std::vector<std::string> entries;
    SipText::SplitList(line.substr(colon + 1), entries);
    for (const std::string& entry : entries) {
        std::string_view displayName, uri, rest;
        if (SipUri::SplitNameAddr(entry, displayName, uri, rest)) {
            out.emplace_back(uri);
        }
    }
}

}  // namespace

std::vector<std::string> ContactUris(std::string_view datagram) {
    std::vector<std::string> out;
    std::string header;  // the header line being read, folded lines joined
    size_t pos = 0;
    bool first = true;  // the start line
    while (pos < datagram.size()) {
        size_t end = pos;
        while (end < datagram.size() && datagram[end] != '\r' && datagram[end] != '\n') {
            ++end;
        }
        const std::string_view line = datagram.substr(pos, end - pos);
        pos = end;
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
        if (!line.empty() && SipText::IsBlank(line[0])) {
            header.append(" ").append(SipText::TrimBlanks(line));
            continue;
        }
        AppendContactUris(header, out);
        header.assign(line);
        if (line.empty()) {
            break;  // the end of the headers
        }
    }
    AppendContactUris(header, out);
    return out;
}

}  // namespace SipMessageAdapter
