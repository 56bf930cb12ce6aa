// The login dialog: account or mobile number and password, handed to the core's login service
// (which runs the login sequence and tells the dialog what to show), the outcomes of the
// registration (from the registration service, through the main window), the update prompt.
// It keeps no password: the password box's text goes straight to the login service.
//
//   idle --login--> busy (worker; status label shows the step) --failure--> idle
//                    |  login clicked again: cancelled --> idle (the worker ends silently)
//                    `--registered--> hidden
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/LoginService.h"
#include "mainwnd/DialogControls.h"
#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPictureEx.h"
#include "ui/CPngButton.h"
#include "ui/CQVButton.h"

class AppCore;
class CDiagnoseDlg;
struct DiagnoseActions;

class LogonDlg : public CBitmapDialog, public LoginView {
public:
    explicit LogonDlg(AppCore& core);
    ~LogonDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // What the close button (and the window manager's close) does: the main window decides.
    // Without a handler the dialog is minimised.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    void OnLogin();
    // Takes the entries into the settings (the account, as the check boxes say) and returns what
    // a login uses.
    LoginRequest StoreInputs();
    void ShowAdPicture(const std::string& path);

    // LoginView (UI thread).
    void SetBusy(bool busy) override;
    void SetStatusText(const std::string& text) override;
    void EnableLoginButton(bool enable) override;
    void SetAccountTexts(const std::string& account, const std::string& phone) override;
    void ShowDiagnosis() override;
    int ShowUpdatePrompt(const UpdatePromptInfo& info) override;

    // The update check from the menu. True when quitting.
    bool CheckUpdate(bool duringLogin);

    // Registration outcomes (UI thread, from the registration service through the main window).
    // `loginWaiting`: this dialog's login waited for it (a message box tells the user);
    // otherwise the diagnosis gets the code.
    void OnRegisterFailed(int code, bool loginWaiting);
    // Another attempt follows; `otherServer`: on the other SIP server.
    void OnRegisterNoResponse(bool otherServer);
    void OnDiagnoseSucceeded();
    // The network diagnosis this dialog offers after a failed login (created with the dialog).
    CDiagnoseDlg& Diagnosis() { return *diagnoseDlg_; }

    bool IsBusy() const { return busy_; }
    bool PhoneMode() const { return phoneMode_; }
    std::string StatusText() const { return statusLabel_.GetWindowText(); }
    CEdit& AccountEdit() { return accountEdit_; }
    CQVButton& LoginButton() { return loginButton_; }
    CEdit& PasswordEdit() { return passwordEdit_; }
    CCheckBox& SaveAccountCheck() { return saveAccountCheck_; }
    CCheckBox& SavePasswordCheck() { return savePasswordCheck_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void OnClose();
    std::function<void()> closeHandler_;
    void OnSaveAccountClicked();
    void OnSavePasswordClicked();
    // The sign-up link: the sign-up page, then the new account into the account box.
    void OnSignUp();
    // The advert: the last picture the program was given, else the built-in one.
    void PlayAd();
    void ShowFailureBox(const std::string& text, const std::string& caption);
    DiagnoseActions MakeDiagnoseActions();

    AppCore& core_;

    CPngButton minimiseButton_, closeButton_;
    CGdipButton imageButton1036_, imageButton1119_, imageButton1120_;
    CQVButton loginButton_;
    bool phoneMode_ = true;
    CEdit accountEdit_, passwordEdit_;
    CLabel statusLabel_;
    CLabel accountCaption_, passwordCaption_;
    CCheckBox saveAccountCheck_, savePasswordCheck_;
    std::string accountText_, phoneText_;
    CLabel registerLink_, forgotLink_, mobileLink_, productLink_;
    CPictureEx busyPicture_, adPicture_;
    std::string adPath_;  // empty: the built-in advert
    bool busy_ = false;
    std::unique_ptr<CDiagnoseDlg> diagnoseDlg_;
};
