// The login service.
#include "core/LoginService.h"

#include <optional>

#include "app/MessageBoxService.h"
#include "app/ProgramFolder.h"
#include "core/AppCore.h"
#include "web/WebServerInterface.h"

namespace {

constexpr const char* kLoginFailedCaption = "登陆失败";

}  // namespace

// Copies only these nine fields; every other field of the target, such as the phone number, keeps
// its value.
void AdoptLoginSettings(PreferenceSetting& to, const PreferenceSetting& from) {
    to.UserName = from.UserName;
    to.Password = from.Password;
    to.SipServerIp = from.SipServerIp;
    to.SipServerPort = from.SipServerPort;
    to.SipDomain = from.SipDomain;
    to.StunServer = from.StunServer;
    to.LocalSipPort = from.LocalSipPort;
    to.StunMapped = from.StunMapped;
    to.AudioPort = from.AudioPort;
}

// The worker's host: every change goes to the UI thread as a closure that runs only while the
// service still exists and this login is still the current one; the worker's questions are asked
// there through CoreMailbox::Call.
class LoginService::Host : public LoginHost {
public:
    // The mailbox, quit request and alive flag are held through shared pointers, so queued
    // closures can still reach them after the service is gone; the service itself is only a raw
    // pointer guarded by the alive flag.
    Host(LoginService& service, unsigned generation, std::shared_ptr<std::atomic<bool>> cancelled)
        : service_(&service),
          mailbox_(service.core_.SharedMailbox()),
          quit_(service.core_.QuitRequest()),
          alive_(service.alive_),
          generation_(generation),
          cancelled_(std::move(cancelled)) {}

