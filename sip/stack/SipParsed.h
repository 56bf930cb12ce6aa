// A received SIP message as the user agent reads it: the start line and the dialog headers
// decoded once into plain fields, the rest kept as header lines. Decoding never throws; a
// message without a valid start line, Call-ID, CSeq, From, To or Via is refused with a reason.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SipNameAddr {
    std::string value;  // the header value as received (display name, <uri>, parameters)
    std::string uri;    // "sip:user@host:port" without parameters
    std::string user;
    std::string host;
    int port = 0;  // 0 = none
    std::string tag;
};

struct SipParsed {
    bool isResponse = false;
    int status = 0;          // responses
    std::string reason;      // responses
    std::string method;      // requests: upper case
    std::string requestUri;  // requests
    std::string cseqMethod;  // upper case
    int cseq = 0;
    std::string callId;  // value, blanks removed
    SipNameAddr from;
    SipNameAddr to;
    std::vector<std::string> vias;  // values, top first (one entry per Via value)
    std::string topViaHost;
    int topViaPort = 5060;
    std::string topViaBranch;
    std::optional<SipNameAddr> contact;
    std::optional<int> expires;  // Expires header, or the expires parameter of the Contact
    std::optional<int> minExpires;
    std::vector<std::string> recordRoutes;  // each route entry ("<sip:...;lr>"), in received order
    std::string require;
    int rseq = 0;
    std::string wwwAuthenticate;
    std::string proxyAuthenticate;
    std::string contentType;
    std::string body;

    bool IsRequest() const { return !isResponse; }
    bool HasSdp() const;  // a body whose Content-Type is application/sdp
    // True when Require lists the option tag (case-insensitive), also among others.
    bool RequiresOption(std::string_view tag) const;
};

// Decodes one message. On failure returns nullopt and sets error.
std::optional<SipParsed> ParseSipMessage(std::string_view text, std::string& error);
// Parses a name-addr / addr-spec header value.
bool ParseNameAddr(std::string_view value, SipNameAddr& out);
