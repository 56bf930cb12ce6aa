// Decoding of received SIP messages into the fields the user agent uses.
#include "sip/stack/SipParsed.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

bool IEq(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only spaces and tabs are stripped at the front, but CR and LF are also stripped at the back.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// std::from_chars accepts a leading '-' and ignores trailing text, so "70abc" gives 70. A value
// that overflows int or has no digits gives nullopt.
std::optional<int> ToInt(std::string_view s) {
    s = Trim(s);
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p == s.data()) {
        return std::nullopt;
    }
    return v;
}

// Splits a header value at commas that are outside quotes and angle brackets.
std::vector<std::string_view> SplitList(std::string_view v) {
    std::vector<std::string_view> out;
    bool quoted = false;
    int angle = 0;
    size_t start = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '<') {
            ++angle;
        } else if (!quoted && c == '>' && angle > 0) {
            --angle;
        } else if (!quoted && angle == 0 && c == ',') {
            out.push_back(Trim(v.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(Trim(v.substr(start)));
    return out;
}

// The value of ";name=value" among parameters (case-insensitive name); nullopt when absent.
std::optional<std::string> Param(std::string_view params, std::string_view name) {
    size_t pos = 0;
    while ((pos = params.find(';', pos)) != std::string_view::npos) {
        ++pos;
        const auto end = params.find(';', pos);
        const std::string_view p = Trim(params.substr(pos, end == std::string_view::npos ? end : end - pos));
        const auto eq = p.find('=');
        const std::string_view n = Trim(p.substr(0, eq));
        if (IEq(n, name)) {
            return std::string(eq == std::string_view::npos ? std::string_view() : Trim(p.substr(eq + 1)));
        }
    }
    return std::nullopt;
}

// Expands a one-letter compact header name, in either case, to its long form. Any other name gives
// nullptr and is kept as written.
const char* LongName(std::string_view name) {
    if (name.size() != 1) {
        return nullptr;
    }
    switch (std::tolower(static_cast<unsigned char>(name[0]))) {
        case 'i':
            return "call-id";
        case 'm':
            return "contact";
        case 'l':
            return "content-length";
        case 'c':
            return "content-type";
        case 'f':
            return "from";
        case 't':
            return "to";
        case 'v':
            return "via";
        case 'k':
            return "supported";
        case 's':
            return "subject";
        default:
            return nullptr;
    }
}

// Drops the scheme up to the first colon and the URI parameters after ';'. The user is before '@',
// and the port follows ':' (0 when it does not read as a number). For example
// "sip:alice@host:5070;transport=udp" gives alice, host, 5070. "tel:+123" gives host "+123" and no
// user.
void ParseUriParts(std::string_view uri, SipNameAddr& out) {
    out.uri = std::string(uri);
    std::string_view rest = uri;
    const auto colon = rest.find(':');
    if (colon != std::string_view::npos) {
        rest.remove_prefix(colon + 1);
    }
    const auto semi = rest.find(';');
    if (semi != std::string_view::npos) {
        rest = rest.substr(0, semi);
    }
    const auto at = rest.find('@');
    std::string_view hostport = rest;
    if (at != std::string_view::npos) {
        out.user = std::string(rest.substr(0, at));
        hostport = rest.substr(at + 1);
    }
    const auto pc = hostport.find(':');
    out.host = std::string(hostport.substr(0, pc));
    if (pc != std::string_view::npos) {
        out.port = ToInt(hostport.substr(pc + 1)).value_or(0);
    }
}

}  // namespace

// out is reset and keeps the whole trimmed value. With '<', the URI is the text inside the first
// <...>, and the parameters follow '>'.
bool ParseNameAddr(std::string_view value, SipNameAddr& out) {
    out = SipNameAddr{};
    value = Trim(value);
    out.value = std::string(value);
    std::string_view uri;
    std::string_view params;
    const auto lt = value.find('<');
    if (lt != std::string_view::npos) {
        const auto gt = value.find('>', lt);
        if (gt == std::string_view::npos) {
            return false;
        }
        uri = value.substr(lt + 1, gt - lt - 1);
        params = value.substr(gt + 1);
    } else {
        // addr-spec: parameters after the URI belong to the header (RFC 3261 20.10).
        const auto semi = value.find(';');
        uri = Trim(value.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view() : value.substr(semi);
    }
    // Only the sip:, sips: and tel: schemes are accepted, ignoring case. Anything else makes the
    // header count as unparsed.
    if (uri.size() < 4 ||
        !(IEq(uri.substr(0, 4), "sip:") || (uri.size() > 4 && IEq(uri.substr(0, 5), "sips:")) ||
          IEq(uri.substr(0, 4), "tel:"))) {
        return false;
    }
    ParseUriParts(uri, out);
    // The tag is read from the header parameters only, so <sip:a@b;tag=x> yields no tag.
    if (auto tag = Param(params, "tag")) {
        out.tag = *tag;
    }
    return true;
}

bool SipParsed::HasSdp() const {
    // Needs a body and a Content-Type starting with application/sdp, ignoring case. So
    // "application/sdp;charset=x" passes, and a shorter type simply fails the compare.
    return !body.empty() && IEq(Trim(contentType).substr(0, 15), "application/sdp");
}

bool SipParsed::RequiresOption(std::string_view tag) const {
    // require holds every Require line joined by commas, so a tag in any of them is found.
    for (auto t : SplitList(require)) {
        if (IEq(t, tag)) {
            return true;
        }
    }
    return false;
}

std::optional<SipParsed> ParseSipMessage(std::string_view text, std::string& error) {
    SipParsed m;
    // Only CR LF CR LF ends the headers here, unlike BodyText, which also takes lone CR or LF.
    // Without that separator the whole text is treated as headers and the body stays empty.
    const auto headerEnd = text.find("\r\n\r\n");
    std::string_view head = text.substr(0, headerEnd);
    if (headerEnd != std::string_view::npos) {
        m.body = std::string(text.substr(headerEnd + 4));
    }
    // Unfold continuation lines and split.
    std::vector<std::string> lines;
    size_t pos = 0;
    // Using <= lets the last line, which has no CR LF after it, still be read. An empty head
    // yields one empty line, which is refused below.
    while (pos <= head.size()) {
        auto eol = head.find("\r\n", pos);
        if (eol == std::string_view::npos) {
            eol = head.size();
        }
        std::string_view line = head.substr(pos, eol - pos);
        // A blank-led line is joined onto the previous one with one space. It cannot be a
        // continuation when it comes first.
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += " ";
            lines.back() += Trim(line);
        } else {
            lines.emplace_back(line);
        }
        pos = eol + 2;
    }
    if (lines.empty() || lines[0].empty()) {
        error = "empty start line";
        return std::nullopt;
    }
    // Start line.
    {
        std::string_view sl = Trim(lines[0]);
        const auto sp1 = sl.find(' ');
        if (sp1 == std::string_view::npos) {
            error = "bad start line";
            return std::nullopt;
        }
        const std::string_view w1 = sl.substr(0, sp1);
        std::string_view rest = Trim(sl.substr(sp1 + 1));
        // A start line whose first word begins with "SIP/" is a response. Its code must read as
        // 100 to 699, and the reason may be empty.
        if (w1.size() >= 4 && IEq(w1.substr(0, 4), "SIP/")) {
            m.isResponse = true;
            const auto sp2 = rest.find(' ');
            const auto code = ToInt(rest.substr(0, sp2));
            if (!code || *code < 100 || *code > 699) {
                error = "bad status code";
                return std::nullopt;
            }
            m.status = *code;
            m.reason = sp2 == std::string_view::npos ? "" : std::string(Trim(rest.substr(sp2 + 1)));
        } else {
            const auto sp2 = rest.find(' ');
            // A request needs a third word beginning with "SIP/". The method is uppercased, and
            // the Request-URI is kept as written.
            if (sp2 == std::string_view::npos || !IEq(Trim(rest.substr(sp2 + 1)).substr(0, 4), "SIP/")) {
                error = "bad request line";
                return std::nullopt;
            }
            m.method = Upper(w1);
            m.requestUri = std::string(rest.substr(0, sp2));
        }
    }
    bool haveCSeq = false, haveFrom = false, haveTo = false;
    std::string contactValue;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name = std::string(Trim(line.substr(0, colon)));
        if (const char* ln = LongName(name)) {
            name = ln;
        }
        const std::string_view value = Trim(line.substr(colon + 1));
        if (IEq(name, "call-id")) {
            // All spaces and tabs are removed, inner ones included.
            for (char c : value) {
                if (c != ' ' && c != '\t') {
                    m.callId += c;
                }
            }
        } else if (IEq(name, "cseq")) {
            // The CSeq value needs a number, a space and a method. For example "2 invite" gives 2
            // and "INVITE". A malformed CSeq rejects the whole message.
            const auto sp = value.find(' ');
            const auto n = ToInt(value.substr(0, sp));
            if (!n || sp == std::string_view::npos) {
                error = "bad CSeq";
                return std::nullopt;
            }
            m.cseq = *n;
            m.cseqMethod = Upper(Trim(value.substr(sp + 1)));
            haveCSeq = true;
        } else if (IEq(name, "from")) {
            // A later From replaces an earlier one, and a last From that fails to parse fails the
            // message below. The same holds for To.
            haveFrom = ParseNameAddr(value, m.from);
        } else if (IEq(name, "to")) {
            haveTo = ParseNameAddr(value, m.to);
        } else if (IEq(name, "via")) {
            for (auto v : SplitList(value)) {
                m.vias.emplace_back(v);
            }
        } else if (IEq(name, "contact")) {
            // Only the first entry of the first Contact line that parses is used, and "*" is
            // skipped. The expires parameter is read only when the entry uses <...>. It writes
            // m.expires, as an Expires header does, so whichever of the two comes later in the
            // message wins.
            if (!m.contact) {
                const auto first = SplitList(value).front();
                SipNameAddr c;
                if (first != "*" && ParseNameAddr(first, c)) {
                    const auto gt = first.find('>');
                    const std::string_view params =
                        gt != std::string_view::npos ? first.substr(gt + 1) : std::string_view();
                    if (auto e = Param(params, "expires")) {
                        if (auto n = ToInt(*e)) {
                            m.expires = *n;
                        }
                    }
                    m.contact = c;
                }
            }
        } else if (IEq(name, "expires")) {
            if (auto n = ToInt(value)) {
                m.expires = *n;
            }
        } else if (IEq(name, "min-expires")) {
            m.minExpires = ToInt(value);
        } else if (IEq(name, "record-route")) {
            for (auto v : SplitList(value)) {
                m.recordRoutes.emplace_back(v);
            }
        } else if (IEq(name, "require")) {
            // Require lines are joined with commas so that RequiresOption sees every tag.
            m.require = m.require.empty() ? std::string(value) : m.require + "," + std::string(value);
        } else if (IEq(name, "rseq")) {
            // An unreadable RSeq gives 0.
            m.rseq = ToInt(value).value_or(0);
        } else if (IEq(name, "www-authenticate")) {
            // Only the first challenge of each kind is kept.
            if (m.wwwAuthenticate.empty()) {
                m.wwwAuthenticate = std::string(value);
            }
        } else if (IEq(name, "proxy-authenticate")) {
            if (m.proxyAuthenticate.empty()) {
                m.proxyAuthenticate = std::string(value);
            }
        } else if (IEq(name, "content-type")) {
            m.contentType = std::string(value);
        } else if (IEq(name, "content-length")) {
            // Runs after the body was already cut at the separator, and can only shorten it.
            if (auto n = ToInt(value); n && *n >= 0 && static_cast<size_t>(*n) < m.body.size()) {
                m.body.resize(static_cast<size_t>(*n));
            }
        }
    }
    // A message missing Call-ID, CSeq, a parsable From or To, or any Via is refused.
    if (m.callId.empty() || !haveCSeq || !haveFrom || !haveTo || m.vias.empty()) {
        error = "missing Call-ID, CSeq, From, To or Via";
        return std::nullopt;
    }
    // Top Via: "SIP/2.0/UDP host:port;params"
    {
        // The sent-by part follows the first blank of the top Via. A port that does not read as a
        // number gives 5060, and with no colon topViaPort keeps its initial value. The branch is
        // empty when absent. A Via with no blank leaves all three fields untouched.
        std::string_view v = m.vias.front();
        const auto sp = v.find_first_of(" \t");
        if (sp != std::string_view::npos) {
            std::string_view sentBy = Trim(v.substr(sp + 1));
            const auto semi = sentBy.find(';');
            const std::string_view params =
                semi == std::string_view::npos ? std::string_view() : sentBy.substr(semi);
            sentBy = Trim(sentBy.substr(0, semi));
            const auto pc = sentBy.find(':');
            m.topViaHost = std::string(sentBy.substr(0, pc));
            if (pc != std::string_view::npos) {
                m.topViaPort = ToInt(sentBy.substr(pc + 1)).value_or(5060);
            }
            m.topViaBranch = Param(params, "branch").value_or("");
        }
    }
    return m;
}
