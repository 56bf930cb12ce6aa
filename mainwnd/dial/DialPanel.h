// The dial panel (page 0 of the main window, child dialog 152): number box and keypad, key tones,
// dial and hang-up, call mode, speaker and microphone buttons with volume sliders, the list of
// recently dialed numbers, the dial rule window and the add-number offer strip. The call logic is
// DialController's; this class is its window, timers and sounds (DialHost) and the main window's
// view of the panel (DialPanelEvents).
#pragma once

#include <QLineEdit>
#include <array>
#include <functional>
#include <memory>

#include "core/DialPanelEvents.h"
#include "core/dial/DialAdapters.h"
#include "core/dial/DialController.h"
#include "mainwnd/dial/CAutoAddDialedNumberDlg.h"
#include "mainwnd/dial/CCallHistoryCtrl.h"
#include "mainwnd/dial/DialRuleDlg.h"
#include "mainwnd/dial/VideoDisplay.h"
#include "mainwnd/dial/WaveSoundPlayer.h"
#include "ui/CBitmapDialog.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPngButton.h"
#include "ui/CQVButton.h"
#include "ui/VSliderCtrl.h"
#include "ui/mutecontrol.h"

// The number box (control 1029): its keys go to the panel first.
class CNumberEdit : public CWndImpl<QLineEdit> {
public:
    explicit CNumberEdit(QWidget* parent = nullptr);
    void SetWindowText(const std::string& text) override;
    // True: the key was handled (swallowed).
    std::function<bool(QKeyEvent*)> keyFilter;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class DialPanel : public CBitmapDialog, public DialPanelEvents, private DialHost {
public:
    static constexpr UINT kTemplateId = 152;
    static constexpr UINT WM_DIAL_AUDIO_READY = WM_USER + 1002;  // wParam: the request's token
    static constexpr UINT WM_DIAL_RAISE = WM_USER + 1001;        // lParam 1029: main window to front
    enum {
        kNumberId = 1029,
        kStatusId = 1047,
        kBackspaceId = 1035,
        kDialId = 1033,
        kHangUpId = 1034,
        kCallModeId = 1036,
        kMobileId = 1119,
        kHistoryId = 1092,
        kAddContactId = 1094,
        kClearId = 1095,
        kSpeakerId = 1081,
        kMicrophoneId = 1093,
        kPlaybackSliderId = 1082,
        kRecordSliderId = 1031,
        kMobileLinkId = 1064,
        kCallDetailLinkId = 1065,
        kRulePlaceId = 1099,
    };

    explicit DialPanel(const DialPanelContext& context);
    ~DialPanel() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // DialPanelEvents
    void AddCall(const SCallStruct& entry) override { controller_->AddCall(entry); }
    int RemoveCall(int lineId) override { return controller_->RemoveCall(lineId); }
    int GetCurrentLine() const override { return controller_->GetCurrentLine(); }
    void SetCurrentLine(int lineId) override { controller_->SetCurrentLine(lineId); }
    int GetNoAckLine() const override { return controller_->GetNoAckLine(); }
    void SetNoAckLine(int lineId) override { controller_->SetNoAckLine(lineId); }
    void OnIncomingCall() override { controller_->OnIncomingCall(); }
    void OnRemoteRinging() override { controller_->OnRemoteRinging(); }
    void OnCallFailed(int code) override { controller_->OnCallFailed(code); }
    void OnCallConnected() override { controller_->OnCallConnected(); }
    void OnRemoteBye() override { controller_->OnRemoteBye(); }
    void OnCallEnded() override { controller_->OnCallEnded(); }
    void StartMedia() override { controller_->StartMedia(); }
    void StopTones() override { controller_->StopTones(); }
    void EndCall(int reason) override { controller_->EndCall(reason); }
    void SetCallModeButton(bool sipMode) override;
    // The mode the dial button shows: true for a SIP call, false for a call-back.
    bool ShownCallMode() const { return shownSipMode_; }
    void ShowLowBalanceOffer() override { controller_->ShowLowBalanceOffer(); }
    void HideLowBalanceOffer();
    void DialNumber(const std::string& number) override { controller_->DialNumber(number); }
    void ShowDialRules() override;
    void InitAudio(int playbackDevice, int recordDevice) override;
    void HideDialedNumberList() override { historyList_->ShowWindow(SW_HIDE); }
    void OnCallBackReply(bool ok, const std::string& replyText) override {
        controller_->OnCallBackReply(ok, replyText);
    }
    // The video window with the camera's local preview (the dial box's "StartVideo").
    void StartVideoPreview() { controller_->StartVideoPreview(); }

    // The keypad key n (0-9, 10 "*", 11 "#"), as a click or a digit key.
    void OnKey(int n) { controller_->OnKey(n); }
    void OnBackspace();

    // For the main window's exit path and tests.
    DialController& Controller() { return *controller_; }
    CNumberEdit& NumberBox() { return *number_; }
    CLabel& StatusLabel() { return *status_; }
    CCallHistoryCtrl& DialedList() { return *historyList_; }
    CAutoAddDialedNumberDlg& Offer() { return *offer_; }
    DialRuleDlg& Rules() { return *rules_; }
    VideoDisplay& VideoWindow() { return *videoWindow_; }
    std::string LastSoundRequest() const { return sounds_.LastRequest(); }
    CPngButton* KeyButton(int n) { return n >= 0 && n < 12 ? keys_[n] : nullptr; }
    VSliderCtrl& PlaybackSlider() { return *playbackSlider_; }
    VSliderCtrl& RecordSlider() { return *recordSlider_; }
    const mutecontrol& PlaybackMute() const { return playbackMute_; }
    const mutecontrol& RecordMute() const { return recordMute_; }

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool OnNumberKey(QKeyEvent* event);
    void SetClearButton(bool hasText);
    void SetMicrophoneButton();
    LRESULT OnAudioReady(WPARAM token, LPARAM);
    LRESULT OnRaise(WPARAM, LPARAM lParam);

    // DialHost
    void SetStatusText(const std::string& text) override;
    void ShowStatusLabel(bool show) override;
    std::string NumberText() override;
    void SetNumberText(const std::string& text) override;
    void ClearNumber() override;
    void InsertAtCaret(char c) override;
    void ShowNumberOffer(const std::string& number) override;
    void ShowLowBalanceStrip() override;
    void HideOffer() override;
    bool IsNumberInPhoneBook(const std::string& number) override;
    bool IsDialedListVisible() override;
    void ShowDialedList(bool show) override;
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
    void ShowVideoWindow() override;
    void GetVideoWindows(uintptr_t& localWindow, uintptr_t& remoteWindow) override;
    void ShowWeatherDialog() override;
    void ShowCommunityPage(bool show) override;
    std::tm LocalNow() override;

    DialPanelContext context_;
    SipControlDialSip sip_;
    MediaManagerDialMedia media_;
    WebServerDialWeb web_;
    WaveSoundPlayer sounds_;
    bool shownSipMode_ = true;
    std::unique_ptr<DialController> controller_;

    std::array<CPngButton*, 12> keys_{};
    CPngButton* backspace_;
    CPngButton* dial_;
    CGdipButton* callMode_;
    CGdipButton* hangUp_;
    CGdipButton* mobile_;
    CPngButton* history_;
    CPngButton* addContact_;
    CQVButton* clear_;
    CQVButton* speaker_;
    CQVButton* microphone_;
    VSliderCtrl* playbackSlider_;
    VSliderCtrl* recordSlider_;
    mutecontrol playbackMute_;
    mutecontrol recordMute_;
    CLabel* mobileLink_;
    CLabel* callDetailLink_;
    CNumberEdit* number_;
    CLabel* status_;
    CStatic* rulePlace_;
    std::unique_ptr<CCallHistoryCtrl> historyList_;
    std::unique_ptr<DialRuleDlg> rules_;
    std::unique_ptr<CAutoAddDialedNumberDlg> offer_;
    VideoDisplay* videoWindow_;  // a window of its own, owned by the panel as its Qt parent
};

// The panel's window as a child page of context.parent (or a window of its own without one); null
// when the context lacks the SIP stack or a media manager with a local set-up.
std::unique_ptr<DialPanel> CreateDialPanel(const DialPanelContext& context);
