// Message kinds, method names and reason phrases of the SIP codec.
#pragma once

#include <string_view>

// The kind of a message (its start line), shared by requests and responses.
enum SipMsgKind {
    e_req_unknown = 0,   // request with a method we do not know
    e_rsp_try = 1,       // 100
    e_rsp_ring = 2,      // 180, 182, 183
    e_rsp_ok = 3,        // 200
    e_rsp_error = 4,     // every other response, including 181, 202 and 4xx-6xx
    e_rsp_redirect = 5,  // 300, 301, 302
    e_req_update = 6,
    e_req_invite = 7,
    e_req_cancel = 8,
    e_req_bye = 9,
    e_req_options = 10,
    e_req_register = 11,
    e_req_ack = 12,
    e_req_info = 13,
    e_req_message = 14,
    e_req_prack = 15,
    e_req_subscribe = 16,
    e_req_notify = 17,
};

// "UPDATE" ... "NOTIFY" for kinds 6-17, "UNKNOWN" for any other kind.
const char* SipMethodName(int kind);
// The kind of a method name (case-insensitive); e_req_unknown when it is none of ours.
int SipMethodKind(std::string_view method);
// The kind of a response with this status code.
int SipResponseKind(int statusCode);
inline bool SipKindIsRequest(int kind) {
    return kind == e_req_unknown || kind >= e_req_update;
}

// The reason phrase sent with a status code; "SIP Error" for codes not in the table.
const char* SipReasonPhrase(int statusCode);
