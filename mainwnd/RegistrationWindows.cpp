// The registration service's outcomes in the main window and the login dialog.
#include "mainwnd/RegistrationWindows.h"

#include "core/AppCore.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainWindowMessages.h"

namespace {

// The main window's timer of each; its OnTimer hands them back to the service.
UINT_PTR TimerId(RegistrationTimer timer) {
    // kRestart and any value outside the listed cases reach the final return, so every
    // RegistrationTimer maps to one of the five main-window timers, with 109 as the catch-all.
    switch (timer) {
        case RegistrationTimer::kRefresh:
            return kTimerRegisterRefresh;
        case RegistrationTimer::kKeepAlive:
            return kTimerKeepAlive;
        case RegistrationTimer::kCallEnd:
            return kTimerCallEnd;
        case RegistrationTimer::kExit:
            return kTimerExitBound;
        case RegistrationTimer::kRestart:
            break;
    }
    return kTimerSipRestart;
}

}  // namespace

void RegistrationWindows::ArmTimer(RegistrationTimer timer, int delayMs) {
    core_.CheckUiThread();
    // A delay of zero or below becomes 1 ms before the cast to UINT, so a negative value never
    // turns into a huge unsigned delay; e.g. -5 arms the timer for 1 ms.
    frame_.SetTimer(TimerId(timer), static_cast<UINT>(delayMs > 0 ? delayMs : 1));
}

void RegistrationWindows::DisarmTimer(RegistrationTimer timer) {
    core_.CheckUiThread();
    frame_.KillTimer(TimerId(timer));
}

void RegistrationWindows::OnLoginSucceeded(bool first) {
    core_.CheckUiThread();
    frame_.OnLoginSucceeded(first);
}

void RegistrationWindows::OnRegisterFailed(int code, bool loginWaiting) {
    core_.CheckUiThread();
    // Only a registration timeout hides the main window; any other failure code leaves it as it is
    // and reaches the login dialog alone.
    if (code == SNotifyMsg::e_code_register_timeout) {
        frame_.HideForLogin();
    }
    // Without a login dialog the outcome ends here, with at most the main window hidden.
    if (LogonDlg* logon = frame_.Logon()) {
        logon->OnRegisterFailed(code, loginWaiting);
    }
}

void RegistrationWindows::OnRegisterNoResponse(bool otherServer) {
    core_.CheckUiThread();
    // A silent registrar always hides the main window, whatever otherServer says, before the login
    // dialog gets its retry path.
    frame_.HideForLogin();
    if (LogonDlg* logon = frame_.Logon()) {
        logon->OnRegisterNoResponse(otherServer);
    }
}
