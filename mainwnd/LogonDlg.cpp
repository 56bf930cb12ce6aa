// The login dialog.
#include "mainwnd/LogonDlg.h"

#include <QCloseEvent>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "core/AppCore.h"
#include "core/UpdateCheck.h"
#include "diagnose/CDiagnoseDlg.h"
#include "mainwnd/CVersionDlg.h"
#include "mainwnd/MainWindowMessages.h"
#include "options/CAbout.h"
#include "ui/LinkOpener.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowStartState.h"
#include "webpages/SignUpResult.h"
#include "webpages/WebRegDlg.h"

namespace {

// A page of the service's web site (the web back end's primary host), on another port when one
// is given.
void OpenSitePage(const std::string& siteBase, int port, const char* path) {
    // The site base is parsed as a URL so that the port and path replace its own, while any query
    // it carries stays. A port of 0 keeps the base's port. For example, the mobile link passes
    // 8080 and "/PLM.jar", so that page opens on port 8080. The advert passes 0, so only the path
    // becomes "/gg218a/".
    QUrl url(QString::fromStdString(siteBase));
    if (port != 0) {
        url.setPort(port);
    }
    url.setPath(QString::fromUtf8(path));
    OpenLink(url);
}

// Caption for both boxes OnRegisterFailed can show, whichever of its two texts is chosen.
constexpr const char* kRegisterFailedCaption = "登录失败";

}  // namespace

