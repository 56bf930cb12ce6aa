// The application core: owns the engines (SIP stack, media manager, IM session; the web client is
// the process's singleton), the settings, and the one mailbox into the UI thread, and holds the
// policies around them: registration and its retry (RegistrationService), the login
// (LoginService), which web replies matter and what they change (WebReplyRouter).
// The windows are views over it: they read it, send it commands, and get its events on the UI
// thread through the mailbox.
//
// Threads:
//   UI thread      constructs and destroys the core, drains the mailbox, sends every command
//   SIP threads    post SNotifyMsg copies (the stack's notify sink)
//   web worker     reads each reply it routes and posts what the UI does with it
//   XMPP thread    posts IMEvents
//   login worker   posts its steps; asks the UI synchronously only through CoreMailbox::Call;
//                  owned by the core, which cancels and joins it before the engines go
// No engine thread touches a window or the core's UI-side state.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Common/WorkerThreads.h"
#include "app/MsgTrigger.h"
#include "app/PreferenceSetting.h"
#include "core/CoreMailbox.h"
#include "core/SipEventPump.h"
#include "core/WebReplyRouter.h"
#include "core/registration/RegistrationService.h"
#include "core/registration/RegistrationView.h"
#include "im/session/IMEvent.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipClock.h"

class MediaManager;
class CSdpMediaBridge;
class IMSession;
class LoginService;
class SipRegistrationEngines;

// What the login reply gives the IM login.
struct ImLoginSettings {
    std::string account;
    std::string password;
    std::string host;
    int port = 8080;
};

class AppCore : public CMsgReceiver, private SipPumpActions, private IMEventReceiver {
public:
    // Loads the settings and sets the engines up; nothing is sent until the login.
    AppCore();
    // Saves the settings; no engine event reaches the views any more.
    ~AppCore() override;
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // --- The views (UI thread). ---
    // The main window: registration outcomes and the routed web replies. Null detaches.
    void AttachViews(RegistrationView* registration, WebReplyTarget* web);
    void SetDialPanel(DialPanelEvents* panel) { pump_.SetDialPanel(panel); }
    // The IM panel; until one is attached IM events are dropped.
    void SetImReceiver(std::function<void(const IMEvent&)> receiver) { imReceiver_ = std::move(receiver); }
    // What ends the run (the main window's quit).
    void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }
    // UI thread: ends the run now.
    void Quit() {
        if (quit_) {
            quit_();
        }
    }
    // A request to end the run that any thread may make, even after the core is gone (then the
    // closed mailbox refuses it).
    std::function<void()> QuitRequest() {
        return [mailbox = mailbox_, core = this] { mailbox->Post(UiTask{[core] { core->Quit(); }}); };
    }

    // The mailbox into the UI thread. The view sets its waker; the UI thread drains it with Drain.
    CoreMailbox& Mailbox() { return *mailbox_; }
    // For workers that may outlive the core: a closed mailbox refuses them.
    std::shared_ptr<CoreMailbox> SharedMailbox() const { return mailbox_; }
    // UI thread: handles what the engines and workers posted.
    void Drain();
    // What the drain does with one value: a SIP event goes through the pump (false: the drain
    // stops after it), an IM event to the IM receiver, a task runs.
    static bool Dispatch(CoreEvent& event, SipEventPump& pump, const std::function<void(const IMEvent&)>& im);

    // --- The engines and the settings. ---
    SIP_Control& Sip() { return sip_; }
    PreferenceSetting& Settings() { return settings_; }
    std::shared_ptr<MediaManager> Media() const { return media_; }
    IMSession& Im() { return *im_; }
    WebReplyRouter& Router() { return *router_; }
    // The login workers' threads: the core cancels and joins them before its engines go.
    COMM::WorkerThreads& LoginThreads() { return loginThreads_; }
    SipEventPump& Pump() { return pump_; }

    // --- The services (UI thread). ---
    RegistrationService& Registration() { return *registration_; }
    LoginService& Login() { return *login_; }

    // Debug builds: the caller is the UI thread (every window entry point into the core asks).
    void CheckUiThread() const;

    // --- What the login hands over (UI thread). ---
    void SetUserOffer(const std::string& offer) { userOffer_ = offer; }
    const std::string& UserOffer() const { return userOffer_; }
    void SetImLogin(const ImLoginSettings& im) { imLogin_ = im; }
    const ImLoginSettings& ImLogin() const { return imLogin_; }

    // Web replies (web worker).
    bool OnTrigger(int kind, void* payload, int reserved) override;

private:
    // SipPumpActions
    void StartEarlyMedia() override;
    // IMEventReceiver (XMPP thread).
    bool PostIMEvent(std::unique_ptr<IMEvent> event) override;

    PreferenceSetting settings_;
    std::shared_ptr<CoreMailbox> mailbox_ = std::make_shared<CoreMailbox>();
    SIP_Control sip_;
    std::shared_ptr<MediaManager> media_;
    std::unique_ptr<CSdpMediaBridge> mediaBridge_;
    SipEventPump pump_{*mailbox_};
    class WebViewForwarder;
    std::unique_ptr<WebViewForwarder> webView_;  // the router's target: the attached view, or none
    std::unique_ptr<WebReplyRouter> router_;
    std::unique_ptr<IMSession> im_;
    SteadySipClock clock_;
    std::unique_ptr<SipRegistrationEngines> registrationEngines_;
    std::unique_ptr<RegistrationService> registration_;
    std::unique_ptr<LoginService> login_;

    std::function<void(const IMEvent&)> imReceiver_;
    std::function<void()> quit_;
    std::string userOffer_;
    ImLoginSettings imLogin_;
    COMM::WorkerThreads loginThreads_;
};
