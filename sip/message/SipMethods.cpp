// Method names and reason phrases. The phrases are sent exactly as written here, including their
// irregular spelling, because the operator's servers and logs have always seen them that way.
#include "sip/message/SipMethods.h"

#include "sip/text/SipText.h"

namespace {

// Each name views a whole string literal, so data() in SipMethodName yields a null-terminated
// string.
struct MethodEntry {
    std::string_view name;
    int kind;
};

// Tested in this order.
constexpr MethodEntry kMethods[] = {
    {"INVITE", e_req_invite},       {"CANCEL", e_req_cancel},     {"BYE", e_req_bye},
    {"OPTIONS", e_req_options},     {"REGISTER", e_req_register}, {"ACK", e_req_ack},
    {"INFO", e_req_info},           {"MESSAGE", e_req_message},   {"PRACK", e_req_prack},
    {"SUBSCRIBE", e_req_subscribe}, {"NOTIFY", e_req_notify},     {"UPDATE", e_req_update},
};

struct ReasonRow {
    int code;
    const char* text;
};

// Searched front to back by code. Row 0 is also the fallback that SipReasonPhrase returns for
// unlisted codes, so it must stay first.
constexpr ReasonRow kReasons[] = {
    {0, "SIP Error"},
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
    {481, "Call/Transaction Does Not Exist"},
    {482, "LoopDetected"},
    {483, "TooManyHops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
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
// Compilation fails if a row is added or removed without also changing this count of 51.
static_assert(sizeof kReasons / sizeof kReasons[0] == 51);

}  // namespace

const char* SipMethodName(int kind) {
    for (const MethodEntry& m : kMethods) {
        if (m.kind == kind) {
            return m.name.data();
        }
    }
    return "UNKNOWN";
}

int SipMethodKind(std::string_view method) {
    // Known names run from 3 letters (BYE, ACK) to 9 (SUBSCRIBE), so other lengths are rejected
    // before any comparison.
    if (method.size() < 3 || method.size() > 9) {
        return e_req_unknown;
    }
    for (const MethodEntry& m : kMethods) {
        // Only equal lengths are compared, so "INVITES" cannot match INVITE as a prefix.
        if (m.name.size() != method.size()) {
            continue;
        }
        // The names are letters only: setting bit 5 folds case exactly for them.
        std::size_t i = 0;
        // Stops at the first mismatch. If i reaches the size, every letter matched, so "invite"
        // and "Invite" both give e_req_invite.
        while (i < method.size() && (method[i] | 0x20) == (m.name[i] | 0x20)) {
            ++i;
        }
        if (i == method.size()) {
            return m.kind;
        }
    }
    return e_req_unknown;
}

int SipResponseKind(int statusCode) {
    // A 4xx to 6xx failure and a 2xx other than 200 both give e_rsp_error, so a caller that must
    // tell them apart needs the status code, not the kind.
    switch (statusCode) {
        case 100:
            return e_rsp_try;
        case 180:
        case 182:
        case 183:
            return e_rsp_ring;
        case 200:
            return e_rsp_ok;
        case 300:
        case 301:
        case 302:
            return e_rsp_redirect;
        default:
            return e_rsp_error;
    }
}

const char* SipReasonPhrase(int statusCode) {
    // Linear scan of 51 rows with the first match winning. 406 and 606 share a phrase, but each
    // code still has exactly one row.
    for (const ReasonRow& r : kReasons) {
        if (r.code == statusCode) {
            return r.text;
        }
    }
    // Code 0 and any unlisted code, such as 202 or 999, get row 0's phrase.
    return kReasons[0].text;
}
