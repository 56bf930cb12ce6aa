// The main window: construction, its pages in the tabs, timers, registration results, exit.
#include "mainwnd/MainFrameDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "account/AccountWindows.h"
#include "account/CSysNotifyDlg.h"
#include "account/CWeatherDlg.h"
#include "app/ApplicationStartup.h"
#include "app/DataFolder.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "core/LoginService.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainMenuRules.h"
#include "mainwnd/MainWindowComposition.h"
#include "mainwnd/MainWindowMessages.h"
#include "mainwnd/dial/DialPanel.h"
#include "phonebook/ContactPanel.h"
#include "ui/ResourceModule.h"
#include "ui/SessionWindows.h"
#include "ui/SharedResources.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowStartState.h"

namespace {

constexpr const char* kExitCaption = "Quillo";

// The level badge picture of a level name.
int LevelImage(const std::string& level) {
    if (level == "普通用户") {
        return 3041;
    }
    if (level == "黄金贵宾用户") {
        return 3042;
    }
    if (level == "白金贵宾用户") {
        return 3043;
    }
    if (level == "钻石贵宾用户") {
        return 3044;
    }
    return 3040;
}

}  // namespace

MainFrameDlg::MainFrameDlg(AppCore& core)
    : core_(core), webPages_([this] { return core_.Account().SiteBase(); }, this) {
    setWindowIcon(QIcon(QPixmap::fromImage(ProgramModule().LoadIcon(133))));
    // The mailbox wakes this window; the values themselves travel in the mailbox.
    const HWND self = GetSafeHwnd();
    core_.Mailbox().SetWaker([self] { ::PostMessage(self, WM_CORE_MAIL); });
    core_.SetQuitHandler([this] { OnQuitMessage(0, 0); });

    MapMessage(WM_CORE_MAIL, this, &MainFrameDlg::OnCoreMail);
    MapMessage(WM_QUIT, this, &MainFrameDlg::OnQuitMessage);
    MapMessage(WM_TRAY_NOTIFY, this, &MainFrameDlg::OnTrayNotify);
    docked_ = std::make_unique<DockedWindows>(*this);
    // A window that opens by itself never moves this window in a call: the hang-up button stays
    // where the user reaches for it.
    docked_->SetMayMakeRoom([this] { return !core_.Dial().HasActiveLine(); });
    webPages_.SetDocking([this](QWidget& window) { docked_->Show(window); });
    SetSecondStartHandler([this] { ShowForSecondStart(); });
    MarkSessionMainWindow(*this);

    resize(290, 620);
}

MainFrameDlg::~MainFrameDlg() {
    SetSecondStartHandler(nullptr);
    // Nothing the engines post reaches a window from here on.
    core_.Mailbox().Close();
    RemovePreTranslate();
    core_.SetQuitHandler(nullptr);
    // The services let go of their views before the pages and windows go.
    parts_.reset();
    logonDlg_.reset();
}

void MainFrameDlg::CreatePanels() {
    // One call mode for the run: the stored CallType starts it (SIP unless the user chose the
    // call-back), and the button always shows the mode the next call uses.
    callMode_ = core_.Settings().CallType;
    parts_ = ComposeMainWindow(core_, *this);
}

void MainFrameDlg::SetPages(CDialog& dialPage, CDialog& contactPage, CDialog& imPage) {
    for (CDialog* page : {&dialPage, &contactPage, &imPage}) {
        page->Create(this, true);
        page->ShowWindow(SW_HIDE);
    }
    pages[0] = &dialPage;
    pages[1] = &contactPage;
    pages[2] = &imPage;
    buttons[0] = &dialTab_;
    buttons[1] = &contactsTab_;
    buttons[2] = &imTab_;
    pageCount = 3;
}

void MainFrameDlg::OpenRechargeDialog() {
    Account().RunRecharge();
}

QRect MainFrameDlg::NoticeArea() const {
    // Over the advert place, above the toolbar.
    return QRect(mapToGlobal(QPoint(31, 568)), QSize(227, 48));
}

bool MainFrameDlg::HasSmsPage() const {
    const AccountWindows* account = AccountOrNull();
    return account && account->HasSmsPage();
}

void MainFrameDlg::ShowSmsPage(bool show) {
    Account().ShowSmsPage(show);
}

void MainFrameDlg::SendSmsTo(const std::string& phone) {
    Account().SendSmsTo(phone);
    tabStrip_.SelectTab(1);
    update();
}

