// Command dispatch.
#include "sip/stack/CCallControl.h"

// Each case narrows param1..param4 to int and returns the operation's own result, except start
// call, which returns 0 whatever StartCall gives; types with no case also return 0 and run
// nothing.
int CCallControl::ExecuteCommand(const SipCommand* command) {
    if (!command) {
        return -1;
    }
    const SipCommand& c = *command;
    switch (c.type) {
        case SipCommand::e_cmd_start_call:
            StartCall();
            return 0;
        case SipCommand::e_cmd_accept_call:
            return AcceptCall(static_cast<int>(c.param1));
        case SipCommand::e_cmd_hang_up:
            return HangUp(static_cast<int>(c.param1), static_cast<int>(c.param2));
        case SipCommand::e_cmd_call_forward:
            // A forward with no target number fails with -1 before SendCallForward is reached.
            if (c.text.empty()) {
                return -1;
            }
            return SendCallForward(c.text, static_cast<int>(c.param4));
        case SipCommand::e_cmd_hold:
            // Only the low byte of param1 chooses hold or resume: 0x01 gives true (hold), while
            // 0x100 gives false (resume).
            return HoldCall((c.param1 & 0xff) != 0, static_cast<int>(c.param2));
        case SipCommand::e_cmd_switch_line:
            return SwitchLine(static_cast<int>(c.param1), static_cast<int>(c.param2));
        case SipCommand::e_cmd_register:
            return Register();
        case SipCommand::e_cmd_reset_register_state:
            return ResetRegisterState();
        case SipCommand::e_cmd_deregister:
            return Deregister();
        case SipCommand::e_cmd_set_call_params:
            return SetCallParams(static_cast<int>(c.param1), static_cast<int>(c.param2),
                                 static_cast<int>(c.param3));
        default:
            return 0;
    }
}
