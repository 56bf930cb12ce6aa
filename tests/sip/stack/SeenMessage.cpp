// Decoding of what the user agent sends, through the codec.
#include "tests/sip/stack/SeenMessage.h"

#include "sip/message/CSipMessage.h"
#include "sip/stack/SipMessageAdapter.h"

namespace {

// Returns what follows the first colon, with leading spaces dropped. For example, "Via:
// SIP/2.0/UDP h:1" gives "SIP/2.0/UDP h:1". A line without a colon gives an empty string.
std::string ValueOf(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && v.front() == ' ') {
        v.remove_prefix(1);
    }
    return std::string(v);
}

}  // namespace

SeenMessage SeenMessage::Decode(const std::string& text) {
    SeenMessage s;
    CSipMessage m;
    // Decode is handed a pointer into `work`, a copy, so `text` stays as received for BodyText
    // below.
    std::string work = text;
    s.decoded = m.Decode(work.data(), static_cast<int>(work.size())) == 0;
    // A refused message returns with only decoded false; every other field keeps its default.
    if (!s.decoded) {
        return s;
    }
    m.DecodeFields();
    s.isResponse = !m.startLine.IsRequest();
    s.status = m.startLine.statusCode;
    s.method = m.startLine.method.Str();
    s.requestUri = m.startLine.requestUri.text.Str();
    s.callId = m.callId.value.Str();
    s.cseq = m.cseq.number;
    s.cseqMethod = SipMethodName(m.cseq.method);
    s.from = {ValueOf(m.from.text.View()), std::string(m.from.tag.View())};
    s.to = {ValueOf(m.to.text.View()), std::string(m.to.tag.View())};
    s.vias.push_back(ValueOf(m.via.text.View()));
    // Vias after the top one arrive as CRLF-separated lines in furtherVias, and each line's value
    // is appended in order. When the last line has no CRLF, eol is npos: substr then takes the
    // rest and the loop ends on an empty view.
    std::string_view more = m.via.furtherVias.View();
    while (!more.empty()) {
        const auto eol = more.find("\r\n");
        s.vias.push_back(ValueOf(more.substr(0, eol)));
        more = eol == std::string_view::npos ? std::string_view() : more.substr(eol + 2);
    }
    s.topViaBranch = m.via.branch.Str();
    // Record-Route and Expires are read only when the message carries them, so recordRoutes stays
    // empty and expires stays unset otherwise.
    if (m.HasA(e_hA_record_route)) {
        s.recordRoutes = m.recordRoute.Entries();
    }
    if (m.HasA(e_hA_expires)) {
        s.expires = m.expires.number;
    }
    s.body = std::string(SipMessageAdapter::BodyText(text, m));
    s.hasSdp = m.HasSdp();
    return s;
}
