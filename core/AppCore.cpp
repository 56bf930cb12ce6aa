// The application core: the engines, the settings, the mailbox and the registration policy.
#include "core/AppCore.h"

#include <cassert>
#include <cstdlib>

#include "app/DataFolder.h"
#include "app/LocalAddressList.h"
#include "app/Log.h"
#include "core/LoginService.h"
#include "core/LoginWorker.h"
#include "core/dial/DialAdapters.h"
#include "core/registration/SipRegistrationEngines.h"
#include "im/session/IMContactCache.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "web/WebServerInterface.h"

namespace {

// Source tag for the constructor's error log lines.
constexpr const char* kTag = "AppCore::AppCore()";

}  // namespace

// The routed replies reach whichever view is attached when they run on the UI thread.
class AppCore::WebViewForwarder : public WebReplyTarget {
public:
    // Set by AttachViews on the UI thread; while null every forwarded reply is dropped.
    WebReplyTarget* view = nullptr;

    // Each override forwards only when a view is attached, otherwise does nothing.
    void AddChannelTab(const std::string& name, const std::string& url) override {
        if (view) {
            view->AddChannelTab(name, url);
        }
    }
    void ShowAdPicture(const std::string& path) override {
        if (view) {
            view->ShowAdPicture(path);
        }
    }
    void SetFriendCandidates(const std::vector<FriendRecord>& candidates) override {
        if (view) {
            view->SetFriendCandidates(candidates);
        }
    }
    void RequestNextFriendPage() override {
        if (view) {
            view->RequestNextFriendPage();
        }
    }
    void OnCallBackReply(bool ok, const std::string& replyText) override {
        if (view) {
            view->OnCallBackReply(ok, replyText);
        }
    }
};

// Builds in dependency order: the mailbox owner first, then settings, media and its SIP bridge,
// registration, calls, IM and phone book, the web router and account, and the login service last
// because it takes the finished core.
AppCore::AppCore() {
    // The thread that builds the core is the UI thread: it alone drains the mailbox and commands.
    mailbox_->BindOwnerThread();
    // The global points at this core's settings until the destructor clears it.
    g_settings = &settings_;
    if (!settings_.LoadPreferences()) {
        LogError(kTag, "Cannot read the settings file; defaults are used.");
    }
    // The STUN port is not a stored setting; a local set-up names its own server port.
    if (const char* stunPort = std::getenv("QUILLO_STUN_PORT"); stunPort && *stunPort) {
        // atoi yields 0 for text that is not a number, which the range check rejects: "3478" is
        // kept, "0", "70000" or "abc" are logged and ignored.
        const int port = std::atoi(stunPort);
        if (port > 0 && port <= 65535) {
            settings_.StunPort = static_cast<std::uint16_t>(port);
        } else {
            LogError(kTag, "QUILLO_STUN_PORT is not a port number; ignored.");
        }
    }

    media_ = std::make_shared<MediaManager>();
    // The bridge refers to *media_, so the destructor resets it before the media manager.
    mediaBridge_ = std::make_unique<CSdpMediaBridge>(*media_);
    sip_.SetMedia(mediaBridge_.get());
    sip_.SetT1(settings_.T1);
    // The sink runs on SIP threads and only queues the notification through the pump; its result
    // is passed back to the stack.
    sip_.SetNotifySink([this](const SNotifyMsg& msg) { return pump_.QueueSipNotify(msg); });
    registrationEngines_ = std::make_unique<SipRegistrationEngines>(sip_, GetLocalAddressList());
    registration_ = std::make_unique<RegistrationService>(*registrationEngines_, settings_, clock_);
    pump_.SetRegistration(registration_.get());

    // Holds a shared pointer to the mailbox, so a posted task that outlives the core is refused by
    // the closed mailbox rather than touching a freed one.
    const UiPoster post = [mailbox = mailbox_](std::function<void()> work) {
        return mailbox->Post(UiTask{std::move(work)});
    };
    dialEngines_ = std::make_unique<DialEngines>(sip_, *media_, *media_->environment().localSetup,
                                                 WebServerInterface::GetInstance(), post);
    DialServiceParts dial;
    dial.sip = &dialEngines_->sip;
    dial.media = &dialEngines_->media;
    dial.web = &dialEngines_->web;
    dial.timers = &dialEngines_->timers;
    dial.sounds = &dialEngines_->sounds;
    dial.notices = &dialEngines_->notices;
    dial.history = &GetCallHistory();
    dial.postToUi = post;
    // True only on the thread bound as the mailbox owner above, the UI thread.
    dial.onUiThread = [mailbox = mailbox_] { return mailbox->OnOwnerThread(); };
    dial.settings = &settings_;
    dial_ = std::make_unique<DialService>(dial);
    pump_.SetDialService(dial_.get());

    im_ = std::make_unique<IMService>(mailbox_, ContactCachePath(GetDataFolder()));
    phoneBook_ = std::make_unique<PhoneBookService>(mailbox_, WebPhoneBook());

    webView_ = std::make_unique<WebViewForwarder>();
    // Routed work is posted to the UI thread; picture downloads are capped at kMaxPictureBytes and
    // stored in the advert folder.
    router_ = std::make_unique<WebReplyRouter>(
        *webView_, [this](std::function<void()> work) { mailbox_->Post(UiTask{std::move(work)}); },
        [](const std::string& url, const std::string& path) {
            return WebServerInterface::GetInstance().DownloadToFile(url, path,
                                                                    WebServerInterface::kMaxPictureBytes);
        },
        GetAdvertFolder());
    // A phone number is adopted only when the web client has none yet and the number is non-empty,
    // so the first one reported stays.
    router_->SetPhoneAccess([](const std::string& phone) {
        WebServerInterface& w = WebServerInterface::GetInstance();
        if (w.GetNumber().empty() && !phone.empty()) {
            w.SetNumber(phone);
        }
    });

    WebServerInterface& web = WebServerInterface::GetInstance();
    account_ = std::make_unique<AccountService>(web, *mailbox_);
    if (!settings_.SUPER_HTTP_SEVER.empty()) {
        web.SetTextUrl(settings_.SUPER_HTTP_SEVER);
    }
    AttachToWebServer(this);
    AttachToWebServer(phoneBook_.get());
    login_ = std::make_unique<LoginService>(*this);
}