void MainFrameDlg::moveEvent(QMoveEvent* event) {
    CTabDialog::moveEvent(event);
    if (AccountWindows* account = AccountOrNull()) {
        account->DockNotice();
    }
    docked_->Follow();
}

void MainFrameDlg::changeEvent(QEvent* event) {
    CTabDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // Minimised (by the button or by the window manager) and back: the docked windows go and
    // come back with the main window.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (isMinimized()) {
        docked_->HideWithMain();
    } else if (change->oldState() & Qt::WindowMinimized) {
        // However it was restored (the window manager's own restore keeps Qt's "start minimised"),
        // hidden and shown again later (a fall back, the tray) it comes up as it is now.
        SetStartsMinimised(*this, false);
        docked_->ShowWithMain();
    }
}

AccountWindows* MainFrameDlg::AccountOrNull() const {
    return parts_ ? parts_->account.get() : nullptr;
}

AccountWindows& MainFrameDlg::Account() {
    return *AccountOrNull();
}

DialPanel* MainFrameDlg::GetDialPanel() const {
    return parts_ ? parts_->dialPanel.get() : nullptr;
}

ContactPanel* MainFrameDlg::GetContactPanel() const {
    return parts_ ? parts_->contactPanel.get() : nullptr;
}

CIMpanel* MainFrameDlg::ImPanel() const {
    return parts_ ? parts_->imPanel.get() : nullptr;
}

CIMChatDLG* MainFrameDlg::ChatWindow() const {
    return parts_ ? parts_->chatWindow.get() : nullptr;
}

IMSearchWindows* MainFrameDlg::Search() const {
    return parts_ ? parts_->search.get() : nullptr;
}

