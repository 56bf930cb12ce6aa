// The two tables of header names a message knows, and the presence bits they stand for.
#pragma once

#include <cstdint>
#include <string_view>

// Bit i of presence mask A stands for entry i of table A.
enum SipHeaderA {
    e_hA_allow = 0,
    e_hA_authorization = 1,
    e_hA_call_id = 2,  // compact "i"
    e_hA_call_info = 3,
    e_hA_contact = 4,         // compact "m"
    e_hA_content_length = 5,  // compact "l"
    e_hA_content_type = 6,    // compact "c"
    e_hA_cseq = 7,
    e_hA_date = 8,
    e_hA_expires = 9,
    e_hA_from = 10,  // compact "f"
    e_hA_max_forwards = 11,
    e_hA_min_expires = 12,
    e_hA_organization = 13,
    e_hA_priority = 14,
    e_hA_proxy_authenticate = 15,
    e_hA_proxy_authorization = 16,
    e_hA_proxy_require = 17,
    e_hA_record_route = 18,
    e_hA_reply_to = 19,
    e_hA_require = 20,
    e_hA_route = 21,
    e_hA_subject = 22,    // compact "s"
    e_hA_supported = 23,  // compact "k"
    e_hA_timestamp = 24,
    e_hA_to = 25,   // compact "t"
    e_hA_via = 26,  // compact "v"
    e_hA_warning = 27,
    e_hA_www_authenticate = 28,
    e_hA_user_agent = 29,
    e_hA_x_utinfo = 30,
    e_hA_count = 31,
};

// Bit i of presence mask B stands for entry i of table B.
enum SipHeaderB {
    e_hB_accept = 0,
    e_hB_accept_encoding = 1,
    e_hB_accept_language = 2,
    e_hB_alert_info = 3,
    e_hB_authentication_info = 4,
    e_hB_content_disposition = 5,
    e_hB_content_encoding = 6,
    e_hB_content_language = 7,
    e_hB_mime_version = 8,
    e_hB_error_info = 9,
    e_hB_in_reply_to = 10,
    e_hB_retry_after = 11,
    e_hB_server = 12,
    e_hB_unsupported = 13,
    e_hB_rseq = 14,
    e_hB_rack = 15,
    e_hB_event = 16,
    e_hB_subscription_state = 17,
    e_hB_x_utsinglesi = 18,
    e_hB_subscription_expires = 19,
    e_hB_x_ismartrel = 20,
    e_hB_p_asserted_identity = 21,
    e_hB_reason = 22,
    e_hB_count = 23,
};

inline constexpr std::uint32_t SipBit(int index) {
    return std::uint32_t{1} << index;
}

// Which table entry a header name is: table 'A' or 'B' and the entry, or table 0 for none.
// Names are compared ignoring case; table A also knows the compact forms.
struct SipHeaderId {
    char table = 0;
    int index = -1;
};
SipHeaderId LookupSipHeader(std::string_view name);

// The long name of an entry ("Call-ID"), and its compact letter or 0.
const char* SipHeaderNameA(int index);
char SipHeaderCompactA(int index);
const char* SipHeaderNameB(int index);
