// Encoding of outgoing SIP messages.
#include "sip/stack/SipOutgoing.h"

namespace {
constexpr size_t kMaxMessage = 2047;  // the stack handles at most 2047 bytes of text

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
    out += "CSeq: " + std::to_string(cseq) + " " + cseqMethod + "\r\n";
    Line(out, "Call-ID", callId);
    for (const auto& v : vias) {
        Line(out, "Via", v);
    }
    Line(out, "Contact", contact);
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
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    Line(out, "Content-Type", contentType);
    out += "\r\n";
    out += body;
    if (out.size() > kMaxMessage) {
        return {};
    }
    return out;
}

const char* SipStackReasonPhrase(int status) {
    struct Row {
        int code;
        const char* text;
    };
    static const Row kRows[] = {
        {100, "Trying"},
        {180, "Ringing"},
        {181, "Call Is Being Forwarded"},
        {182, "Queued"},
        {183, "Session Progress"},
        {200, "OK"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Moved Temporarily"},
        {305, "Use Proxy"},
        {380, "Alternative Service"},
        {400, "bad request"},
        {401, "Unauthorized"},
        {402, "PaymentRequired"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "MethodNotAllowed"},
        {406, "Not Acceptable"},
        {407, "ProxyAuthentication Required"},
        {408, "RequestTimeout"},
        {410, "Gone"},
        {413, "Request Entity Too Large"},
        {414, "Request-URITooLong"},
        {415, "Unsupported Media Type"},
        {416, "Unsupported URI Scheme"},
        {420, "BadExtension"},
        {421, "ExtensionRequired"},
        {423, "Interval TooBrief"},
        {480, "Temporarily Unavailable"},
        {481, "Call/Transaction Does Not Exsit"},
        {482, "LoopDetected"},
        {483, "TooManyHops"},
        {484, "Address Incomplete"},
        {485, "Ambiguous"},
        {486, "BusyHere"},
        {487, "Request Terminated"},
        {488, "Not Acceptable Here"},
        {491, "Request Pending"},
        {493, "Undecipherable"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Server Time-out"},
        {505, "SIP Version not supported"},
        {513, "Message Too Large"},
        {600, "Busy Everywhere"},
        {603, "Decline"},
        {604, "Does not exist anywhere"},
        {606, "Not Acceptable"},
    };
    for (const auto& r : kRows) {
        if (r.code == status) {
            return r.text;
        }
    }
    return "SIP Error";
}
