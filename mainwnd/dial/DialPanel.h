// The dial panel (page 0 of the main window, child dialog 152): number box and keypad, key tones,
// dial and hang-up, call mode, speaker and microphone buttons with volume sliders, the list of
// recently dialed numbers, the dial rule window and the add-number offer strip. The call logic, its
// timers and sounds are the core's dial service; this class is its view (DialView) and hands it
// the user's commands.
#pragma once

#include <QLineEdit>
#include <array>
#include <functional>
#include <memory>

#include "core/dial/DialService.h"
#include "core/dial/DialView.h"
#include "mainwnd/dial/CAutoAddDialedNumberDlg.h"
#include "mainwnd/dial/CCallHistoryCtrl.h"
#include "mainwnd/dial/DialRuleDlg.h"
#include "mainwnd/dial/VideoDisplay.h"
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

class DialPanel : public CBitmapDialog, private DialView {
public:
    static constexpr UINT kTemplateId = 152;
    static constexpr UINT WM_DIAL_RAISE = WM_USER + 1001;  // lParam 1029: main window to front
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

    // parent: the main window (the panel is its child page), or null for a window of its own.
    DialPanel(DialService& service, CWnd* parent);
    ~DialPanel() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // The main window's commands.
    void SetCallModeButton(bool sipMode);
    // The mode the dial button shows: true for a SIP call, false for a call-back.
    bool ShownCallMode() const { return shownSipMode_; }
    void HideLowBalanceOffer();
    void ShowDialRules();
    // -1 = the default device.
    void InitAudio(int playbackDevice, int recordDevice);
    // A click anywhere in the main window hides the dialed-number list.
    void HideDialedNumberList() { historyList_->ShowWindow(SW_HIDE); }

    // The keypad key n (0-9, 10 "*", 11 "#"), as a click or a digit key.
    void OnKey(int n) { service_.OnKey(n); }
    void OnBackspace();

    // For tests.
    DialService& Service() { return service_; }
    CNumberEdit& NumberBox() { return *number_; }
    CLabel& StatusLabel() { return *status_; }
    CCallHistoryCtrl& DialedList() { return *historyList_; }
    CAutoAddDialedNumberDlg& Offer() { return *offer_; }
    DialRuleDlg& Rules() { return *rules_; }
    VideoDisplay& VideoWindow() { return *videoWindow_; }
    std::string LastSoundRequest() const { return service_.LastSoundRequest(); }
    CPngButton* KeyButton(int n) { return n >= 0 && n < 12 ? keys_[n] : nullptr; }
    VSliderCtrl& PlaybackSlider() { return *playbackSlider_; }
    VSliderCtrl& RecordSlider() { return *recordSlider_; }
    const mutecontrol& PlaybackMute() const { return playbackMute_; }
    const mutecontrol& RecordMute() const { return recordMute_; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool OnNumberKey(QKeyEvent* event);
    void SetClearButton(bool hasText);
    void SetMicrophoneButton();
    LRESULT OnRaise(WPARAM, LPARAM lParam);

    // DialView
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

    DialService& service_;
    bool shownSipMode_ = true;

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

// The service's panel as a child page of `parent` (or a window of its own without one), attached
// to the service as its view until it goes.
std::unique_ptr<DialPanel> CreateDialPanel(DialService& service, CWnd* parent);
