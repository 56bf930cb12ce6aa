// The command record that callers hand to CCallControl::ExecuteCommand.
#pragma once

#include <cstdint>
#include <string>

// Arguments are pointer-sized so that a handle or a pointer fits on 64-bit; the call-forward
// target travels as text instead of a pointer and a length.
struct SipCommand {
    enum CommandType {
        e_cmd_start_call = 0,
        e_cmd_accept_call = 1,
        e_cmd_hang_up = 2,
        e_cmd_call_forward = 3,
        e_cmd_hold = 4,
        e_cmd_switch_line = 5,
        e_cmd_register = 6,
        e_cmd_reset_register_state = 7,
        e_cmd_deregister = 8,
        e_cmd_set_call_params = 9,
    };

    int type = 0;
    std::intptr_t param1 = 0;
    std::intptr_t param2 = 0;
    std::intptr_t param3 = 0;
    std::intptr_t param4 = 0;
    std::string text;  // e_cmd_call_forward: the number to forward to
};