// The diagnosis dialog is built first, with callbacks bound to this dialog and the core. The
// dialog then becomes the login service's view before its controls are placed. Each control sits
// at a fixed position in the 290×520 window, under the id that OnCommand or OnNotify switches on.
LogonDlg::LogonDlg(AppCore& core) : CBitmapDialog(134), core_(core) {
    setWindowTitle(QString::fromUtf8("QuilloBrindle"));
    resize(290, 520);
    diagnoseDlg_ = std::make_unique<CDiagnoseDlg>(core_.SharedMailbox(), MakeDiagnoseActions(), this);
    core_.Login().SetView(this);

    minimiseButton_.CreateControl(this, 1003, QRect(225, 6, 25, 20));
    closeButton_.CreateControl(this, 1004, QRect(249, 6, 35, 20));
    imageButton1036_.CreateControl(this, 1036, QRect(20, 40, 250, 110));
    // These controls get false as CreateControl's last argument; SetBusy later shows or hides the
    // status label and the busy picture explicitly.
    imageButton1119_.CreateControl(this, 1119, QRect(20, 480, 120, 30), false);
    imageButton1120_.CreateControl(this, 1120, QRect(150, 480, 120, 30), false);
    statusLabel_.CreateControl(this, 1090, QRect(23, 160, 244, 22), false);
    accountCaption_.CreateControl(this, 1085, QRect(30, 192, 230, 18));
    accountEdit_.CreateControl(this, 1030, QRect(30, 212, 230, 28));
    passwordCaption_.CreateControl(this, 1086, QRect(30, 248, 230, 18));
    passwordEdit_.CreateControl(this, 1007, QRect(30, 268, 230, 28));
    passwordEdit_.setEchoMode(QLineEdit::Password);
    saveAccountCheck_.CreateControl(this, 1028, QRect(30, 304, 115, 22));
    saveAccountCheck_.setText(QString::fromUtf8("保存账号信息"));
    savePasswordCheck_.CreateControl(this, 1031, QRect(150, 304, 110, 22));
    savePasswordCheck_.setText(QString::fromUtf8("保存密码"));
    loginButton_.CreateControl(this, 1038, QRect(30, 336, 230, 40));
    registerLink_.CreateControl(this, 1062, QRect(30, 386, 110, 18));
    forgotLink_.CreateControl(this, 1063, QRect(170, 386, 90, 18));
    mobileLink_.CreateControl(this, 1064, QRect(30, 410, 110, 18));
    productLink_.CreateControl(this, 1065, QRect(170, 410, 90, 18));
    // The busy picture spans y 187 to 474, over the captions, boxes, check boxes, login button and
    // links. That is why SetBusy hides the inputs and raises the login button above it.
    busyPicture_.CreateControl(this, 1074, QRect(23, 187, 237, 287), false);
    adPicture_.CreateControl(this, 1073, QRect(25, 436, 240, 60));
    // Enter in either box logs in, as the login button does.
    QObject::connect(&accountEdit_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
    QObject::connect(&passwordEdit_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
}

// Gathers the callbacks the diagnosis dialog uses to read the entries, apply a login reply, run
// work on the login threads and restart registration. Each one captures this, so each may run only
// while this dialog exists; the dialog owns diagnoseDlg_.
DiagnoseActions LogonDlg::MakeDiagnoseActions() {
    DiagnoseActions actions;
    actions.takeInput = [this] {
        // Reading through StoreInputs also writes the entered account into the settings, as the
        // check box says, before they are handed to the diagnosis.
        const LoginRequest request = StoreInputs();
        diagnose::DiagnoseInput input;
        input.phoneMode = request.phoneMode;
        input.accountText = request.accountText;
        input.phoneText = request.phoneText;
        input.passwordText = request.passwordText;
        input.settings = core_.Settings();
        input.run = core_.Login().RunState();
        return input;
    };
    actions.applyLogin = [this](const LoginReplyCopy& reply) { core_.Login().ApplyLoginReply(reply); };
    actions.startWorker = [this](std::function<void()> job, std::function<void()> cancel) {
        core_.LoginThreads().Start(std::move(job), std::move(cancel));
    };
    // The UI thread is checked first. The diagnosis's chosen settings are then adopted, and both
    // SIP servers are set. Login waiting is cleared before the restart, so the registration's
    // outcome is not treated as this dialog's own login waiting for it.
    actions.restartSipAndRegister = [this](const PreferenceSetting& s, const std::string& primary,
                                           const std::string& alternate) {
        core_.CheckUiThread();
        AdoptLoginSettings(core_.Settings(), s);
        RegistrationService& registration = core_.Registration();
        registration.SetSipServers(primary, alternate);
        registration.SetLoginWaiting(false);
        registration.RestartAndRegister();
    };
    return actions;
}

LogonDlg::~LogonDlg() {
    // A running login ends by itself without touching this dialog.
    core_.Login().SetView(nullptr);
    core_.Login().Cancel();
    adPicture_.Stop();
    busyPicture_.Stop();
}

// The base initialisation runs first. dragAnywhere, the bitmap, the key colour 255 and
// regionFromBitmap must all be set before UpdateWindowRegion, which cuts the window's shape from
// them.
BOOL LogonDlg::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    SetBitmap(223);
    keyColor = 255;
    regionFromBitmap = TRUE;
    UpdateWindowRegion();
    KeepBitmapOnlyWhileShown();

    PreferenceSetting& settings = core_.Settings();
    // The saved mobile number is filled in first and replaced by the user name when one was saved.
    // Only that case turns phone mode off; otherwise phoneMode_ keeps its initial true. With
    // HasUserName false and HasCellPhone 1, the box shows CellPhone, save-account is checked and
    // phone mode stays on.
    accountEdit_.SetText(settings.CellPhone);
    if (settings.HasUserName) {
        accountEdit_.SetText(settings.UserName);
        saveAccountCheck_.SetCheck(settings.HasUserName);
        phoneMode_ = false;
    } else {
        saveAccountCheck_.SetCheck(settings.HasCellPhone != 0);
    }
    savePasswordCheck_.SetCheck(settings.RememberPassword);
    passwordEdit_.SetText(settings.Password);

    const ResourceModule& skin = SkinModule();
    minimiseButton_.SetImages(3003, 3004, 3004, skin);
    minimiseButton_.SetToolTipText("最小化");
    closeButton_.SetImages(3006, 3007, 3007, skin);
    closeButton_.SetToolTipText("关闭");
    imageButton1036_.LoadStdImage(3039, skin);
    imageButton1119_.LoadStdImage(3045, skin);
    imageButton1120_.LoadStdImage(3046, skin);
    // Bitmaps 2510–2512 are the idle set that SetBusy(false) restores; SetBusy(true) swaps in
    // 2513–2515.
    loginButton_.SetBitmaps(SkinModule(), 2510, 2511, 2512, RGB(0, 0, 0));

    statusLabel_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetTextColor(0xE8AE11);
    accountCaption_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetText("账号 / 手机号码");
    passwordCaption_.SetFontName("宋体").SetFontSize(9).SetTransparent(TRUE).SetText("密码");
    registerLink_.SetText("新用户免费注册").SetTextColor(0xBBC716).SetFontUnderline(TRUE).SetLink(TRUE, TRUE);
    registerLink_.SetTransparent(TRUE).SetLinkCursor(Qt::PointingHandCursor);
    forgotLink_.SetText("忘记了密码？").SetTextColor(0xBBC716).SetFontUnderline(TRUE).SetLink(TRUE, TRUE);
    forgotLink_.SetTransparent(TRUE).SetLinkCursor(Qt::PointingHandCursor);
    mobileLink_.SetText("手机版下载")
        .SetLink(TRUE, TRUE)
        .SetFontName("宋体")
        .SetTransparent(TRUE)
        .SetLinkCursor(Qt::PointingHandCursor);
    productLink_.SetText("产品信息")
        .SetLink(TRUE, TRUE)
        .SetFontName("宋体")
        .SetTransparent(TRUE)
        .SetLinkCursor(Qt::PointingHandCursor);

    // The advert starts from adPath_, which is empty until ShowAdPicture, so the built-in advert
    // plays. The login service is told last, once every control holds its saved value.
    PlayAd();
    core_.Login().GiveStoredCredentials();
    return TRUE;
}

// Create is called on every showing. The dialog is then centred on the primary screen's available
// area by matching the two centres. An area centred at (960,520) and a 400×300 dialog, whose rect
// centre is (199,149), put its top-left at (761,371). Without a primary screen, the dialog keeps
// its position.
void LogonDlg::ShowDiagnosis() {
    core_.CheckUiThread();
    diagnoseDlg_->Create();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        diagnoseDlg_->move(screen->availableGeometry().center() - diagnoseDlg_->rect().center());
    }
    diagnoseDlg_->raise();
    diagnoseDlg_->activateWindow();
}

