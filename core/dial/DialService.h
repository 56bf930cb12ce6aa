// The dial service: the core's one owner of calls. It owns the call logic (DialController), keeps
// the list of call lines and takes every call event from the SIP event pump, holds the call's
// timers and sounds, and shows what the logic decides in the dial panel's window (DialView) and the
// main window (IMainFrameForDial) when they are attached. Without a window it runs all the same
// (the status line is kept for the next view).
//
//   SIP thread --> mailbox --> pump (UI thread) --> OnSipEvent --> call list --> controller
//   window commands (UI thread) --> OnKey / OnEnter / OnDial / ... --> controller
//   controller --> DialHost (this) --> view / frame / timers / sounds / settings
//
// Threads: every public member runs on the UI thread (debug builds check it). Workers (the local
// audio port, the timers' thread, the video pictures) reach it only through the UI poster.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dial/CallHistory.h"
#include "core/dial/CallList.h"
#include "core/dial/DialController.h"
#include "core/dial/DialPanelHooks.h"
#include "core/dial/DialPorts.h"
#include "core/dial/DialView.h"
#include "sip/stack/SNotifyMsg.h"

class PreferenceSetting;
class DialVideoPicture;

// Hands work to the UI thread (the core's mailbox); false when it was refused.
using UiPoster = std::function<bool(std::function<void()>)>;

// What the service works with; the references outlive it.
struct DialServiceParts {
    DialSip* sip = nullptr;
    DialMedia* media = nullptr;
    DialWeb* web = nullptr;
    DialTimers* timers = nullptr;
    DialSounds* sounds = nullptr;
    // Notices beside the call's sounds (the new-message chime); null: silence.
    DialSounds* notices = nullptr;
    CallHistory* history = nullptr;
    UiPoster postToUi;
    // True on the UI thread; unset counts as always (debug checks only).
    std::function<bool()> onUiThread;
    // The settings read (AutoAddDialedNumber) and written (city); null: defaults, nothing kept.
    PreferenceSetting* settings = nullptr;
};

class DialService : private DialHost {
public:
    explicit DialService(const DialServiceParts& parts);
    ~DialService() override;
    DialService(const DialService&) = delete;
    DialService& operator=(const DialService&) = delete;

    // --- The windows (UI thread); null detaches. The view gets the current status at once. ---
    void AttachView(DialView* view);
    void AttachFrame(IMainFrameForDial* frame);
    // What other folders' windows do for the dial panel (phone book, recharge, weather, community).
    DialPanelHooks& Hooks() { return hooks_; }
    // The WAVE bytes of a program (skin false) or skin library (skin true) sound; the windows'
    // layer holds the resources. Unset or empty: silence.
    using SoundLoader = std::function<std::string(bool skin, int id)>;
    void SetSoundLoader(SoundLoader loader);

    // --- The SIP event pump (UI thread): keeps the call list, then runs the event's handler. ---
    void OnSipEvent(const SNotifyMsg& msg);

    // --- Commands from the windows (UI thread). ---
    // A keypad key, 0-9, 10 "*", 11 "#".
    void OnKey(int key);
    // A "*" or "#" typed into the number box: DTMF while a line is active.
    void OnTypedDtmf(char c);
    // Enter in the number box: the text commands first, then the dial button.
    void OnEnter();
    void OnDial();
    void OnHangUp();
    // reason 2: the user hangs up (also the exit command), 1: no answer, 0: answer never acked.
    void EndCall(int reason);
    void DialNumber(const std::string& number);
    // A program sound as a notice (the new-message chime), on a player of its own so that a call's
    // tones go on.
    void PlayNotice(int programSoundId);
    // The key click of the number box's backspace.
    void PlayKeyClick();
    // The speaker and microphone buttons; each returns the new state.
    bool ToggleSpeaker();
    bool ToggleMicrophone();
    // The microphone as the recording device's mute shows it (at start and after a device change).
    void SetMicrophoneOn(bool on);
    // The audio devices (-1 the default device) for the calls from now on.
    void InitAudio(int playbackDevice, int recordDevice);
    // The call mode of the main window: true a SIP call, false a call-back.
    bool CallMode() const;
    void SetCallMode(bool sipMode);
    void ShowLowBalanceOffer();
    // The offer to add a dialed number to the phone book after a call (a setting).
    void SetAutoAddDialedNumber(bool on);
    // The web back end answered a call-back request (its success flag and text).
    void OnCallBackReply(bool ok, const std::string& replyText);
    // The dial box's "StartVideo": the video window with the camera's preview.
    void StartVideoPreview();
    // The main window to the front (a click into the number box of a hidden window).
    void RaiseMainWindow();
    // The voice engine's set-up, started off the UI thread ahead of the first call.
    void PrepareMedia();
    // The links under the keypad.
    std::string MobileDownloadUrl();
    void OpenCallDetailPage();

