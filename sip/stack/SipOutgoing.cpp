// Encoding of outgoing SIP messages.
#include "sip/stack/SipOutgoing.h"

#include "sip/message/SipMethods.h"

namespace {
// The limit counts the whole text, headers and body together.
constexpr size_t kMaxMessage = 2047;  // the stack handles at most 2047 bytes of text

// An empty value writes no header at all, so unset string fields simply vanish from the message.
void Line(std::string& out, const char* name, const std::string& value) {
    if (!value.empty()) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
}
}  // namespace

std::string SipOutgoing::Encode() const {
    std::string out;
    out.reserve(1024);
    out += startLine + "\r\n";
    Line(out, "From", from);
    Line(out, "To", to);
    // CSeq is written unconditionally, even with a zero number or an empty method.
    out += "CSeq: " + std::to_string(cseq) + " " + cseqMethod + "\r\n";
    Line(out, "Call-ID", callId);
    for (const auto& v : vias) {
        Line(out, "Via", v);
    }
    Line(out, "Contact", contact);
    // Only -1 means absent: a value of 0 is written, for example "Expires: 0".
    if (maxForwards >= 0) {
        out += "Max-Forwards: " + std::to_string(maxForwards) + "\r\n";
    }
    if (expires >= 0) {
        out += "Expires: " + std::to_string(expires) + "\r\n";
    }
    Line(out, "Allow", allow);
    Line(out, "Authorization", authorization);
    Line(out, "Proxy-Authorization", proxyAuthorization);
    Line(out, "User-Agent", userAgent);
    Line(out, "Supported", supported);
    Line(out, "Require", require);
    for (const auto& r : recordRoutes) {
        Line(out, "Record-Route", r);
    }
    for (const auto& r : routes) {
        Line(out, "Route", r);
    }
    if (rseq >= 0) {
        out += "RSeq: " + std::to_string(rseq) + "\r\n";
    }
    Line(out, "RAck", rack);
    // The byte count of the body, written even when it is 0.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    Line(out, "Content-Type", contentType);
    out += "\r\n";
    out += body;
    // An oversized message yields an empty string rather than a truncated one.
    if (out.size() > kMaxMessage) {
        return {};
    }
    return out;
}

const char* SipStackReasonPhrase(int status) {
    return SipReasonPhrase(status);
}