// The mode is chosen by length alone: exactly 11 UTF-16 units means a mobile number, and anything
// else a user name. "12345678901" turns phone mode on and becomes CellPhone, with HasCellPhone
// taken from the check box and HasUserName cleared. "alice" does the reverse. Only the member of
// the chosen kind keeps text; the other is cleared.
LoginRequest LogonDlg::StoreInputs() {
    PreferenceSetting& settings = core_.Settings();
    const std::string text = accountEdit_.GetText();
    if (QString::fromStdString(text).size() == 11) {
        phoneMode_ = true;
        phoneText_ = text;
        accountText_.clear();
        settings.HasCellPhone = saveAccountCheck_.GetCheck() ? 1 : 0;
        settings.HasUserName = false;
        settings.CellPhone = text;
    } else {
        phoneMode_ = false;
        accountText_ = text;
        phoneText_.clear();
        settings.HasUserName = saveAccountCheck_.GetCheck();
        settings.HasCellPhone = 0;
        settings.UserName = text;
    }
    LoginRequest request;
    request.phoneMode = phoneMode_;
    request.accountText = accountText_;
    request.phoneText = phoneText_;
    // The password goes only into the request; in this dialog, settings.Password is written by
    // OnSavePasswordClicked.
    request.passwordText = passwordEdit_.GetText();
    return request;
}

// The mode comes from the last StoreInputs, OnInitDialog or OnSignUp, not from the box's current
// length. In phone mode the user-name flag is cleared. In account mode only HasUserName changes.
// Every flag still set afterwards takes the box's current text.
void LogonDlg::OnSaveAccountClicked() {
    PreferenceSetting& settings = core_.Settings();
    const bool checked = saveAccountCheck_.GetCheck();
    if (phoneMode_) {
        settings.HasCellPhone = checked ? 1 : 0;
        settings.HasUserName = false;
    } else {
        settings.HasUserName = checked;
    }
    if (settings.HasUserName) {
        settings.UserName = accountEdit_.GetText();
    }
    if (settings.HasCellPhone) {
        settings.CellPhone = accountEdit_.GetText();
    }
}

// Checking the box stores the box's current text as Password; unchecking it changes only the flag.
void LogonDlg::OnSavePasswordClicked() {
    PreferenceSetting& settings = core_.Settings();
    settings.RememberPassword = savePasswordCheck_.GetCheck();
    if (settings.RememberPassword) {
        settings.Password = passwordEdit_.GetText();
    }
}

// Empty boxes end the call silently, even while busy. The entries are stored before the busy
// check, so a click that cancels still writes them to the settings. The same button toggles: while
// busy it cancels and returns to idle, and when idle it starts the login and turns busy.
void LogonDlg::OnLogin() {
    core_.CheckUiThread();
    if (passwordEdit_.GetText().empty() || accountEdit_.GetText().empty()) {
        return;
    }
    const LoginRequest request = StoreInputs();
    if (busy_) {
        core_.Login().Cancel();
        SetBusy(false);
        return;
    }
    core_.Login().Start(request);
    SetBusy(true);
}

