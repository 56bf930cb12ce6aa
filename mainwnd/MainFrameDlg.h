// The main window: the frame, the tabs and the tray. It drains the core's mailbox on the UI thread,
// makes the login dialog, has its pages and the windows beside it made and connected to the core's
// services (ComposeMainWindow, MainWindowComposition.h), runs the registration timers and shows
// the tray icon. What the services tell the windows reaches it through the composition's adapters.
//
//   hidden (login dialog shown) --first e_reg_ok--> shown --close--> hidden to the tray
//        ^                                          |  --exit--> ended
//        `----- REGISTER unanswered (888) ----------'
//
// The dial panel, the phone book and the IM panel are its pages; the IM login starts after the
// first registration.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/AppCore.h"
#include "im/chat/CIMChatDLG.h"
#include "im/panel/CIMpanel.h"
#include "im/search/IMSearchWindows.h"
#include "mainwnd/MainWindowMessages.h"
#include "ui/CGdipButton.h"
#include "ui/CLabel.h"
#include "ui/CPictureEx.h"
#include "ui/CPngButton.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/CTabDialog.h"
#include "ui/CTrayNotifyIcon.h"
#include "ui/DockedWindows.h"
#include "webpages/WebPageWindows.h"

class LogonDlg;
class DialPanel;
class ContactPanel;
class AccountWindows;
class CEdit;
struct MainWindowParts;

class MainFrameDlg : public CTabDialog, public TabPageHost {
public:
    explicit MainFrameDlg(AppCore& core);
    ~MainFrameDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // Has the pages and the windows beside this one made and connected to the services.
    virtual void CreatePanels();
    // The pages of the tabs (dial 1091, phone book 1045, IM 1048), made child pages of this window.
    void SetPages(CDialog& dialPage, CDialog& contactPage, CDialog& imPage);

    // The core's mailbox has values for the UI thread.
    LRESULT OnCoreMail(WPARAM, LPARAM);

    void OnExit();
    // The main window back from the tray or the task bar (the login dialog while not registered).
    void RestoreFromTray();
    // The close button and a close request: to the tray where a tray host shows the icon,
    // else to the task bar (the program is never left without a window or an icon).
    void CloseToTray();
    // The login dialog's close: ends the program while nobody is logged in, else as CloseToTray.
    void OnLogonClose();
    // A second start of the program knocked: the window the user needs comes to the front.
    void ShowForSecondStart();
    // The chat, SMS and tools windows beside the main window.
    DockedWindows& Docked() { return *docked_; }
    // Initialises the window (it stays hidden; the login dialog shows), for a caller that runs the
    // event loop itself.
    void Start() { EnsureInitialised(); }
    // Start, then the event loop until the run ends (exit, or the updater taking over).
    int Run();
    // Ends the run (Run returns); any thread.
    void PostQuit();
    bool HasEnded() const { return ended_; }

    AppCore& Core() { return core_; }
    LogonDlg* Logon() const { return logonDlg_.get(); }
    // Hidden again while the login dialog retries (888).
    void HideForLogin();
    bool IsLoggedIn() const { return loggedIn_; }
    // Logged in and not fallen back to the login dialog: the session's commands are offered.
    bool SessionLive() const { return loggedIn_ && !fallenBack_; }
    std::string AccountLabelText() const { return accountLabel_.GetWindowText(); }
    std::string LevelLabelText() const { return levelLabel_.GetWindowText(); }
    int LevelBadgeImage() const { return levelImage_; }
    // The id of the selector button that shows its selected images (1091, 1045, 1048 or 1051).
    int SelectedTabButton() const { return selectedTab_; }
    CWnd& TabButton(int id);
    int RegistrationSuccesses() const { return registrationSuccesses_; }
    bool TrayShown() const { return trayIcon_.IsAdded(); }
    DialPanel* GetDialPanel() const;
    CIMpanel* ImPanel() const;
    // The balance, recharge, SMS, account and weather windows.
    AccountWindows& Account();
    // The low-balance notice's place over the main window (screen coordinates).
    QRect NoticeArea() const;

    // Every registration (`first`: the first of the run): the login dialog goes, the account and
    // its level show; the first one brings this window up and starts what waits for the login.
    void OnLoginSucceeded(bool first);

