// The event record that leaves the SIP stack: one copy per event, handed to the event sink.
#pragma once

#include <cstring>
#include <string_view>

struct SNotifyMsg {
    enum EventType {
        e_none = 0,
        e_reg_ok = 1,
        e_reg_fail = 2,
        e_unreg_ok = 4,
        e_unreg_fail = 5,
        e_call_incoming = 6,
        e_call_ringing = 7,
        e_call_fail = 8,
        e_call_connected = 9,
        e_call_remote_bye = 10,
        e_call_early_media = 11,
        e_call_modify = 12,
        e_info_received = 13,
        e_msg_ok = 16,
        e_msg_fail = 17,
        e_msg_trying = 18,
        e_call_outgoing = 22,
        e_line_released = 23,
        e_call_no_ack = 24,
        e_call_end_ok = 25,
        e_call_acked = 27,
    };
    enum EventCode {
        e_code_none = 0,
        e_code_register_timeout = 888,  // REGISTER never answered
        e_code_call_aborted = 1004,     // INVITE/200 not sent, or the caller cancelled
        e_code_not_registered = 1005,   // call started while not registered
    };
    static constexpr int kTextSize = 40;

    int type = 0;
    int code = 0;
    int lineId = 0;
    char text[kTextSize] = {};  // peer number, NUL-terminated; empty unless 1..39 characters

    // Fills text only when the number fits whole: a cut number would dial someone else.
    void SetText(std::string_view number) {
        std::memset(text, 0, sizeof text);
        if (!number.empty() && number.size() < kTextSize) {
            std::memcpy(text, number.data(), number.size());
        }
    }
};

// The event's name, for logs and the command-line driver ("e_reg_ok"; "e_unknown" otherwise).
const char* SNotifyTypeName(int type);