void LogonDlg::SetBusy(bool busy) {
    core_.CheckUiThread();
    busy_ = busy;
    if (busy) {
        loginButton_.SetBitmaps(SkinModule(), 2513, 2514, 2515, RGB(0, 0, 0));
    } else {
        loginButton_.SetBitmaps(SkinModule(), 2510, 2511, 2512, RGB(0, 0, 0));
    }
    // The button stays enabled in both states, because while busy it is the way to cancel.
    loginButton_.EnableWindow(true);
    // The busy animation's frames are decoded only while it shows: most runs log in once, and
    // keeping them (and their frame timer) for the rest of the run costs memory and wake-ups.
    if (busy && !busyPicture_.IsPrepared() && busyPicture_.LoadGifResource(201)) {
        busyPicture_.Draw();
    } else if (!busy) {
        busyPicture_.UnLoad();
    }
    busyPicture_.ShowWindow(busy ? SW_SHOW : SW_HIDE);
    statusLabel_.ShowWindow(busy ? SW_SHOW : SW_HIDE);
    // The animation covers the middle of the dialog: the login button (which cancels while busy)
    // and the status line stay above it.
    statusLabel_.raise();
    loginButton_.raise();
    // The mobile and product links are not in this list and keep their visibility.
    for (CWnd* input :
         std::initializer_list<CWnd*>{&accountCaption_, &accountEdit_, &passwordEdit_, &saveAccountCheck_,
                                      &savePasswordCheck_, &passwordCaption_, &registerLink_, &forgotLink_}) {
        input->ShowWindow(busy ? SW_HIDE : SW_SHOW);
    }
    loginButton_.Invalidate();
}

// Text that arrives while the label is not visible is dropped, not kept for a later showing.
void LogonDlg::SetStatusText(const std::string& text) {
    core_.CheckUiThread();
    if (statusLabel_.IsWindowVisible()) {
        statusLabel_.SetText(text);
    }
}

// The file is test-loaded into a throwaway picture, so a bad path leaves adPath_ and the running
// advert untouched. While the dialog is hidden only the path changes, and showEvent plays it at
// the next showing.
void LogonDlg::ShowAdPicture(const std::string& path) {
    CPictureEx probe;
    if (!probe.LoadFile(path)) {
        return;  // not a picture we can show: keep the current one
    }
    adPath_ = path;
    if (isVisible()) {
        adPicture_.UnLoad();
        PlayAd();
    }
}

void LogonDlg::PlayAd() {
    // An empty adPath_ selects the built-in resource 179, and any other value the file. Nothing is
    // drawn when loading fails.
    if (adPath_.empty() ? adPicture_.LoadGifResource(179) : adPicture_.LoadFile(adPath_)) {
        adPicture_.Draw();
    }
}

// The dialog hides for the rest of the run once logged in (it still handles the registration's
// answers): its background, the advert's frames and its frame timer are dropped meanwhile and
// come back with it.
void LogonDlg::hideEvent(QHideEvent* event) {
    CBitmapDialog::hideEvent(event);
    adPicture_.UnLoad();
}

void LogonDlg::changeEvent(QEvent* event) {
    CBitmapDialog::changeEvent(event);
    // Restored after a minimise, however (the window manager's own restore keeps Qt's "start
    // minimised"): hidden at the login and shown again at a fall back, it comes up as it is now.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)) {
        SetStartsMinimised(*this, false);
    }
}

void LogonDlg::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    // IsPrepared is false after hideEvent's UnLoad, so the advert restarts at each showing that
    // follows a hide.
    if (!adPicture_.IsPrepared()) {
        PlayAd();
    }
}

void LogonDlg::EnableLoginButton(bool enable) {
    core_.CheckUiThread();
    loginButton_.EnableWindow(enable);
}

// Only the members change, not the boxes; the next StoreInputs overwrites both from the account
// box.
void LogonDlg::SetAccountTexts(const std::string& account, const std::string& phone) {
    core_.CheckUiThread();
    accountText_ = account;
    phoneText_ = phone;
}

// The prompt runs modally, and its result code is passed back unchanged to the login service.
int LogonDlg::ShowUpdatePrompt(const UpdatePromptInfo& info) {
    core_.CheckUiThread();
    CVersionDlg prompt;
    prompt.version = info.version;
    prompt.description = info.description;
    prompt.forced = info.forced;
    prompt.updateAvailable = info.updateAvailable;
    return static_cast<int>(prompt.DoModal());
}

