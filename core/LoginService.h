// The login service: runs the login sequence (LoginWorker) for the login dialog, hands what the
// login settles to the core (settings, the registration's SIP servers, the IM login, the web
// client's credentials) and starts the registration. The dialog only shows what it is told
// through LoginView and hands in what the user typed; no window keeps the password.
//
//   idle --Start--> running (worker; status texts to the view) --failure--> idle (box, view idle)
//                     |  Cancel: idle at once; the worker ends at its next step, silently
//                     `--sequence done--> the registration service registers, the login waits
//                                         for its outcome there
//
// UI thread, except what the worker calls on its host: that is posted to the UI thread, and the
// worker's questions (the failure boxes, the update prompt) go through CoreMailbox::Call.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/LoginWorker.h"
#include "core/UpdateCheck.h"

class AppCore;

// What the login shows (the login dialog; UI thread).
class LoginView {
public:
    virtual ~LoginView() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void EnableLoginButton(bool enable) = 0;
    // The dialog's logging-in appearance on or off.
    virtual void SetBusy(bool busy) = 0;
    // The account and phone the login reply named.
    virtual void SetAccountTexts(const std::string& account, const std::string& phone) = 0;
    virtual void ShowDiagnosis() = 0;
    // The modal update prompt: IDOK or IDCANCEL.
    virtual int ShowUpdatePrompt(const UpdatePromptInfo& info) = 0;
};

// What the user typed (an 11-character entry is a phone number).
struct LoginRequest {
    bool phoneMode = false;
    std::string accountText;
    std::string phoneText;
    std::string passwordText;
};

// The account, SIP server and STUN fields a login (or the diagnosis) settles, into the program's
// settings.
void AdoptLoginSettings(PreferenceSetting& to, const PreferenceSetting& from);

class LoginService {
public:
    explicit LoginService(AppCore& core);
    ~LoginService();
    LoginService(const LoginService&) = delete;
    LoginService& operator=(const LoginService&) = delete;

    // Null detaches: nothing more is shown (a running login still ends silently).
    void SetView(LoginView* view) { view_ = view; }

    // Starts the login sequence on a worker (the dialog shows itself busy).
    void Start(const LoginRequest& request);
    // Ends a running login: the worker ends at its next step and shows nothing.
    void Cancel();

    // The web client gets the stored credentials (the dialog's start).
    void GiveStoredCredentials();
    // The login reply's account, credentials and IM server, taken by the program (the login and
    // the diagnosis).
    void ApplyLoginReply(const LoginReplyCopy& reply);
    // The update check from the menu (UI thread). True when the program is ending.
    bool CheckUpdate();
    // The level name the last login reply gave ("普通用户", ...).
    std::string UserLevelName() const;
    // The operator's pages.
    std::string SiteBase() const;
    void OpenFindPasswordPage();

    // What the logins (and the diagnosis) of this run share.
    std::shared_ptr<LoginRunState> RunState() const { return run_; }

private:
    class Host;
    // The catalog's place and download (any thread).
    static UpdateCheckEnvironment UpdateEnvironment();

    AppCore& core_;
    LoginView* view_ = nullptr;
    std::shared_ptr<LoginRunState> run_ = std::make_shared<LoginRunState>();
    std::shared_ptr<std::atomic<bool>> cancel_;
    // Closures of an earlier (cancelled) login, or of a login after the service went, are dropped.
    unsigned generation_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