    // Today's weather of a briefing in the title area ("-3℃～5℃" and its code), and the community
    // page's address parameters.
    void SetWeather(const std::string& weatherText, int weatherCode);

    // A web channel of the channel list as a tab of the strip (only a web page).
    void AddChannelTab(const std::string& name, const std::string& url);
    // The advert picture of this window and of the login dialog (only a picture that decodes).
    void ShowAdPicture(const std::string& path);
    // Queues the friend list's next page.
    void RequestNextFriendPage();
    ContactPanel* GetContactPanel() const;

    // CallMode: true = calls go out over SIP, false = call-back over the web back end.
    bool GetCallMode() const { return callMode_; }
    void SetCallMode(bool sipMode) { callMode_ = sipMode; }
    // Selects page 0 and marks the dial tab.
    void SelectDialPage();
    // Restores, raises and activates the window.
    void BringToFront();
    void ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs);

    // The main window's IM parts (the IM view hands the IM service's changes to them).
    void SetMyInfo(const std::string& text, bool online, const std::string& statusText);
    void SetMyPortrait(const std::string& portrait);
    void SetPresenceButtonOnline();
    void SwitchToImPage();
    void NotifyNewMessage(const std::string& title, const std::string& text);
    void FlashOnce();
    void ShowSearch();
    // The chat window (beside the main window) and the user search.
    CIMChatDLG* ChatWindow() const;
    IMSearchWindows* Search() const;
    // The chat window opened a chat: the strip selects 聊天 and the chat window docks beside this
    // window, whichever tab the strip showed.
    void OnChatWindowOpened();

    // TabPageHost
    void ShowChatWindow(bool show) override;
    void ShowToolsPage(bool show) override;
    bool HasSmsPage() const override;
    void ShowSmsPage(bool show) override;
    void OpenToolsUrl(const std::string& url) override;

    // The tools and community pages (made when first needed).
    WebPageWindows& WebPages() { return webPages_; }

    // --- Commands, tray and pop-ups (MainFrameCommands.cpp, MainFrameTray.cpp). ---
    // The main window's command table: buttons, tabs, the help, presence and tray menus. FALSE
    // for an id it does not know.
    BOOL OnMenuCommand(int id);
    void OnDialTab();
    void SwitchView(int view);
    void StartTrayFlash();
    void StopTrayFlash();
    bool TrayFlashing() const { return HasTimer(kTimerTrayFlash); }
    void OnEditSignature();
    void OnSignatureKillFocus();
    bool EditingSignature() const { return editingSignature_; }
    CEdit& SignatureBox() { return *signatureBox_; }
    std::string SignatureText() const { return signatureLabel_.GetWindowText(); }
    int PortraitId() const { return portraitId_; }
    // The tray's right click: menu 137 with its greyed items, shown at `where` (screen).
    QMenu* ShowTrayMenu(const QPoint& where);
    // A popup menu (225 or 246) at a button's top right corner.
    QMenu* ShowButtonMenu(int menuId, int buttonId);
    // The menu shown last (tray, help or presence), while it exists.
    QMenu* ShownMenu() const { return shownMenu_; }
    // What the main window's filter does before a widget gets the event (mouse moves, clicks,
    // the signature box's keys); true when the event is swallowed.
    bool PreTranslateMessage(QObject* watched, QEvent* event);
    // The avatar hover (global cursor position): timers 205 / 206.
    void OnAvatarHover(const QPoint& global);
    // The weather icon hover: states and timer 208.
    void OnWeatherHover(const QPoint& global);
    int WeatherHoverState() const { return weatherHoverState_; }
    // Shows the pop-ups docked beside the window, on the screen of the window.
    void ShowAccountPopupDocked();
    void ShowWeatherPopupDocked();

    // --- Windows other parts of the program provide; the integrator connects them. ---
    // The account pop-up (shown on hovering the avatar) and the weather pop-up (on hovering the
    // weather icon; `pinned` tells whether the user pinned it open).
    void SetAccountPopup(QWidget* popup) { accountPopup_ = popup; }
    void SetWeatherPopup(QWidget* popup, std::function<bool()> pinned) {
        weatherPopup_ = popup;
        weatherPinned_ = std::move(pinned);
    }
    QWidget* AccountPopup() const { return accountPopup_; }
    QWidget* WeatherPopup() const { return weatherPopup_; }
    // The modal recharge dialog.
    virtual void OpenRechargeDialog();
    // The profile window of the user's own account.
    virtual void ShowOwnProfile(const std::string& userName);
    // The community page, shown or hidden (the dial box's "show" and "hide").
    virtual void ShowCommunityPage(bool show);
    // The people-you-may-know window (when it holds a candidate).
    virtual void ShowPeopleYouMayKnow();
    // The QQ-mail import wizard, the local CSV import, the export (the phone book's own).
    void RunPhoneBookCommand(int command);
    // The phone book's SMS hot-spot: the SMS page with that recipient.
    void SendSmsTo(const std::string& phone);