BOOL MainFrameDlg::OnInitDialog() {
    logonDlg_ = std::make_unique<LogonDlg>(core_);
    logonDlg_->SetCloseHandler([this] { OnLogonClose(); });
    logonDlg_->Create();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        logonDlg_->move(screen->availableGeometry().center() - logonDlg_->rect().center());
    }
    logonDlg_->show();
    // GStreamer's set-up is the slowest part of a first start: it runs off the UI thread a
    // second after the login dialog is up (its plug-in scan would compete with the dialog's
    // first paint), well before the first call needs it (a call that comes first sets it up).
    QTimer::singleShot(1000, this, [this] { core_.Dial().PrepareMedia(); });
    // The pages are built once the login dialog is up and painted: nobody sees them before the
    // login, and building them (the dial panel above all) took half of the time to the dialog.
    logonDlg_->repaint();
    CreatePanels();

    CTabDialog::OnInitDialog();
    SetBitmap(135);
    if (!Background().isNull()) {
        resize(Background().size());  // the window is the size of its picture
    }
    keyColor = 255;
    regionFromBitmap = TRUE;
    UpdateWindowRegion();
    dragAnywhere = TRUE;  // a click anywhere moves the window

    trayIcon_.Create(this, windowIcon());
    setWindowTitle(QString::fromUtf8("QuilloBrindle"));

    const ResourceModule& skin = SkinModule();
    struct ButtonSpec {
        CPngButton* button;
        int id;
        QRect rect;
        int normal, hover, pressed;
        const char* tip;
        bool visible;
    };
    const ButtonSpec specs[] = {
        {&minimiseButton_, 1003, QRect(226, 4, 25, 20), 3003, 3004, 3004, "最小化", true},
        {&closeButton_, 1004, QRect(250, 4, 35, 20), 3006, 3007, 3007, "关闭", true},
        {&avatarButton_, 1061, QRect(14, 34, 56, 56), 3029, 3029, 3029, "点击修改个人资料", true},
        {&weatherButton_, 1132, QRect(238, 30, 40, 40), 3141, 3141, 3141, "", true},
        // The page selectors sit on the dark band right above the pages; their pictures carry
        // an icon over a caption (64 x 52).
        {&dialTab_, 1091, QRect(12, 98, 64, 52), 3091, 3092, 3093, "开始新通话", true},
        {&contactsTab_, 1045, QRect(78, 98, 64, 52), 3088, 3089, 3090, "点击查看通讯录", true},
        {&imTab_, 1048, QRect(144, 98, 64, 52), 3148, 3149, 3150, "点击查看社区好友", true},
        {&toolsButton_, 1051, QRect(210, 98, 64, 52), 3103, 3104, 3105, "工具箱", false},
        // The toolbar along the bottom band, under the advert.
        {&smsButton_, 1040, QRect(14, 626, 40, 40), 3094, 3095, 3096, "发短信", false},
        {&rechargeButton_, 1042, QRect(60, 626, 40, 40), 3097, 3098, 3098, "账户充值", true},
        {&callDetailsButton_, 1041, QRect(106, 626, 40, 40), 3100, 3101, 3102, "查看历史记录", false},
        {&helpButton_, 1046, QRect(152, 626, 40, 40), 3106, 3107, 3108, "帮助信息", true},
        {&presenceButton_, 1159, QRect(76, 70, 20, 20), 3163, 3167, 3167, "离线", true},
    };
    for (const ButtonSpec& s : specs) {
        s.button->CreateControl(this, s.id, s.rect, s.visible);
        s.button->SetImages(s.normal, s.hover, s.pressed, skin);
        s.button->SetToolTipText(s.tip);
    }
    levelBadge_.CreateControl(this, 1110, QRect(200, 70, 30, 16));
    localSearchButton_.CreateControl(this, 1160, QRect(262, 74, 20, 20));
    localSearchButton_.LoadStdImage(3169, skin);
    localSearchButton_.SetToolTipText("搜索本地好友");

    adPicture_.CreateControl(this, 1073, QRect(25, 562, 240, 60));
    if (adPicture_.LoadGifResource(179)) {
        adPicture_.Draw();
    }
    titleLabel_.CreateControl(this, 1083, QRect(80, 8, 140, 16));
    titleLabel_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE);
    signatureLabel_.CreateControl(this, 1169, QRect(100, 72, 130, 16));
    signatureLabel_.SetLink(TRUE, TRUE).SetFontSize(9).SetTransparent(TRUE).SetTextColor(0x3C3C3C);
    accountLabel_.CreateControl(this, 1084, QRect(80, 40, 150, 18));
    accountLabel_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetTextColor(0);
    accountLabel_.SetText(core_.Settings().UserName.empty() ? "10000 黄金贵宾用户"
                                                            : core_.Settings().UserName);
    levelLabel_.CreateControl(this, 1173, QRect(80, 56, 150, 16));
    levelLabel_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE);

    // Pages the size of the dial panel's picture; the tab strip right under them.
    pageRect = QRect(10, 150, 270, 380);
    LayoutPages();
    normalRect_ = geometry();
    tabStrip_.SetHost(this);
    tabStrip_.Create(this, QRect(10, 532, 270, 26));
    tabStrip_.SelectTab(0);  // the chat window is what the lower area shows first

    core_.Account().GetChannelDetails();
    core_.Router().ResetAdResources();
    core_.Account().GetAdPictures(core_.Router().AdRequest());

    InstallPreTranslate();
    // Invisible until the first registration: the login dialog is what the user sees.
    hide();
    return TRUE;
}

LRESULT MainFrameDlg::OnCoreMail(WPARAM, LPARAM) {
    core_.Drain();
    return 0;
}

int MainFrameDlg::Run() {
    Start();
    if (ended_) {
        return 0;
    }
    // The run is the application's event loop. A quit request (a termination signal) would ask
    // every window to close, which the main window refuses (it goes to the tray): it ends the
    // loop directly instead.
    QApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
    running_ = true;
    QCoreApplication::exec();
    running_ = false;
    qApp->removeEventFilter(this);
    return 0;
}

LRESULT MainFrameDlg::OnQuitMessage(WPARAM, LPARAM) {
    ended_ = true;
    hide();
    if (logonDlg_) {
        logonDlg_->hide();
    }
    if (running_) {
        QCoreApplication::exit(0);
    }
    return 0;
}

void MainFrameDlg::PostQuit() {
    ::PostMessage(GetSafeHwnd(), WM_QUIT);
}

void MainFrameDlg::SetLevelBadge() {
    const std::string level = core_.Login().UserLevelName();
    levelImage_ = LevelImage(level);
    levelBadge_.LoadStdImage(levelImage_, SkinModule());
    levelBadge_.SetToolTipText(level);
    levelBadge_.update();
    levelLabel_.SetText("[ " + level + " ]");
}