bool LogonDlg::CheckUpdate(bool) {
    return core_.Login().CheckUpdate();
}

// Only Yes opens the diagnosis; any other answer leaves the dialog idle.
void LogonDlg::ShowFailureBox(const std::string& text, const std::string& caption) {
    if (ShowMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ShowDiagnosis();
    }
}

// show() comes first, so a dialog hidden after a login reappears, and SetBusy(false) returns it to
// idle. The timeout code picks the no-response text, and any other code the server-error text.
void LogonDlg::OnRegisterFailed(int code, bool loginWaiting) {
    core_.CheckUiThread();
    show();
    SetBusy(false);
    if (loginWaiting) {
        ShowFailureBox(code == SNotifyMsg::e_code_register_timeout
                           ? "登录失败，服务器没有响应。是否启动故障诊断程序？"
                           : "登录失败，服务器返回错误。是否启动故障诊断程序？",
                       kRegisterFailedCaption);
    } else {
        LogError("LogonDlg::OnRegisterFailed()", "Registration failed with " + std::to_string(code));
        diagnoseDlg_->ReportRegisterResult(code);
    }
}

// Only the other-server case updates the status line. SetStatusText writes it only while the label
// is visible, which is while busy.
void LogonDlg::OnRegisterNoResponse(bool otherServer) {
    core_.CheckUiThread();
    show();
    if (otherServer) {
        SetStatusText("登录服务器没有响应，正在重试......");
    }
}

// On success the dialog hides and the diagnosis receives the fixed code 200.
void LogonDlg::OnDiagnoseSucceeded() {
    core_.CheckUiThread();
    hide();
    diagnoseDlg_->ReportRegisterResult(200);
}

// The id is the low word of wParam, as CCheckBox packs it with BN_CLICKED. For example, a click on
// check box 1028 reaches OnSaveAccountClicked. Ids not listed go to the base dialog.
BOOL LogonDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case 1038:
            OnLogin();
            return TRUE;
        case 1003:
            showMinimized();
            return TRUE;
        case 1004:
            OnClose();
            return TRUE;
        case 1028:
            OnSaveAccountClicked();
            return TRUE;
        case 1031:
            OnSavePasswordClicked();
            return TRUE;
        case 1073:
            OpenSitePage(core_.Login().SiteBase(), 0, "/gg218a/");
            return TRUE;
        default:
            return CBitmapDialog::OnCommand(wParam, lParam);
    }
}

void LogonDlg::OnClose() {
    if (closeHandler_) {
        closeHandler_();
    } else {
        showMinimized();
    }
}

void LogonDlg::closeEvent(QCloseEvent* event) {
    // Escape does nothing here (OnCancel), but the window manager's close is the close button's.
    event->ignore();
    OnClose();
}

BOOL LogonDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Here wParam is a link label's control id itself, not packed with a code. 1064 opens /PLM.jar
    // on port 8080.
    switch (static_cast<int>(wParam)) {
        case 1062:
            OnSignUp();
            return TRUE;
        case 1063:
            core_.Login().OpenFindPasswordPage();
            return TRUE;
        case 1064:
            OpenSitePage(core_.Login().SiteBase(), 8080, "/PLM.jar");
            return TRUE;
        case 1065: {
            // The about box takes the account service's site base, while the web links above use
            // the login service's.
            CAbout about(core_.Account().SiteBase());
            about.DoModal();
            return TRUE;
        }
        default:
            return CBitmapDialog::OnNotify(wParam, lParam, result);
    }
}

void LogonDlg::OnSignUp() {
    // The web sign-up runs with this dialog as parent and returns its result page. When
    // SignUpAccount finds no account in that page, the boxes stay as they were. Otherwise phone
    // mode and both check boxes are set on screen only, because setChecked emits no click. The
    // settings change at the next StoreInputs or check box click.
    const std::string resultPage = RunWebRegistration(core_.Account().SiteBase(), this);
    const std::optional<std::string> account = SignUpAccount(resultPage);
    if (!account) {
        return;
    }
    // The page names the new account by its mobile number; the user types the password chosen there.
    accountEdit_.SetText(*account);
    passwordEdit_.SetText("");
    phoneMode_ = true;
    saveAccountCheck_.SetCheck(true);
    savePasswordCheck_.SetCheck(true);
}
