// The login sequence on its worker thread: web login (with the backup swap), the server
// addresses of the reply, the update check, STUN, the phone-book request, the SIP restart and
// the registration.
//
//   prepare -> web login --rejected--> 2 / --refused--> 6 / --no answer x2--> 4
//                 | accepted
//              apply reply -> update check --quitting--> 3
//                 -> STUN (primary, then alternate) --both fail--> 5 (password kept, async login)
//                 -> phone book -> SIP restart -> 0 (the host starts the REGISTER)
//
// The worker never touches a window, the SIP stack or the main window's settings: it works on a
// copy of the settings and hands every change to its host, which posts it to the UI thread. It
// checks for cancellation between steps and then ends without acting further.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Common/WorkerThreads.h"
#include "app/PreferenceSetting.h"

class MediaManager;

enum LoginResult : int {
    e_login_ok = 0,
    e_login_bad_credentials = 2,  // 1 is treated alike
    e_login_updating = 3,
    e_login_unreachable = 4,
    e_login_network = 5,
    e_login_refused_by_server = 6,  // the back end answered with an error of its own
    e_login_cancelled = 7,
};

// What the login reply gives the rest of the program.
struct LoginReplyCopy {
    std::string accountId;
    std::string phone;
    std::string userOffer;
    std::string xmppHost;
    int xmppPort = 0;
    std::string password;
};

// The worker's link to the program (worker thread; implementations post to the UI thread).
class LoginHost {
public:
    virtual ~LoginHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void EnableLoginButton(bool enable) = 0;
    virtual void ApplyLoginReply(const LoginReplyCopy& reply) = 0;
    // The fields the worker changed: server address, ports, STUN state, user name, password.
    virtual void ApplySettings(const PreferenceSetting& settings) = 0;
    virtual void SetSipServers(const std::string& primary, const std::string& alternate,
                               const std::string& current) = 0;
    // True when the program is ending (the updater started or a forced update declined).
    virtual bool CheckUpdate() = 0;
    // Configures the SIP stack from the settings and stops its module.
    virtual void StopSip(const PreferenceSetting& settings) = 0;
    virtual void StartSip() = 0;
    // The end of a successful sequence: start (or restart) the registration.
    virtual void StartRegistration() = 0;
    // The failure message boxes (worker thread), then the dialog back to idle.
    virtual void ShowLoginFailure(int result) = 0;
};

// What the logins of one run share (the login service keeps it; its workers and the diagnosis's
// read and set it): once STUN passed, later logins skip the network check; the first alternate
// SIP server entry met is the only one taken.
struct LoginRunState {
    std::atomic<bool> stunPassed{false};
    std::atomic<bool> takeAlternateSip{true};
};

struct LoginInput {
    bool phoneMode = false;
    std::string accountText;
    std::string phoneText;
    std::string passwordText;
    PreferenceSetting settings;
    // The SIP servers of the last login of the run (the alternate one is taken only once).
    std::string primarySipServer;
    std::string alternateSipServer;
    // Never null when the worker runs.
    std::shared_ptr<LoginRunState> run = std::make_shared<LoginRunState>();
};

class LoginWorker {
public:
    // cancelled: set by the dialog to end the login; shared with the host.
    LoginWorker(std::shared_ptr<LoginHost> host, LoginInput input, std::shared_ptr<MediaManager> media,
                std::shared_ptr<std::atomic<bool>> cancelled);

    // Starts the worker on a thread of the owner's (the window never waits for it; the worker
    // holds what it uses by shared_ptr). The owner cancels and joins it when it stops.
    static void Start(std::shared_ptr<LoginWorker> worker, COMM::WorkerThreads& owner);
    // Worker threads of the process still running.
    static int RunningCount();
    // Ends the login at its next step (any thread).
    void Cancel() { cancelled_->store(true); }

    // The thread's body: RunLogin, then success or failure handling.
    void LoginThreadProc();
    int RunLogin();

private:
    bool Cancelled() const { return cancelled_->load(); }
    void ApplyLoginResponse(const std::string& body);
    bool SleepUnlessCancelled(int ms) const;

    std::shared_ptr<LoginHost> host_;
    LoginInput in_;
    std::shared_ptr<MediaManager> media_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::string primarySipServer_;
    std::string alternateSipServer_;
    std::string currentSipServer_;
};
