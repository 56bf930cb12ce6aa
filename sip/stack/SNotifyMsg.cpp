// Event names for logs and the command-line driver.
#include "sip/stack/SNotifyMsg.h"

// Returns each EventType enumerator's own spelling as a string literal. e_none (0) has no case.
// Neither do the unused numbers in the enum (3, 14, 15, 19 to 21, 26) or any other int. All of
// these fall to "e_unknown", so the result is never null.
const char* SNotifyTypeName(int type) {
    switch (type) {
        case SNotifyMsg::e_reg_ok:
            return "e_reg_ok";
        case SNotifyMsg::e_reg_fail:
            return "e_reg_fail";
        case SNotifyMsg::e_unreg_ok:
            return "e_unreg_ok";
        case SNotifyMsg::e_unreg_fail:
            return "e_unreg_fail";
        case SNotifyMsg::e_call_incoming:
            return "e_call_incoming";
        case SNotifyMsg::e_call_ringing:
            return "e_call_ringing";
        case SNotifyMsg::e_call_fail:
            return "e_call_fail";
        case SNotifyMsg::e_call_connected:
            return "e_call_connected";
        case SNotifyMsg::e_call_remote_bye:
            return "e_call_remote_bye";
        case SNotifyMsg::e_call_early_media:
            return "e_call_early_media";
        case SNotifyMsg::e_call_modify:
            return "e_call_modify";
        case SNotifyMsg::e_info_received:
            return "e_info_received";
        case SNotifyMsg::e_msg_ok:
            return "e_msg_ok";
        case SNotifyMsg::e_msg_fail:
            return "e_msg_fail";
        case SNotifyMsg::e_msg_trying:
            return "e_msg_trying";
        case SNotifyMsg::e_call_outgoing:
            return "e_call_outgoing";
        case SNotifyMsg::e_line_released:
            return "e_line_released";
        case SNotifyMsg::e_call_no_ack:
            return "e_call_no_ack";
        case SNotifyMsg::e_call_end_ok:
            return "e_call_end_ok";
        case SNotifyMsg::e_call_acked:
            return "e_call_acked";
        // For example, SNotifyTypeName(0) and SNotifyTypeName(-1) both give "e_unknown".
        default:
            return "e_unknown";
    }
}
