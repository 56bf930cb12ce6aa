// The login dialog: account or mobile number and password, the login sequence on a worker
// (LoginWorker), the answers of the registration (through the SIP event pump), the update check.
//
//   idle --login--> busy (worker; status label shows the step) --failure--> idle
//                    |  login clicked again: cancelled --> idle (the worker ends silently)
//                    `--registered--> hidden
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/LoginWorker.h"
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

class LogonDlg : public CBitmapDialog {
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
    void StoreInputs();
    void SetBusy(bool busy);
    void SetStatusText(const std::string& text);
    void ShowAdPicture(const std::string& path);
    void SetAccountTexts(const std::string& account, const std::string& phone);

    // Update check (login worker during login; UI thread from the menu). True when quitting.
    bool CheckUpdate(bool duringLogin);

    // Registration answers (UI thread, from the pump).
    void OnRegisterFailed(int code);
    void OnRegisterNoResponse();
    void OnDiagnoseSucceeded();
    // The network diagnosis this dialog offers after a failed login (created with the dialog).
    CDiagnoseDlg& Diagnosis() { return *diagnoseDlg_; }
    void ShowDiagnosis();
    // The login reply's account, credentials and IM server, taken by the program.
    void ApplyLoginReply(const LoginReplyCopy& reply);

    bool IsBusy() const { return busy_; }
    bool PhoneMode() const { return phoneMode_; }
    std::string StatusText() const { return statusLabel_.GetWindowText(); }
    CEdit& AccountEdit() { return accountEdit_; }
    CQVButton& LoginButton() { return loginButton_; }
    CEdit& PasswordEdit() { return passwordEdit_; }
    CCheckBox& SaveAccountCheck() { return saveAccountCheck_; }
    CCheckBox& SavePasswordCheck() { return savePasswordCheck_; }
    const std::string& CurrentSipServer() const { return currentSipServer_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    class Host;
    void OnClose();
    std::function<void()> closeHandler_;
    void OnSaveAccountClicked();
    void OnSavePasswordClicked();
    // The sign-up link: the sign-up page, then the new account into the account box.
    void OnSignUp();
    void RestartSipAndRegister();
    // The advert: the last picture the program was given, else the built-in one.
    void PlayAd();
    void ShowFailureBox(const std::string& text, const std::string& caption);
    DiagnoseActions MakeDiagnoseActions();

    AppCore& core_;
    std::shared_ptr<std::atomic<bool>> loginCancel_;
    unsigned generation_ = 0;

    std::string primarySipServer_;
    std::string alternateSipServer_;
    std::string currentSipServer_;

    CPngButton minimiseButton_, closeButton_;
    CGdipButton imageButton1036_, imageButton1119_, imageButton1120_;
    CQVButton loginButton_;
    bool phoneMode_ = true;
    CEdit accountEdit_, passwordEdit_;
    CLabel statusLabel_;
    CLabel accountCaption_, passwordCaption_;
    CCheckBox saveAccountCheck_, savePasswordCheck_;
    std::string accountText_, passwordText_, phoneText_;
    CLabel registerLink_, forgotLink_, mobileLink_, productLink_;
    CPictureEx busyPicture_, adPicture_;
    std::string adPath_;  // empty: the built-in advert
    bool busy_ = false;
    std::unique_ptr<CDiagnoseDlg> diagnoseDlg_;
};
