// The registration service's view over the windows: its timers are the main window's (103, 108,
// 109, 110, 111), its outcomes go to the main window (shown after the first success, hidden again
// while the registrar is silent) and to the login dialog (its failure and retry paths).
#pragma once

#include "core/registration/RegistrationView.h"

class AppCore;
class MainFrameDlg;

class RegistrationWindows : public RegistrationView {
public:
    RegistrationWindows(AppCore& core, MainFrameDlg& frame) : core_(core), frame_(frame) {}

    void ArmTimer(RegistrationTimer timer, int delayMs) override;
    void DisarmTimer(RegistrationTimer timer) override;
    void OnLoginSucceeded(bool first) override;
    void OnRegisterFailed(int code, bool loginWaiting) override;
    void OnRegisterNoResponse(bool otherServer) override;

private:
    AppCore& core_;
    MainFrameDlg& frame_;
};