protected:
    void OnTimer(UINT_PTR id) override;
    BOOL OnTabCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LRESULT OnQuitMessage(WPARAM, LPARAM);
    // Takes the tray icon and the windows away, deregisters and ends the run once that is
    // answered (or after the registration's bound); no question asked. Once only.
    void EndProgram();
    LRESULT OnTrayNotify(WPARAM, LPARAM);
    void SetLevelBadge();
    // Gives the button of id its selected images and the other selectors their normal ones.
    void MarkSelectedTab(int id);
    // The chat window docks at the main window's right edge.
    void PlaceChatWindow();
    // The account windows, or null before the composition and after it went.
    AccountWindows* AccountOrNull() const;

    AppCore& core_;
    int friendListPage_ = 1;
    std::string userName_;
    std::string weatherText_;
    QRect normalRect_;
    int selectedTab_ = 1091;
    bool loggedIn_ = false;
    // The registrar stopped answering while the window showed: it comes back with the registration,
    // as it was (minimised stays minimised).
    bool hiddenForLogin_ = false;
    bool minimisedForLogin_ = false;
    // The registrar went silent: the login dialog stands for the session until the next
    // registration, and nothing offers the session's commands meanwhile.
    bool fallenBack_ = false;
    // What the fall back held back from the tray: a new-message notice that came meanwhile (its
    // title and text), or the flashing for one announced before.
    std::optional<std::pair<std::string, std::string>> heldNotice_;
    bool flashHeld_ = false;
    bool trayFlashPhase_ = false;
    bool callMode_ = true;
    int levelImage_ = 0;
    int registrationSuccesses_ = 0;
    bool ended_ = false;
    bool ending_ = false;  // EndProgram ran: the run ends as soon as the SIP module has stopped
    bool running_ = false;

    CLabel accountLabel_, titleLabel_, signatureLabel_, levelLabel_;
    CTrayNotifyIcon trayIcon_;
    CPngButton minimiseButton_, closeButton_, avatarButton_, weatherButton_, dialTab_, contactsTab_, imTab_,
        smsButton_, rechargeButton_, callDetailsButton_, toolsButton_, helpButton_, presenceButton_;
    CGdipButton levelBadge_, localSearchButton_;
    CPictureEx adPicture_;
    // The pages, the windows beside this one and the services' views over them (the composition's).
    std::unique_ptr<MainWindowParts> parts_;
    bool chatShown_ = true;  // what the tab strip asks for
    std::unique_ptr<LogonDlg> logonDlg_;
    CTabCtrlWnd tabStrip_;
    std::unique_ptr<DockedWindows> docked_;

    void OnPopupTimer(UINT_PTR id);
    void OnPresenceItem(int command);
    void SelectViaDialTab();
    void CreateSignatureBox();
    void InstallPreTranslate();
    void RemovePreTranslate();
    bool editingSignature_ = false;
    int weatherHoverState_ = 0;
    bool weatherHoverSeen_ = false;
    bool avatarHovered_ = false;
    int portraitId_ = 3226;
    QIcon newMessageIcon_;
    CEdit* signatureBox_ = nullptr;  // a child of this window
    QPointer<QMenu> shownMenu_;
    QPointer<QWidget> accountPopup_, weatherPopup_;
    std::function<bool()> weatherPinned_;
    class PreTranslateFilter;
    std::unique_ptr<QObject> preTranslate_;  // a PreTranslateFilter
    WebPageWindows webPages_;
};