void MainFrameDlg::OnLoginSucceeded(bool first) {
    core_.CheckUiThread();
    ++registrationSuccesses_;
    if (logonDlg_) {
        logonDlg_->OnDiagnoseSucceeded();
        if (logonDlg_->IsBusy()) {
            logonDlg_->SetBusy(false);
        }
    }
    loggedIn_ = true;
    if (fallenBack_) {
        // What changed on the back end meanwhile (a change that waited at the fall back, too).
        core_.PhoneBook().ResumeSession();
    }
    fallenBack_ = false;
    SetSessionLive(*this, true);
    const PreferenceSetting& settings = core_.Settings();
    // Every registration refresh comes here: the own nickname, once the IM profile gave one,
    // stays in the header.
    const IMPanelModel& im = core_.Im().Model();
    accountLabel_.SetText(im.AccountId() == settings.UserName ? im.OwnHeaderName() : settings.UserName);
    userName_ = settings.UserName;
    SetLevelBadge();
    if (first) {
        AccountService& account = core_.Account();
        account.GetFriendList(friendListPage_++);
        core_.Im().StartFirstLogin();
        SetTimer(kTimerCommunityPage, 120000);
        account.GetWeatherBriefing(settings.city);
        Account().MakeSmsPageAvailable();
        account.QueryBalance();
        resize(normalRect_.size());
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        show();
        SelectPage(1);
        MarkSelectedTab(1045);
        if (const std::string& offer = core_.UserOffer(); !offer.empty()) {
            trayIcon_.ShowBalloon(QString::fromStdString(offer).toStdWString(), L"有新优惠啦", 10000);
        }
    } else if (minimisedForLogin_) {
        // Registered again after the registrar's silence: the window comes back as the user had it.
        SetStartsMinimised(*this, true);
        showMinimized();
    } else if (hiddenForLogin_) {
        RestoreFromTray();
    }
    hiddenForLogin_ = false;
    minimisedForLogin_ = false;
    // A new-message notice the fall back held back is announced now that a click can open it.
    if (heldNotice_) {
        const std::pair<std::string, std::string> notice = *heldNotice_;
        heldNotice_.reset();
        flashHeld_ = false;
        NotifyNewMessage(notice.first, notice.second);
    } else if (flashHeld_) {
        flashHeld_ = false;
        StartTrayFlash();
    }
}

void MainFrameDlg::HideForLogin() {
    if (isVisible()) {
        hiddenForLogin_ = true;
        minimisedForLogin_ = isMinimized();
    }
    fallenBack_ = true;
    // From here a box belongs to the session only when raised over its windows: the fall back's
    // own box stays over the login dialog.
    SetSessionLive(*this, false);
    // The tray stops flashing for a notice that its click cannot open now; it flashes again when
    // the session is back.
    if (TrayFlashing()) {
        StopTrayFlash();
        flashHeld_ = true;
    }
    if (shownMenu_) {
        shownMenu_->close();
    }
    // The session's windows go with it (the suggestions, the community page, a chat, a search,
    // a profile, a box or a file dialog raised over them): over the login dialog they would act
    // for a session that is gone, and they do not come back when the main window does. So does an
    // address-book import that has not sent its contacts yet.
    if (ContactPanel* contacts = GetContactPanel()) {
        contacts->CancelImport();
    }
    docked_->CloseAll();
    // Nor does what the session still waits for from the web back end act when it answers.
    core_.PhoneBook().EndSession();
    core_.Account().EndSession();
    CloseSessionWindows();
    hide();
}

void MainFrameDlg::OnTimer(UINT_PTR id) {
    switch (id) {
        case kTimerRegisterRefresh:
            core_.Registration().OnTimer(RegistrationTimer::kRefresh);
            break;
        case kTimerKeepAlive:
            core_.Registration().OnTimer(RegistrationTimer::kKeepAlive);
            break;
        case kTimerSipRestart:
            core_.Registration().OnTimer(RegistrationTimer::kRestart);
            break;
        case kTimerCallEnd:
            core_.Registration().OnTimer(RegistrationTimer::kCallEnd);
            break;
        case kTimerExitBound:
            core_.Registration().OnTimer(RegistrationTimer::kExit);
            break;
        case kTimerCommunityPage:
            KillTimer(kTimerCommunityPage);
            // Nobody asked for it now: the user may be typing in a chat.
            webPages_.ShowCommunityPage(true, false);
            break;
        case kTimerTrayFlash:
            trayIcon_.SetIcon(trayFlashPhase_ && !newMessageIcon_.isNull() ? newMessageIcon_ : windowIcon());
            trayFlashPhase_ = !trayFlashPhase_;
            break;
        default:
            OnPopupTimer(id);
            break;
    }
}

