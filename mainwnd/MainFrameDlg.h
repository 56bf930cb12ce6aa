// The main window: the hub that owns the SIP stack, the settings and the media manager, creates
// the pages and the login dialog, pumps the SIP events, routes the web replies, runs the
// registration timers and shows the tray icon.
//
//   hidden (login dialog shown) --first e_reg_ok--> shown --close--> hidden to the tray
//        ^                                          |  --exit--> ended
//        `----- REGISTER unanswered (888) ----------'
//
// Pages that later parts of the program provide (phone book, IM panel) are empty pages until
// they exist; the dial page is the dial panel when one is linked.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MsgTrigger.h"
#include "app/PreferenceSetting.h"
#include "mainwnd/DialPanelEvents.h"
#include "mainwnd/SipEventPump.h"
#include "mainwnd/UiCallQueue.h"
#include "mainwnd/WebReplyRouter.h"
#include "sip/stack/SIP_Control.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPictureEx.h"
#include "ui/CPngButton.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/CTabDialog.h"
#include "ui/CTrayNotifyIcon.h"

class LogonDlg;
class MediaManager;
class CSdpMediaBridge;

// What the login reply gives the IM login (kept until the IM panel takes it).
struct ImLoginSettings {
    std::string account;
    std::string password;
    std::string host;
    int port = 8080;
};

class MainFrameDlg : public CTabDialog,
                     public CMsgReceiver,
                     public SipPumpActions,
                     public WebReplyTarget,
                     public IMainFrameForDial,
                     public TabPageHost {
public:
    MainFrameDlg();
    ~MainFrameDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    virtual void CreatePanels();

    // The SIP event sink (any thread) and its drain (UI thread).
    int QueueSipNotify(const SNotifyMsg& msg);
    LRESULT OnSipNotify(WPARAM, LPARAM);
    // Web replies (web worker).
    bool OnTrigger(int kind, void* payload, int reserved) override;

    void OnExit();
    void RestoreFromTray();
    // Initialises the window (it stays hidden; the login dialog shows), for a caller that runs the
    // event loop itself.
    void Start() { EnsureInitialised(); }
    // Start, then the event loop until the run ends (exit, or the updater taking over).
    int Run();
    // Ends the run (Run returns); any thread.
    void PostQuit();
    bool HasEnded() const { return ended_; }

    // For the login dialog and the pages.
    SIP_Control& Sip() { return sip_; }
    PreferenceSetting& Settings() { return settings_; }
    std::shared_ptr<MediaManager> Media() const { return media_; }
    LogonDlg* Logon() const { return logonDlg_.get(); }
    void SetUserOffer(const std::string& offer) { userOffer_ = offer; }
    void SetImLogin(const ImLoginSettings& im) { imLogin_ = im; }
    const ImLoginSettings& ImLogin() const { return imLogin_; }
    // Hidden again while the login dialog retries (888).
    void HideForLogin();
    bool IsLoggedIn() const override { return loggedIn_; }
    std::string AccountLabelText() const { return accountLabel_.GetWindowText(); }
    std::string LevelLabelText() const { return levelLabel_.GetWindowText(); }
    int LevelBadgeImage() const { return levelImage_; }
    // The id of the selector button that shows its selected images (1091, 1045, 1048 or 1051).
    int SelectedTabButton() const { return selectedTab_; }
    CWnd& TabButton(int id);
    int RegistrationSuccesses() const { return registrationSuccesses_; }
    bool TrayShown() const { return trayIcon_.IsAdded(); }
    DialPanelEvents* DialPanel() const { return dialPanel_.get(); }
    WebReplyRouter& Router() { return *router_; }

    // SipPumpActions
    void KillRefreshTimer() override;
    void RegisterWithMinExpires() override;
    void RegisterWithCredentials() override;
    void DeregisterWithCredentials() override;
    void OnLoginSucceeded() override;
    void OnRegisterFailed(int code) override;
    void OnRegisterNoResponse() override;
    void StartEarlyMedia() override;
    bool HasActiveCall() override;

    // WebReplyTarget
    void ShowBalanceBox(const std::string& text) override;
    void ShowLowBalanceNotice() override;
    void SetLowBalanceNoticeShown(bool shown) override { lowBalanceNoticeShown_ = shown; }
    void SetWeather(const std::string& weatherText, int weatherCode) override;
    void AddChannelTab(const std::string& name, const std::string& url) override;
    void ShowAdPicture(const std::string& path) override;
    void SetFriendCandidates(const std::vector<FriendRecord>& candidates) override;
    void RequestNextFriendPage() override;

    // IMainFrameForDial
    bool GetCallMode() const override { return callMode_; }
    void SetCallMode(bool sipMode) override { callMode_ = sipMode; }
    void SelectDialPage() override;
    void BringToFront() override;
    void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs) override;

    // TabPageHost
    void ShowChatWindow(bool show) override {}
    void ShowToolsPage(bool show) override {}
    bool HasSmsPage() const override { return false; }
    void ShowSmsPage(bool show) override {}
    void OpenToolsUrl(const std::string& url) override {}

    // Sends the registration: reset, then register (UI thread).
    void SendRegister();
    void SendSipCommand(int type, std::intptr_t param1 = 0);

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnTabCommand(WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LRESULT OnUiCall(WPARAM, LPARAM);
    LRESULT OnQuitMessage(WPARAM, LPARAM);
    LRESULT OnTrayNotify(WPARAM, LPARAM);
    void StartRefreshTimers();
    void SetLevelBadge();
    // Gives the button of id its selected images and the other selectors their normal ones.
    void MarkSelectedTab(int id);

    SIP_Control sip_;
    int friendListPage_ = 1;
    std::string userName_;
    std::string password_;
    std::string weatherText_;
    PreferenceSetting settings_;
    QRect normalRect_;
    bool lowBalanceNoticeShown_ = false;
    int selectedTab_ = 1091;
    bool loggedIn_ = false;
    bool firstRegistration_ = true;
    bool trayFlashPhase_ = false;
    std::string userOffer_;
    bool callMode_ = true;
    ImLoginSettings imLogin_;
    int levelImage_ = 0;
    int registrationSuccesses_ = 0;
    bool ended_ = false;
    bool running_ = false;

    std::shared_ptr<MediaManager> media_;
    std::unique_ptr<CSdpMediaBridge> mediaBridge_;
    SipEventPump pump_;
    std::shared_ptr<UiCallQueue> uiQueue_;
    std::unique_ptr<WebReplyRouter> router_;

    CLabel accountLabel_, titleLabel_, signatureLabel_, levelLabel_;
    CTrayNotifyIcon trayIcon_;
    CPngButton minimiseButton_, closeButton_, avatarButton_, weatherButton_, dialTab_, contactsTab_, imTab_,
        smsButton_, rechargeButton_, callDetailsButton_, toolsButton_, helpButton_, presenceButton_;
    CGdipButton levelBadge_, localSearchButton_;
    CPictureEx adPicture_;
    std::unique_ptr<DialPanelEvents> dialPanel_;
    std::unique_ptr<CDialog> emptyDialPage_, contactPage_, imPage_;
    std::unique_ptr<LogonDlg> logonDlg_;
    CTabCtrlWnd tabStrip_;
};

extern MainFrameDlg* g_mainFrame;
extern SIP_Control* g_sipControl;
