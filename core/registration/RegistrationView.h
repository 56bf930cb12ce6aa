// What the registration service shows (the main window, which hands the login dialog its part;
// UI thread). The view decides nothing: it shows the outcome and keeps the alarms it is asked for.
#pragma once

#include "core/registration/RegistrationState.h"

class RegistrationView {
public:
    virtual ~RegistrationView() = default;
    // Calls RegistrationService::OnTimer(timer) about delayMs from now; arming an armed timer
    // replaces it. An early call is harmless (the service re-arms for the rest).
    virtual void ArmTimer(RegistrationTimer timer, int delayMs) = 0;
    virtual void DisarmTimer(RegistrationTimer timer) = 0;
    // Every e_reg_ok (each refresh too); `first` only for the first one of the run.
    virtual void OnLoginSucceeded(bool first) = 0;
    // A registration refused with `code`, or (888) unanswered on every local address of both
    // servers. `loginWaiting`: the user waits at the login dialog (a message box tells them);
    // otherwise the diagnosis gets the code.
    virtual void OnRegisterFailed(int code, bool loginWaiting) = 0;
    // A REGISTER went unanswered and the service tries again (another local address, or with
    // `otherServer` the other SIP server): the login dialog comes back in place of the main window.
    virtual void OnRegisterNoResponse(bool otherServer) = 0;
};
