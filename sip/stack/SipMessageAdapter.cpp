// Gaps between the codec's records and what the user agent reads and writes.
#include "sip/stack/SipMessageAdapter.h"

#include <algorithm>
#include <cctype>

namespace SipMessageAdapter {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

bool IEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits at commas outside quotes and angle brackets.
void SplitList(std::string_view v, std::vector<std::string>& out) {
    bool quoted = false;
    int angle = 0;
    size_t start = 0;
    for (size_t i = 0; i <= v.size(); ++i) {
        const char c = i < v.size() ? v[i] : ',';
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++angle;
        } else if (!quoted && c == '>' && angle > 0) {
            --angle;
        } else if (!quoted && angle == 0 && c == ',') {
            const std::string_view item = Trim(v.substr(start, i - start));
            if (!item.empty()) {
                out.emplace_back(item);
            }
            start = i + 1;
        }
    }
}

}  // namespace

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
    SplitList(list, items);
    return std::any_of(items.begin(), items.end(), [&](const std::string& t) { return IEqual(t, tag); });
}

}  // namespace SipMessageAdapter