    void SetStatusText(const std::string& text) override {
        PostToView([text](LoginView& v) { v.SetStatusText(text); });
    }
    void EnableLoginButton(bool enable) override {
        PostToView([enable](LoginView& v) { v.EnableLoginButton(enable); });
    }
    // The reply is applied later, on the UI thread, where the service sets the user offer, account
    // and IM login from it.
    void ApplyLoginReply(const LoginReplyCopy& reply) override {
        Post([reply](LoginService& s) { s.ApplyLoginReply(reply); });
    }
    void ApplySettings(const PreferenceSetting& settings) override {
        Post([settings](LoginService& s) { AdoptLoginSettings(s.core_.Settings(), settings); });
    }
    void SetSipServers(const std::string& primary, const std::string& alternate,
                       const std::string& current) override {
        Post([primary, alternate, current](LoginService& s) {
            RegistrationService& registration = s.core_.Registration();
            registration.SetSipServers(primary, alternate);
            registration.SetCurrentSipServer(current);
        });
    }
    // The prompt and the information box are shown on the UI thread through the mailbox while the
    // worker blocks for the answer; otherwise this matches the menu's check, except that
    // RunUpdateCheck gets true.
    bool CheckUpdate() override {
        UpdateCheckEnvironment env = UpdateEnvironment();
        auto mailbox = mailbox_;
        auto cancelled = cancelled_;
        auto alive = alive_;
        LoginService* service = service_;
        env.prompt = [mailbox, cancelled, alive, service](const UpdatePromptInfo& info) {
            const std::optional<int> answer = mailbox->Call<int>(
                [alive, cancelled, service, info] {
                    // The service is dereferenced only after the alive flag shows it exists; a
                    // cancelled login or a detached view answers IDCANCEL without showing
                    // anything.
                    return alive->load() && !cancelled->load() && service->view_
                               ? service->view_->ShowUpdatePrompt(info)
                               : IDCANCEL;
                },
                *cancelled);
            // When the mailbox call gives no value, the prompt answers 0.
            return answer.value_or(0);
        };
        env.tell = [mailbox, cancelled](const std::string& text, const std::string& caption) {
            Ask(*mailbox, cancelled, text, caption, MB_OK | MB_ICONINFORMATION);
        };
        env.quit = quit_;
        return RunUpdateCheck(env, true);
    }
    void StopSip(const PreferenceSetting& settings) override {
        // Only the server address, server port and drawn local port are taken over before the
        // registration is configured and stopped; StartSip follows about a second later from the
        // worker.
        Post([settings](LoginService& s) {
            PreferenceSetting& t = s.core_.Settings();
            t.SipServerIp = settings.SipServerIp;
            t.SipServerPort = settings.SipServerPort;
            t.LocalSipPort = settings.LocalSipPort;
            s.core_.Registration().ConfigureAndStop();
        });
    }
    void StartSip() override {
        Post([](LoginService& s) { s.core_.Registration().StartModule(); });
    }
    void StartRegistration() override {
        Post([](LoginService& s) {
            // Already registered, the login has no registration outcome to wait for.
            if (!s.core_.Registration().RegisterAfterLogin() && s.view_) {
                s.view_->SetBusy(false);
            }
        });
    }
    // Worker thread: the boxes are shown on the UI thread while the worker waits for the answer.
    void ShowLoginFailure(int result) override {
        // Each box blocks the worker until the user answers on the UI thread, and only then is the
        // view's busy state cleared.
        switch (result) {
            case 1:
            case e_login_bad_credentials:
                Ask(*mailbox_, cancelled_, "登录失败，请检查账号和密码是否正确。", kLoginFailedCaption,
                    MB_OK | MB_ICONERROR);
                break;
            case e_login_updating:
                // An update check that returned true leaves no box and the view busy.
                return;
            case e_login_refused_by_server:
                Ask(*mailbox_, cancelled_, "登录失败，服务器返回错误。", kLoginFailedCaption,
                    MB_OK | MB_ICONERROR);
                break;
            // Every other result, an unreachable server or a failed network test included, offers
            // the diagnosis; Yes posts ShowDiagnosis to the view.
            default:
                if (Ask(*mailbox_, cancelled_, "登录失败，无法连接到服务器。是否启用故障诊断程序？",
                        kLoginFailedCaption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                    PostToView([](LoginView& v) { v.ShowDiagnosis(); });
                }
                break;
        }
        PostToView([](LoginView& v) { v.SetBusy(false); });
    }

private:
    // Blocks the calling worker until the UI thread has run the box; a call that gives no value
    // counts as IDCANCEL.
    static int Ask(CoreMailbox& mailbox, const std::shared_ptr<std::atomic<bool>>& cancelled,
                   const std::string& text, const std::string& caption, unsigned style) {
        // The worker notices a cancel only between its waits: a box that reaches the UI thread after
        // the login was cancelled is not shown.
        return mailbox
            .Call<int>(
                [cancelled, text, caption, style] {
                    return cancelled->load() ? IDCANCEL : ShowMessageBox(text, caption, style);
                },
                *cancelled)
            .value_or(IDCANCEL);
    }

    template <typename F>
    void Post(F work) {
        // Nothing is even posted once this login is cancelled.
        if (cancelled_->load()) {
            return;
        }
        LoginService* service = service_;
        const unsigned generation = generation_;
        auto cancelled = cancelled_;
        auto alive = alive_;
        // A cancelled login (the service's end cancels too) drops its closures unrun.
        mailbox_->Post(UiTask{[service, generation, cancelled, alive, work] {
            // A later Start or Cancel raises the service's generation, so this login's closures
            // are dropped even before its own flag is seen.
            if (!cancelled->load() && alive->load() && service->generation_ == generation) {
                work(*service);
            }
        }});
    }
    template <typename F>
    void PostToView(F work) {
        // The view is looked up when the closure runs, so a view detached after posting gets
        // nothing.
        Post([work](LoginService& s) {
            if (s.view_) {
                work(*s.view_);
            }
        });
    }

    LoginService* service_;  // used only in closures, which run only while the service exists
    std::shared_ptr<CoreMailbox> mailbox_;
    std::function<void()> quit_;  // ends the run from this worker
    std::shared_ptr<std::atomic<bool>> alive_;
    unsigned generation_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

LoginService::LoginService(AppCore& core) : core_(core) {}

// The alive flag goes false first so queued closures drop; the cancel flag then stops a running
// worker at its next check.
LoginService::~LoginService() {
    alive_->store(false);
    if (cancel_) {
        cancel_->store(true);
    }
}

void LoginService::Start(const LoginRequest& request) {
    core_.CheckUiThread();
    // The old login is cancelled and the generation raised before the new one is built, so the old
    // worker ends silently and its queued closures are dropped.
    if (cancel_) {
        cancel_->store(true);
    }
    ++generation_;
    RegistrationService& registration = core_.Registration();
    registration.BeginLogin();
    LoginInput input;
    input.phoneMode = request.phoneMode;
    input.accountText = request.accountText;
    input.phoneText = request.phoneText;
    input.passwordText = request.passwordText;
    input.settings = core_.Settings();
    input.primarySipServer = registration.PrimarySipServer();
    input.alternateSipServer = registration.AlternateSipServer();
    // Every login of the service shares this run state, so a STUN pass or a taken alternate server
    // carries over to the next login.
    input.run = run_;
    // Each login gets its own cancel flag, shared by its host and worker; the old flag stays set
    // for the old worker.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto host = std::make_shared<Host>(*this, generation_, cancel_);
    LoginWorker::Start(std::make_shared<LoginWorker>(host, std::move(input), core_.Media(), cancel_),
                       core_.LoginThreads());
}

void LoginService::Cancel() {
    core_.CheckUiThread();
    if (cancel_) {
        cancel_->store(true);
    }
    ++generation_;
    // The registration stops waiting, since a cancelled worker reports no outcome.
    core_.Registration().SetLoginWaiting(false);
}

void LoginService::GiveStoredCredentials() {
    const PreferenceSetting& settings = core_.Settings();
    WebServerInterface::GetInstance().SetCredentials(settings.UserName, settings.CellPhone,
                                                     settings.Password);
}

// The IM account and password are replaced only when the reply gave both non-empty, and the IM
// host and port only when it named an IM host; otherwise the core's earlier values stay.
void LoginService::ApplyLoginReply(const LoginReplyCopy& reply) {
    core_.CheckUiThread();
    core_.SetUserOffer(reply.userOffer);
    core_.Settings().UserName = reply.accountId;
    if (view_) {
        view_->SetAccountTexts(reply.accountId, reply.phone);
    }
    ImLoginSettings im = core_.ImLogin();
    if (!reply.accountId.empty() && !reply.password.empty()) {
        im.account = reply.accountId;
        im.password = reply.password;
    }
    if (!reply.xmppHost.empty()) {
        im.host = reply.xmppHost;
        im.port = reply.xmppPort;
    }
    core_.SetImLogin(im);
}

// Fills only the catalog path, program folder and download; each caller adds its own prompt,
// information box and quit action.
UpdateCheckEnvironment LoginService::UpdateEnvironment() {
    UpdateCheckEnvironment env;
    env.catalogPath = ReleaseCatalogPath();
    env.programFolder = ProgramFolder();
    env.downloadCatalog = [](const std::string& path, std::string& base) {
        return WebServerInterface::GetInstance().DownloadReleaseCatalog(path, base);
    };
    return env;
}

bool LoginService::CheckUpdate() {
    core_.CheckUiThread();
    UpdateCheckEnvironment env = UpdateEnvironment();
    // With no view attached the prompt answers IDCANCEL.
    env.prompt = [this](const UpdatePromptInfo& info) {
        return view_ ? view_->ShowUpdatePrompt(info) : IDCANCEL;
    };
    env.tell = [](const std::string& text, const std::string& caption) {
        ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
    };
    env.quit = core_.QuitRequest();
    return RunUpdateCheck(env, false);
}

std::string LoginService::UserLevelName() const {
    return WebServerInterface::GetInstance().GetUserLevelName();
}

std::string LoginService::SiteBase() const {
    return WebServerInterface::GetInstance().GetSiteBase();
}

void LoginService::OpenFindPasswordPage() {
    WebServerInterface::GetInstance().OpenFindPasswordPage();
}