// Teardown order: cut every path to the views, stop SIP and close the mailbox, save settings, then
// release each object before whatever it refers to.
AppCore::~AppCore() {
    // A login still running ends at its next step; its thread is joined while every engine it
    // uses is still here.
    loginThreads_.StopAll();
    // From here on no web reply, SIP event or IM event reaches a view.
    DetachAll();
    phoneBook_->DetachAll();
    im_->Stop();
    sip_.SetNotifySink(nullptr);
    pump_.SetRegistration(nullptr);
    registration_->SetView(nullptr);
    sip_.StopModule();
    // Closing drops what is still queued and refuses later posts, including QuitRequest's.
    mailbox_->Close();
    // A failed save is logged with the settings file path; teardown continues.
    if (!settings_.SavePreferences()) {
        LogError("AppCore::~AppCore()", "Cannot save the settings file " + settings_.FilePath);
    }
    phoneBook_.reset();
    im_.reset();  // writes the contact cache
    // The pump loses its dial service before the service is destroyed, and SIP loses the bridge
    // before the bridge and media go.
    pump_.SetDialService(nullptr);
    dial_.reset();
    dialEngines_.reset();
    sip_.SetMedia(nullptr);
    mediaBridge_.reset();
    media_.reset();
    // Cleared only when the global still points at this core's settings.
    if (g_settings == &settings_) {
        g_settings = nullptr;
    }
}

// Either pointer may be null to detach that view.
void AppCore::AttachViews(RegistrationView* registration, WebReplyTarget* web) {
    CheckUiThread();
    registration_->SetView(registration);
    webView_->view = web;
}

// Checked only in builds where assert is active.
void AppCore::CheckUiThread() const {
    assert(mailbox_->OnOwnerThread() && "the core's commands run on the UI thread");
}

// Each queued event is dispatched with the core's pump and IM service; a false result ends this
// drain.
void AppCore::Drain() {
    mailbox_->Drain([this](CoreEvent& event) {
        return Dispatch(event, pump_, [this](const IMEvent& im) { im_->OnIMEvent(im); });
    });
}

// Only a SIP event can stop the drain, through the pump's result; IM events and tasks always
// continue, and a null IM event, missing IM handler or empty task is skipped.
bool AppCore::Dispatch(CoreEvent& event, SipEventPump& pump, const std::function<void(const IMEvent&)>& im) {
    if (auto* sip = std::get_if<SNotifyMsg>(&event)) {
        return pump.Handle(*sip);
    }
    if (auto* imEvent = std::get_if<std::shared_ptr<const IMEvent>>(&event)) {
        if (im && *imEvent) {
            im(**imEvent);
        }
        return true;
    }
    if (auto* task = std::get_if<UiTask>(&event); task && task->run) {
        task->run();
    }
    return true;
}

// Only e_response triggers with a payload are handled here, as TriggerEvent; a response, when
// present, goes to the router. Anything else goes to CMsgReceiver.
bool AppCore::OnTrigger(int kind, void* payload, int reserved) {
    if (kind != e_response || !payload) {
        return CMsgReceiver::OnTrigger(kind, payload, reserved);
    }
    const auto* event = static_cast<const TriggerEvent*>(payload);
    if (event->response) {
        router_->Route(*event->response);
    }
    return true;
}
