// Gaps between the codec's records and what the user agent reads and writes.
#include "sip/stack/SipMessageAdapter.h"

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

bool FirstContact(const CSipMessage& m, SContact& out) {
    if (m.HasA(e_hA_contact) && !m.contact.text.Empty()) {
        out.text.Assign(m.contact.text.View());
        return out.Decode() == 0;
    }
    std::string_view others = m.OtherHeaders();
    while (!others.empty()) {
        const size_t end = std::min(others.find("\r\n"), others.size());
        const std::string_view line = others.substr(0, end);
        others.remove_prefix(std::min(end + 2, others.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.empty() || line[0] == ' ' || line[0] == '\t') {
            continue;
        }
        const std::string_view name = SipText::TrimBlanks(line.substr(0, colon));
        if (SipText::EqualsNoCase(name, "Contact") || SipText::EqualsNoCase(name, "m")) {
            out.text.Assign(line);
            return out.Decode() == 0;
        }
    }
    return false;
}

}  // namespace SipMessageAdapter
