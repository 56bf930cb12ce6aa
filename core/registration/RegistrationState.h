// The registration's state as the core reports it, and the timers its rules run on.
#pragma once

// The stack keeps the state as 0 none, 1 registered, 2 registering, 3 deregistering.
enum class RegistrationState {
    kNone = 0,
    kRegistered = 1,
    kRegistering = 2,
    kDeregistering = 3,
};

// The stack's number as the typed state; an unknown number is none.
inline RegistrationState RegistrationStateOf(int stackState) {
    switch (stackState) {
        case 1:
            return RegistrationState::kRegistered;
        case 2:
            return RegistrationState::kRegistering;
        case 3:
            return RegistrationState::kDeregistering;
        default:
            return RegistrationState::kNone;
    }
}

// The alarms the service asks its view for (the main window's timers 103 and 108, the pause
// of a SIP module restart, the look for a call's end, and the exit's bound).
enum class RegistrationTimer {
    kRefresh,    // registration refresh
    kKeepAlive,  // NAT keep-alive (and a refresh while registered)
    kRestart,    // the SIP module's restart after its stop, then REGISTER
    kCallEnd,    // whether the call that holds back an outage's recovery has ended
    kExit,       // the longest the exit waits for the registrar to let the binding go
};