    // A picture of the video window: `repaint` runs on the UI thread after new frames.
    std::unique_ptr<DialVideoPicture> MakeVideoPicture(std::function<void()> repaint);

    // --- State (UI thread). ---
    bool HasActiveLine();
    bool SpeakerOn() const { return controller_.SpeakerOn(); }
    bool MicrophoneOn() const { return controller_.MicrophoneOn(); }
    const std::string& StatusText() const { return status_; }
    const std::vector<SCallStruct>& Calls() const { return controller_.Calls(); }
    int CurrentLine() const { return controller_.GetCurrentLine(); }
    CallHistory& History() { return history_; }
    // "program-203 loop", "skin-4001", "stop" or "".
    const std::string& LastSoundRequest() const { return lastSound_; }
    bool TimerRunning(int id) { return timers_.Running(id); }
    const UiPoster& PostToUi() const { return postToUi_; }
    // For tests and the main window's exit path.
    DialController& Controller() { return controller_; }

    // Debug builds: the caller runs on the UI thread.
    void CheckUiThread() const;

private:
    // DialView: handed to the attached panel; the status line is kept for the next one.
    void SetStatusText(const std::string& text) override;
    void ShowStatusLabel(bool show) override;
    std::string NumberText() override;
    void SetNumberText(const std::string& text) override;
    void ClearNumber() override;
    void InsertAtCaret(char c) override;
    void ShowStrip(Strip strip, const std::string& number) override;
    bool IsDialedListVisible() override;
    void ShowDialedList(bool show) override;
    void ShowVideoWindow(uintptr_t& localWindow, uintptr_t& remoteWindow) override;

    // DialHost
    bool IsNumberInPhoneBook(const std::string& number) override;
    void StartTimer(int id, int elapseMs) override;
    void StopTimer(int id) override;
    void PlayProgramSound(int id, bool loop) override;
    void PlaySkinSound(int id) override;
    void StopSound() override;
    bool SipMode() override;
    bool AutoAddDialedNumber() override;
    void SaveCity(const std::string& city) override;
    void SelectDialPageAndRaise() override;
    void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    void ShowWeatherDialog() override;
    void ShowCommunityPage(bool show) override;
    std::tm LocalNow() override;

    void KeepCallList(const SNotifyMsg& msg);

    DialSip& sip_;
    DialMedia& media_;
    DialWeb& web_;
    DialTimers& timers_;
    DialSounds& sounds_;
    DialSounds* notices_;
    CallHistory& history_;
    UiPoster postToUi_;
    std::function<bool()> onUiThread_;
    PreferenceSetting* settings_;
    // Tasks posted by workers hold it weakly: one that runs after the service is gone does nothing.
    std::shared_ptr<DialService*> self_;

    DialView* view_ = nullptr;
    IMainFrameForDial* frame_ = nullptr;
    DialPanelHooks hooks_;
    SoundLoader soundLoader_;
    std::string status_ = "空闲";
    std::string lastSound_;
    DialController controller_;
};
