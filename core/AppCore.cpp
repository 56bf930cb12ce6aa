// The application core: the engines, the settings, the mailbox and the registration policy.
#include "core/AppCore.h"

#include <cassert>
#include <cstdlib>

#include "app/DataFolder.h"
#include "app/LocalAddressList.h"
#include "app/Log.h"
#include "core/LoginService.h"
#include "core/registration/SipRegistrationEngines.h"
#include "im/session/IMSession.h"
#include "media/MediaManager.h"
#include "sdp/CSdpMediaBridge.h"
#include "web/WebServerInterface.h"

namespace {

constexpr const char* kTag = "AppCore::AppCore()";

}  // namespace

// The routed replies reach whichever view is attached when they run on the UI thread.
class AppCore::WebViewForwarder : public WebReplyTarget {
public:
    WebReplyTarget* view = nullptr;

    bool IsLoggedIn() const override { return view && view->IsLoggedIn(); }
    void ShowBalanceBox(const std::string& text) override {
        if (view) {
            view->ShowBalanceBox(text);
        }
    }
    void ShowLowBalanceNotice() override {
        if (view) {
            view->ShowLowBalanceNotice();
        }
    }
    void SetLowBalanceNoticeShown(bool shown) override {
        if (view) {
            view->SetLowBalanceNoticeShown(shown);
        }
    }
    void HideLowBalanceNotice() override {
        if (view) {
            view->HideLowBalanceNotice();
        }
    }
    void SetWeather(const std::string& weatherText, int weatherCode) override {
        if (view) {
            view->SetWeather(weatherText, weatherCode);
        }
    }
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
    void MergeContactGroups(const std::vector<ContactGroupRecord>& groups) override {
        if (view) {
            view->MergeContactGroups(groups);
        }
    }
    void OnCallBackReply(bool ok, const std::string& replyText) override {
        if (view) {
            view->OnCallBackReply(ok, replyText);
        }
    }
};

AppCore::AppCore() {
    // The thread that builds the core is the UI thread: it alone drains the mailbox and commands.
    mailbox_->BindOwnerThread();
    g_settings = &settings_;
    if (!settings_.LoadPreferences()) {
        LogError(kTag, "Cannot read the settings file; defaults are used.");
    }
    // The STUN port is not a stored setting; a local set-up names its own server port.
    if (const char* stunPort = std::getenv("QUILLO_STUN_PORT"); stunPort && *stunPort) {
        const int port = std::atoi(stunPort);
        if (port > 0 && port <= 65535) {
            settings_.StunPort = static_cast<std::uint16_t>(port);
        } else {
            LogError(kTag, "QUILLO_STUN_PORT is not a port number; ignored.");
        }
    }

    media_ = std::make_shared<MediaManager>();
    g_mediaManager = media_.get();
    mediaBridge_ = std::make_unique<CSdpMediaBridge>(*media_);
    sip_.SetMedia(mediaBridge_.get());
    sip_.SetT1(settings_.T1);
    sip_.SetNotifySink([this](const SNotifyMsg& msg) { return pump_.QueueSipNotify(msg); });
    pump_.SetActions(this);
    registrationEngines_ = std::make_unique<SipRegistrationEngines>(sip_, GetLocalAddressList());
    registration_ = std::make_unique<RegistrationService>(*registrationEngines_, settings_, clock_);
    pump_.SetRegistration(registration_.get());

    im_ = std::make_unique<IMSession>(static_cast<IMEventReceiver*>(this));

    webView_ = std::make_unique<WebViewForwarder>();
    router_ = std::make_unique<WebReplyRouter>(
        *webView_, [this](std::function<void()> work) { mailbox_->Post(UiTask{std::move(work)}); },
        [](const std::string& url, const std::string& path) {
            return WebServerInterface::GetInstance().DownloadToFile(url, path,
                                                                    WebServerInterface::kMaxPictureBytes);
        },
        GetAdvertFolder());
    router_->SetPhoneAccess([](const std::string& phone) {
        WebServerInterface& w = WebServerInterface::GetInstance();
        if (w.GetNumber().empty() && !phone.empty()) {
            w.SetNumber(phone);
        }
    });

    WebServerInterface& web = WebServerInterface::GetInstance();
    if (!settings_.SUPER_HTTP_SEVER.empty()) {
        web.SetTextUrl(settings_.SUPER_HTTP_SEVER);
    }
    AttachToWebServer(this);
    login_ = std::make_unique<LoginService>(*this);
}

AppCore::~AppCore() {
    // A login still running ends at its next step; its thread is joined while every engine it
    // uses is still here.
    loginThreads_.StopAll();
    // From here on no web reply, SIP event or IM event reaches a view.
    DetachAll();
    im_->SetReceiver(nullptr);
    sip_.SetNotifySink(nullptr);
    pump_.SetRegistration(nullptr);
    registration_->SetView(nullptr);
    sip_.StopModule();
    mailbox_->Close();
    if (!settings_.SavePreferences()) {
        LogError("AppCore::~AppCore()", "Cannot save the settings file " + settings_.FilePath);
    }
    im_.reset();
    pump_.SetDialPanel(nullptr);
    sip_.SetMedia(nullptr);
    mediaBridge_.reset();
    g_mediaManager = nullptr;
    media_.reset();
    if (g_settings == &settings_) {
        g_settings = nullptr;
    }
}

void AppCore::AttachViews(RegistrationView* registration, WebReplyTarget* web) {
    CheckUiThread();
    registration_->SetView(registration);
    webView_->view = web;
}

void AppCore::CheckUiThread() const {
    assert(mailbox_->OnOwnerThread() && "the core's commands run on the UI thread");
}

void AppCore::Drain() {
    mailbox_->Drain([this](CoreEvent& event) { return Dispatch(event, pump_, imReceiver_); });
}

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

bool AppCore::PostIMEvent(std::unique_ptr<IMEvent> event) {
    return mailbox_->Post(std::shared_ptr<const IMEvent>(std::move(event)));
}

void AppCore::StartEarlyMedia() {
    if (media_) {
        media_->StopFilePlayOnChannel();
        media_->StopPlayFile();
        media_->StartMedia();
    }
}
