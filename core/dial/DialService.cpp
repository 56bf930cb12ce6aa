// The dial service: the call logic's host and the SIP event pump's dial side.
#include "core/dial/DialService.h"

#include <cassert>
#include <ctime>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/dial/DialVideoPicture.h"

namespace {

// Events that never name a call line for the list.
bool IsCallListEvent(int type) {
    // Returns false for the listed event types, whose messages are not added to the call list, and
    // true for every other type.
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 15:
        case 16:
        case 17:
        case 18:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Every port pointer in parts is dereferenced and must be non-null; notices_, onUiThread_,
// settings_ and the post function are each checked before use in this file.
DialService::DialService(const DialServiceParts& parts)
    : sip_(*parts.sip),
      media_(*parts.media),
      web_(*parts.web),
      timers_(*parts.timers),
      sounds_(*parts.sounds),
      notices_(parts.notices),
      history_(*parts.history),
      postToUi_(parts.postToUi),
      onUiThread_(parts.onUiThread),
      settings_(parts.settings),
      self_(std::make_shared<DialService*>(this)),
      controller_(sip_, media_, web_, static_cast<DialHost&>(*this), history_,
                  // The local audio port is ready on a worker: the token comes back on the UI
                  // thread, or is dropped when the service is gone.
                  [post = parts.postToUi, weak = std::weak_ptr<DialService*>(self_)](int token) {
                      // self_ dies with the service, so weak.lock then fails and a token posted
                      // late is dropped instead of reaching a destroyed controller. Without a post
                      // function the token is lost and OnLocalAudioReady never runs.
                      if (post) {
                          post([weak, token] {
                              if (auto self = weak.lock()) {
                                  (*self)->controller_.OnLocalAudioReady(token);
                              }
                          });
                      }
                  }) {
    // The handler is set before Start so the offer timer that Start begins already reaches the
    // controller.
    timers_.SetHandler([this](int id) { controller_.OnTimer(id); });
    controller_.Start();
}

DialService::~DialService() {
    // The handler is cleared first so no timer firing during teardown reaches the controller; then
    // all six timer ids are stopped.
    timers_.SetHandler(nullptr);
    for (int id :
         {DialController::kNoAnswerTimer, DialController::kBusyToneTimer, DialController::kInfoTimer,
          DialController::kOfferTimer, DialController::kDurationTimer, DialController::kCallBackTimer}) {
        timers_.Stop(id);
    }
}

void DialService::CheckUiThread() const {
    // The check runs only when an onUiThread_ test was given, and only in builds where assert is
    // active.
    assert((!onUiThread_ || onUiThread_()) && "the dial service runs on the UI thread");
}

void DialService::AttachView(DialView* view) {
    CheckUiThread();
    view_ = view;
    // A newly attached view at once shows the status kept while no view was attached.
    if (view_) {
        view_->SetStatusText(status_);
    }
}

void DialService::SetSoundLoader(SoundLoader loader) {
    CheckUiThread();
    soundLoader_ = std::move(loader);
}

void DialService::AttachFrame(IMainFrameForDial* frame) {
    CheckUiThread();
    frame_ = frame;
}

// ------------------------------------------------------------------ SIP events

void DialService::KeepCallList(const SNotifyMsg& msg) {
    if (IsCallListEvent(msg.type)) {
        // AddCall ignores entries with empty text and lines already listed.
        controller_.AddCall(SCallStruct{msg.lineId, msg.text});
    }
    if (msg.type == SNotifyMsg::e_line_released) {
        // A released line leaves the list, and RemoveCall's result (the first remaining line, or
        // 1) becomes current.
        controller_.SetCurrentLine(controller_.RemoveCall(msg.lineId));
    } else if (msg.type == SNotifyMsg::e_call_no_ack) {
        controller_.SetNoAckLine(msg.lineId);
    }
}

void DialService::OnSipEvent(const SNotifyMsg& msg) {
    CheckUiThread();
    // The call list is updated before the event is dispatched, so the controller's handlers
    // already see this event's line.
    KeepCallList(msg);
    switch (msg.type) {
        case SNotifyMsg::e_call_incoming:
            controller_.OnIncomingCall();
            break;
        case SNotifyMsg::e_call_ringing:
            controller_.OnRemoteRinging();
            break;
        case SNotifyMsg::e_call_fail:
            controller_.OnCallFailed(msg.code);
            break;
        case SNotifyMsg::e_call_connected:
            controller_.OnCallConnected();
            break;
        case SNotifyMsg::e_call_remote_bye:
            controller_.OnRemoteBye();
            break;
        case SNotifyMsg::e_call_early_media:
            // The peer's ringback or announcement replaces our own tones.
            controller_.StartMedia();
            break;
        // A modified call restarts media the same way early media does.
        case SNotifyMsg::e_call_modify:
            controller_.StartMedia();
            break;
        case SNotifyMsg::e_call_no_ack:
            // The unacknowledged line is ended as the current line, then taken off the list.
            controller_.SetCurrentLine(controller_.GetNoAckLine());
            controller_.EndCall(0);
            // EndCall removes the line only when it found it active and hung it up; this
            // RemoveCall drops the unacknowledged line in any case and sets the new current line.
            controller_.SetCurrentLine(controller_.RemoveCall(controller_.GetCurrentLine()));
            break;
        case SNotifyMsg::e_call_end_ok:
            controller_.OnCallEnded();
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------------ commands

void DialService::OnKey(int key) {
    CheckUiThread();
    controller_.OnKey(key);
}

void DialService::OnTypedDtmf(char c) {
    CheckUiThread();
    controller_.OnTypedDtmf(c);
}

void DialService::OnEnter() {
    CheckUiThread();
    controller_.OnEnter();
}

void DialService::OnDial() {
    CheckUiThread();
    controller_.OnDial();
}

void DialService::OnHangUp() {
    CheckUiThread();
    controller_.OnHangUp();
}

void DialService::EndCall(int reason) {
    CheckUiThread();
    controller_.EndCall(reason);
}

void DialService::DialNumber(const std::string& number) {
    CheckUiThread();
    controller_.DialNumber(number);
}

void DialService::PlayNotice(int programSoundId) {
    CheckUiThread();
    // Notices go to a separate sound sink and never loop. Without that sink or a loader nothing
    // plays, and lastSound_ is left unchanged.
    if (notices_ && soundLoader_) {
        notices_->Play("program-" + std::to_string(programSoundId), soundLoader_(false, programSoundId),
                       false);
    }
}

void DialService::PlayKeyClick() {
    CheckUiThread();
    PlayProgramSound(DialController::kKeyClickSound, false);
}

bool DialService::ToggleSpeaker() {
    CheckUiThread();
    controller_.OnSpeaker();
    return controller_.SpeakerOn();
}

bool DialService::ToggleMicrophone() {
    CheckUiThread();
    controller_.OnMicrophone();
    return controller_.MicrophoneOn();
}

void DialService::SetMicrophoneOn(bool on) {
    CheckUiThread();
    controller_.SetMicrophoneOn(on);
}

void DialService::InitAudio(int playbackDevice, int recordDevice) {
    CheckUiThread();
    controller_.InitAudio(playbackDevice, recordDevice);
}

bool DialService::CallMode() const {
    // With no main window attached the mode counts as SIP, so OnDial dials over SIP.
    return frame_ ? frame_->GetCallMode() : true;
}

void DialService::SetCallMode(bool sipMode) {
    CheckUiThread();
    // Without a main window the mode cannot be changed.
    if (frame_) {
        frame_->SetCallMode(sipMode);
    }
}

void DialService::ShowLowBalanceOffer() {
    CheckUiThread();
    controller_.ShowLowBalanceOffer();
}

void DialService::SetAutoAddDialedNumber(bool on) {
    CheckUiThread();
    if (settings_) {
        settings_->AutoAddDialedNumber = on;
    }
}

void DialService::OnCallBackReply(bool ok, const std::string& replyText) {
    CheckUiThread();
    controller_.OnCallBackReply(ok, replyText);
}

void DialService::StartVideoPreview() {
    CheckUiThread();
    controller_.StartVideoPreview();
}

void DialService::RaiseMainWindow() {
    CheckUiThread();
    if (frame_) {
        frame_->BringToFront();
    }
}

void DialService::PrepareMedia() {
    CheckUiThread();
    media_.PrepareEngine();
}

std::string DialService::MobileDownloadUrl() {
    // The download lives on the operator's web host, port 8080.
    std::string host = web_.SiteBase();
    if (const auto scheme = host.find("://"); scheme != std::string::npos) {
        host.erase(0, scheme + 3);
    }
    host = host.substr(0, host.find_first_of(":/"));
    return "http://" + host + ":8080/PLM.jar";
}

void DialService::OpenCallDetailPage() {
    CheckUiThread();
    web_.OpenCallDetailPage();
}

std::unique_ptr<DialVideoPicture> DialService::MakeVideoPicture(std::function<void()> repaint) {
    CheckUiThread();
    return std::make_unique<DialVideoPicture>(postToUi_, std::move(repaint));
}

bool DialService::HasActiveLine() {
    return sip_.HasActiveLine();
}

// ------------------------------------------------------------------ DialView and DialHost

void DialService::SetStatusText(const std::string& text) {
    // status_ is kept even without a view so that AttachView can show it later.
    status_ = text;
    if (view_) {
        view_->SetStatusText(text);
    }
}
void DialService::ShowStatusLabel(bool show) {
    if (view_) {
        view_->ShowStatusLabel(show);
    }
}
std::string DialService::NumberText() {
    // With no view the box reads as empty, so OnDial falls back to the last dialed number.
    return view_ ? view_->NumberText() : std::string();
}
void DialService::SetNumberText(const std::string& text) {
    if (view_) {
        view_->SetNumberText(text);
    }
}
void DialService::ClearNumber() {
    if (view_) {
        view_->ClearNumber();
    }
}
void DialService::InsertAtCaret(char c) {
    if (view_) {
        view_->InsertAtCaret(c);
    }
}
void DialService::ShowStrip(Strip strip, const std::string& number) {
    if (view_) {
        view_->ShowStrip(strip, number);
    }
}
bool DialService::IsNumberInPhoneBook(const std::string& number) {
    // An unset hook counts as not in the phone book, so the add-number strip may show.
    return hooks_.isNumberInPhoneBook && hooks_.isNumberInPhoneBook(number);
}
bool DialService::IsDialedListVisible() {
    return view_ && view_->IsDialedListVisible();
}
void DialService::ShowDialedList(bool show) {
    if (view_) {
        view_->ShowDialedList(show);
    }
}
void DialService::ShowVideoWindow(uintptr_t& localWindow, uintptr_t& remoteWindow) {
    // Both handles are zeroed first so callers get 0 when no view is attached.
    localWindow = remoteWindow = 0;
    if (view_) {
        view_->ShowVideoWindow(localWindow, remoteWindow);
    }
}
void DialService::StartTimer(int id, int elapseMs) {
    timers_.Start(id, elapseMs);
}
void DialService::StopTimer(int id) {
    timers_.Stop(id);
}
void DialService::PlayProgramSound(int id, bool loop) {
    const std::string key = "program-" + std::to_string(id);
    // lastSound_ records the last request: the key, " loop" for looping sounds, or "stop" after
    // StopSound.
    lastSound_ = key + (loop ? " loop" : "");
    // Without a loader the wave is empty, which the sound sink plays as silence.
    sounds_.Play(key, soundLoader_ ? soundLoader_(false, id) : std::string(), loop);
}
void DialService::PlaySkinSound(int id) {
    const std::string key = "skin-" + std::to_string(id);
    lastSound_ = key;
    // Skin sounds load with the loader's first argument true and never loop.
    sounds_.Play(key, soundLoader_ ? soundLoader_(true, id) : std::string(), false);
}
void DialService::StopSound() {
    lastSound_ = "stop";
    sounds_.Stop();
}
bool DialService::SipMode() {
    return CallMode();
}
bool DialService::AutoAddDialedNumber() {
    // False without settings, so no add-number strip is offered.
    return settings_ && settings_->AutoAddDialedNumber;
}
void DialService::SaveCity(const std::string& city) {
    if (settings_) {
        settings_->city = city;
    }
}
void DialService::SelectDialPageAndRaise() {
    // Without a main window an incoming call neither selects the dial page nor raises the window.
    if (frame_) {
        frame_->SelectDialPage();
        frame_->BringToFront();
    }
}
void DialService::ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) {
    if (frame_) {
        frame_->ShowTrayBalloon(title, text, timeoutMs);
    }
}
int DialService::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return ShowMessageBox(text, caption, style);
}
void DialService::ShowWeatherDialog() {
    if (hooks_.showWeatherDialog) {
        hooks_.showWeatherDialog();
    }
}
void DialService::ShowCommunityPage(bool show) {
    if (hooks_.showCommunityPage) {
        hooks_.showCommunityPage(show);
    }
}
std::tm DialService::LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's tm instead of a shared static buffer.
    localtime_r(&now, &local);
    return local;
}
