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
//   web worker     reads each reply it routes (the router, the account service, the phone-book
//                  service) and posts what the UI does with it
//   XMPP thread    posts IMEvents (through the IM service)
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
#include "core/account/AccountService.h"
#include "core/dial/DialService.h"
#include "core/im/IMService.h"
#include "core/phonebook/PhoneBookService.h"
#include "core/registration/RegistrationService.h"
#include "core/registration/RegistrationView.h"
#include "im/session/IMEvent.h"
#include "sip/stack/SIP_Control.h"
#include "sip/stack/SipClock.h"

class MediaManager;
class CSdpMediaBridge;
class DialEngines;
class LoginService;
class SipRegistrationEngines;

class AppCore : public CMsgReceiver {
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
    // stops after it), an IM event to the IM service, a task runs.
    static bool Dispatch(CoreEvent& event, SipEventPump& pump, const std::function<void(const IMEvent&)>& im);

    // --- The engines and the settings. ---
    SIP_Control& Sip() { return sip_; }
    PreferenceSetting& Settings() { return settings_; }
    std::shared_ptr<MediaManager> Media() const { return media_; }
    // The services the windows see.
    IMService& Im() { return *im_; }
    PhoneBookService& PhoneBook() { return *phoneBook_; }
    WebReplyRouter& Router() { return *router_; }
    // Balance, recharge, SMS, weather and the service's web pages (core/account).
    AccountService& Account() { return *account_; }
    // The login workers' threads: the core cancels and joins them before its engines go.
    COMM::WorkerThreads& LoginThreads() { return loginThreads_; }
    SipEventPump& Pump() { return pump_; }

    // --- The services (UI thread). ---
    // Calls: the call logic and its call list, timers and sounds; the event pump's dial side.
    DialService& Dial() { return *dial_; }
    RegistrationService& Registration() { return *registration_; }
    LoginService& Login() { return *login_; }

    // Debug builds: the caller is the UI thread (every window entry point into the core asks).
    void CheckUiThread() const;

    // --- What the login hands over (UI thread). ---
    void SetUserOffer(const std::string& offer) { userOffer_ = offer; }
    const std::string& UserOffer() const { return userOffer_; }
    void SetImLogin(const ImLoginSettings& im) { im_->SetLogin(im); }
    const ImLoginSettings& ImLogin() const { return im_->Login(); }

    // Web replies (web worker).
    bool OnTrigger(int kind, void* payload, int reserved) override;

private:
    PreferenceSetting settings_;
    std::shared_ptr<CoreMailbox> mailbox_ = std::make_shared<CoreMailbox>();
    SIP_Control sip_;
    std::shared_ptr<MediaManager> media_;
    std::unique_ptr<CSdpMediaBridge> mediaBridge_;
    SipEventPump pump_{*mailbox_};
    std::unique_ptr<DialEngines> dialEngines_;
    std::unique_ptr<DialService> dial_;
    class WebViewForwarder;
    std::unique_ptr<WebViewForwarder> webView_;  // the router's target: the attached view, or none
    std::unique_ptr<WebReplyRouter> router_;
    std::unique_ptr<AccountService> account_;
    std::unique_ptr<IMService> im_;
    std::unique_ptr<PhoneBookService> phoneBook_;
    SteadySipClock clock_;
    std::unique_ptr<SipRegistrationEngines> registrationEngines_;
    std::unique_ptr<RegistrationService> registration_;
    std::unique_ptr<LoginService> login_;

    std::function<void()> quit_;
    std::string userOffer_;
    COMM::WorkerThreads loginThreads_;
};