void MainFrameDlg::OnExit() {
    if (core_.Dial().HasActiveLine()) {
        if (ShowMessageBox("退出程序将会结束当前呼叫，是否继续？", kExitCaption,
                           MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
        core_.Dial().EndCall(2);
    } else if (ShowMessageBox("您将退出Quillo应用程序，是否继续？", kExitCaption,
                              MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    EndProgram();
}

void MainFrameDlg::EndProgram() {
    if (ending_) {
        return;
    }
    ending_ = true;
    trayIcon_.RemoveIcon();
    // The program is gone for the user at once; the run ends when the registrar has let the
    // binding go, or after the registration's short bound (the loop runs meanwhile). A call that
    // comes in meanwhile is not taken: the program is ending.
    if (AccountWindows* account = AccountOrNull()) {
        account->Notice().hide();
    }
    docked_->HideWithMain();
    hide();
    if (logonDlg_) {
        logonDlg_->hide();
    }
    core_.Pump().SetDialService(nullptr);
    core_.Registration().Shutdown([this] { PostQuit(); });
}

void MainFrameDlg::RestoreFromTray() {
    if (!SessionLive() || core_.Registration().State() != RegistrationState::kRegistered) {
        // Nobody is logged in, or the login dialog stands in for a session whose registrar went
        // silent: the login dialog is the program's window.
        if (logonDlg_) {
            logonDlg_->showNormal();
            logonDlg_->raise();
            logonDlg_->activateWindow();
        }
        return;
    }
    if (logonDlg_) {
        logonDlg_->hide();
    }
    resize(normalRect_.size());
    // Where the user left it, kept on the screen.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (!area.intersects(frameGeometry())) {
            move(area.center() - rect().center());
        }
    }
    show();
    showNormal();
    raise();
    activateWindow();
    docked_->ShowWithMain();
    if (AccountWindows* account = AccountOrNull()) {
        account->DockNotice();
    }
}

void MainFrameDlg::CloseToTray() {
    if (AccountWindows* account = AccountOrNull()) {
        account->Notice().hide();
    }
    if (!trayIcon_.CanHold()) {
        // No tray host shows the icon: hidden, the program could not be found again.
        if (isVisible()) {
            showMinimized();
        } else if (logonDlg_) {
            logonDlg_->showMinimized();
        }
        return;
    }
    docked_->HideWithMain();
    hide();
    if (logonDlg_) {
        logonDlg_->hide();
    }
}

void MainFrameDlg::OnLogonClose() {
    if (!loggedIn_) {
        // Nothing runs that the user could come back to: closing the login window ends the program.
        LogInfo("MainFrameDlg::OnLogonClose()", "The login window was closed: exit.");
        EndProgram();
        return;
    }
    CloseToTray();
}

void MainFrameDlg::ShowForSecondStart() {
    if (ending_) {
        return;  // the exit is under way
    }
    RestoreFromTray();
}

BOOL MainFrameDlg::OnTabCommand(WPARAM wParam, LPARAM lParam) {
    if (!SessionLive() && GreyedTrayItems(false, true, true).count(LOWORD(wParam))) {
        // Chosen in a menu that was open when the session ended: greyed by now.
        return TRUE;
    }
    switch (LOWORD(wParam)) {
        case ID_EXIT_PROGRAM:
            OnExit();
            return TRUE;
        case ID_QUERY_BALANCE:
            core_.Account().AskForBalance();
            return TRUE;
        case ID_CHECK_UPDATE:
            if (logonDlg_) {
                logonDlg_->CheckUpdate(false);
            }
            return TRUE;
        case 1091:
        case 1045:
        case 1048:
        case 1051:
            // The page itself was switched by the base on the same click.
            MarkSelectedTab(LOWORD(wParam));
            // The low-balance notice stands over the advert only while the phone book shows.
            if (AccountWindows* account = AccountOrNull(); account && LOWORD(wParam) != 1045) {
                account->Notice().hide();
            }
            return TRUE;
        case ContactPanel::kExportCommand:
        case ContactPanel::kImportLocalCommand:
        case ContactPanel::kImportQQMailCommand:
        case ContactPanel::kImportOutlookCommand:
        case ContactPanel::kImportOutlookExpressCommand:
            RunPhoneBookCommand(LOWORD(wParam));
            return TRUE;
        case 1003:
            if (AccountWindows* account = AccountOrNull()) {
                account->Notice().hide();
            }
            showMinimized();
            return TRUE;
        case 1004:
            CloseToTray();
            return TRUE;
        default:
            return OnMenuCommand(LOWORD(wParam));
    }
}

bool MainFrameDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::Quit && running_) {
        QCoreApplication::exit(0);
        return true;
    }
    return CTabDialog::eventFilter(watched, event);
}

void MainFrameDlg::closeEvent(QCloseEvent* event) {
    // A close request (the window manager's) hides the window and the login dialog to the tray;
    // the program keeps running. Without a tray host it is the only way left to end the
    // program: it asks as the tray menu's exit does.
    event->ignore();
    if (trayIcon_.CanHold()) {
        CloseToTray();
    } else {
        OnExit();
    }
}

void MainFrameDlg::SetWeather(const std::string& weatherText, int weatherCode) {
    weatherText_ = weatherText;
    const int image = weather::SmallIcon(weatherCode);
    weatherButton_.SetImages(image, image, image, SkinModule());
    weatherButton_.SetToolTipText(weatherText);
    webPages_.SetCommunityPageUrl(core_.Settings().UserName, core_.Settings().city, weatherText);
}

void MainFrameDlg::AddChannelTab(const std::string& name, const std::string& url) {
    // The channel list comes from the network: only a web page may become a tab.
    if (!IsUsableChannelUrl(url)) {
        LogError("MainFrameDlg::AddChannelTab()", "channel \"" + name + "\" has no http(s) address; no tab");
        return;
    }
    tabStrip_.AddTab(name, 3, url);
}

void MainFrameDlg::ShowToolsPage(bool show) {
    webPages_.ShowToolsPage(show);
}

void MainFrameDlg::OpenToolsUrl(const std::string& url) {
    webPages_.OpenToolsUrl(url);
}

void MainFrameDlg::ShowCommunityPage(bool show) {
    webPages_.ShowCommunityPage(show);
}

void MainFrameDlg::ShowAdPicture(const std::string& path) {
    if (LoadPictureFromFile(path).isNull()) {
        return;  // only a picture that decodes replaces the current one
    }
    if (logonDlg_) {
        logonDlg_->ShowAdPicture(path);
    }
    adPicture_.Stop();
    adPicture_.UnLoad();
    if (adPicture_.LoadFile(path)) {
        adPicture_.Draw();
    }
}

void MainFrameDlg::RequestNextFriendPage() {
    core_.Account().GetFriendList(friendListPage_++);
}

void MainFrameDlg::SelectDialPage() {
    SelectPage(0);
    MarkSelectedTab(1091);
}

void MainFrameDlg::MarkSelectedTab(int id) {
    struct Selector {
        CPngButton* button;
        int id;
        int normal, hover, pressed, selected;
    };
    const Selector selectors[] = {
        {&dialTab_, 1091, 3091, 3092, 3093, 3093},
        {&toolsButton_, 1051, 3103, 3104, 3105, 3105},
        {&contactsTab_, 1045, 3088, 3089, 3090, 3090},
        {&imTab_, 1048, 3148, 3149, 3150, 3150},
    };
    for (const Selector& s : selectors) {
        s.button->SetImages(s.id == id ? s.selected : s.normal, s.hover, s.pressed, SkinModule());
        s.button->update();
    }
    selectedTab_ = id;
}

CWnd& MainFrameDlg::TabButton(int id) {
    switch (id) {
        case 1045:
            return contactsTab_;
        case 1048:
            return imTab_;
        case 1051:
            return toolsButton_;
        default:
            return dialTab_;
    }
}

void MainFrameDlg::BringToFront() {
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void MainFrameDlg::ShowTrayBalloon(const std::string& title, const std::string& text, int timeoutMs) {
    trayIcon_.ShowBalloon(QString::fromStdString(text).toStdWString(),
                          QString::fromStdString(title).toStdWString(), static_cast<UINT>(timeoutMs));
}

void MainFrameDlg::SetPresenceButtonOnline() {
    presenceButton_.SetImages(3161, 3165, 3165, SkinModule());
    presenceButton_.SetToolTipText("在线");
}

void MainFrameDlg::SwitchToImPage() {
    SelectPage(2);
    MarkSelectedTab(1048);
}

void MainFrameDlg::FlashOnce() {
    QApplication::alert(this, 500);
}
