// The login dialog.
#include "mainwnd/LogonDlg.h"

#include <QCloseEvent>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/LocalAddressList.h"
#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/UpdaterHandover.h"
#include "core/AppCore.h"
#include "core/UpdateCheck.h"
#include "diagnose/CDiagnoseDlg.h"
#include "mainwnd/CVersionDlg.h"
#include "mainwnd/MainWindowMessages.h"
#include "media/MediaManager.h"
#include "options/CAbout.h"
#include "ui/LinkOpener.h"
#include "ui/ResourceModule.h"
#include "ui/SharedResources.h"
#include "ui/WindowRegistry.h"
#include "web/WebServerInterface.h"
#include "webpages/SignUpResult.h"
#include "webpages/WebRegDlg.h"

namespace {

// The account, SIP server and STUN fields a login (or a restart of SIP) settles, into the
// program's settings.
void AdoptSipFields(PreferenceSetting& to, const PreferenceSetting& from) {
    to.UserName = from.UserName;
    to.Password = from.Password;
    to.SipServerIp = from.SipServerIp;
    to.SipServerPort = from.SipServerPort;
    to.SipDomain = from.SipDomain;
    to.StunServer = from.StunServer;
    to.LocalSipPort = from.LocalSipPort;
    to.StunMapped = from.StunMapped;
}

// A page of the service's web site (the web back end's primary host), on another port when one
// is given.
void OpenSitePage(int port, const char* path) {
    QUrl url(QString::fromStdString(WebServerInterface::GetInstance().GetSiteBase()));
    if (port != 0) {
        url.setPort(port);
    }
    url.setPath(QString::fromUtf8(path));
    OpenLink(url);
}

constexpr const char* kLoginFailedCaption = "登陆失败";
constexpr const char* kRegisterFailedCaption = "登录失败";

}  // namespace

// The worker's host: every change goes to the UI thread as a closure that runs only while the
// dialog still exists and this login is still the current one.
class LogonDlg::Host : public LoginHost {
public:
    Host(LogonDlg& dlg, unsigned generation, std::shared_ptr<std::atomic<bool>> cancelled)
        : dlg_(&dlg),
          mailbox_(dlg.core_.SharedMailbox()),
          quit_(dlg.core_.QuitRequest()),
          generation_(generation),
          cancelled_(std::move(cancelled)) {}

    void SetStatusText(const std::string& text) override {
        Post([text](LogonDlg& d) { d.SetStatusText(text); });
    }
    void EnableLoginButton(bool enable) override {
        Post([enable](LogonDlg& d) { d.loginButton_.EnableWindow(enable); });
    }
    void ApplyLoginReply(const LoginReplyCopy& reply) override {
        Post([reply](LogonDlg& d) { d.ApplyLoginReply(reply); });
    }
    void ApplySettings(const PreferenceSetting& s) override {
        Post([s](LogonDlg& d) {
            PreferenceSetting& t = d.core_.Settings();
            AdoptSipFields(t, s);
            t.AudioPort = s.AudioPort;
        });
    }
    void SetSipServers(const std::string& primary, const std::string& alternate,
                       const std::string& current) override {
        Post([primary, alternate, current](LogonDlg& d) {
            d.primarySipServer_ = primary;
            d.alternateSipServer_ = alternate;
            d.currentSipServer_ = current;
        });
    }
    bool CheckUpdate() override {
        UpdateCheckEnvironment env;
        env.catalogPath = ReleaseCatalogPath();
        env.programFolder = ProgramFolder();
        env.downloadCatalog = [](const std::string& path, std::string& base) {
            return WebServerInterface::GetInstance().DownloadReleaseCatalog(path, base);
        };
        auto mailbox = mailbox_;
        auto cancelled = cancelled_;
        env.prompt = [mailbox, cancelled](const UpdatePromptInfo& info) {
            const std::optional<int> answer = mailbox->Call<int>(
                [info] {
                    CVersionDlg prompt;
                    prompt.version = info.version;
                    prompt.description = info.description;
                    prompt.forced = info.forced;
                    prompt.updateAvailable = info.updateAvailable;
                    return static_cast<int>(prompt.DoModal());
                },
                *cancelled);
            return answer.value_or(0);
        };
        env.tell = [](const std::string& text, const std::string& caption) {
            ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
        };
        env.quit = quit_;
        return RunUpdateCheck(env, true);
    }
    void StopSip(const PreferenceSetting& settings) override {
        Post([settings](LogonDlg& d) {
            SIP_Control& sip = d.core_.Sip();
            sip.SetServerAddress(ParseIpv4(std::string_view(settings.SipServerIp)).value_or(0),
                                 settings.SipServerPort);
            sip.SetListenAddress(
                settings.LocalSipPort,
                ParseIpv4(std::string_view(GetLocalAddressList().GetCurrentLocalIp())).value_or(0));
            sip.StopModule();
        });
    }
    void StartSip() override {
        Post([](LogonDlg& d) { d.core_.Sip().StartModule(); });
    }
    void StartRegistration() override {
        Post([](LogonDlg& d) {
            SIP_Control& sip = d.core_.Sip();
            if (sip.IsRegistered() && sip.HasActiveLine()) {
                return;
            }
            if (sip.IsRegistered()) {
                sip.SetAuthorize(true);
                d.core_.SendSipCommand(SipCommand::e_cmd_reset_register_state);
                d.core_.SendSipCommand(SipCommand::e_cmd_deregister);
                sip.SetAuthorize(false);
            } else {
                d.core_.SendRegister();
            }
        });
    }
    void ShowLoginFailure(int result) override {
        switch (result) {
            case 1:
            case e_login_bad_credentials:
                ShowMessageBox("登录失败，请检查账号和密码是否正确。", kLoginFailedCaption,
                               MB_OK | MB_ICONERROR);
                break;
            case e_login_updating:
                return;
            case e_login_refused_by_server:
                ShowMessageBox("登录失败，服务器返回错误。", kLoginFailedCaption, MB_OK | MB_ICONERROR);
                break;
            default:
                if (ShowMessageBox("登录失败，无法连接到服务器。是否启用故障诊断程序？", kLoginFailedCaption,
                                   MB_YESNO | MB_ICONQUESTION) == IDYES) {
                    Post([](LogonDlg& d) { d.ShowDiagnosis(); });
                }
                break;
        }
        Post([](LogonDlg& d) { d.SetBusy(false); });
    }

private:
    template <typename F>
    void Post(F work) {
        if (cancelled_->load()) {
            return;
        }
        LogonDlg* dlg = dlg_;
        const unsigned generation = generation_;
        auto cancelled = cancelled_;
        // A cancelled login (the dialog's destructor cancels too) drops its closures unrun.
        mailbox_->Post(UiTask{[dlg, generation, cancelled, work] {
            if (!cancelled->load() && dlg->generation_ == generation) {
                work(*dlg);
            }
        }});
    }

    LogonDlg* dlg_;  // used only in closures, which run only while the dialog exists
    std::shared_ptr<CoreMailbox> mailbox_;
    std::function<void()> quit_;  // ends the run from this worker
    unsigned generation_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};

LogonDlg::LogonDlg(AppCore& core) : CBitmapDialog(134), core_(core) {
    setWindowTitle(QString::fromUtf8("QuilloBrindle"));
    resize(290, 520);
    diagnoseDlg_ = std::make_unique<CDiagnoseDlg>(core_.SharedMailbox(), MakeDiagnoseActions(), this);

    minimiseButton_.CreateControl(this, 1003, QRect(225, 6, 25, 20));
    closeButton_.CreateControl(this, 1004, QRect(249, 6, 35, 20));
    imageButton1036_.CreateControl(this, 1036, QRect(20, 40, 250, 110));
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
    busyPicture_.CreateControl(this, 1074, QRect(23, 187, 237, 287), false);
    adPicture_.CreateControl(this, 1073, QRect(25, 436, 240, 60));
    // Enter in either box logs in, as the login button does.
    QObject::connect(&accountEdit_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
    QObject::connect(&passwordEdit_, &QLineEdit::returnPressed, this, [this] { OnLogin(); });
}

DiagnoseActions LogonDlg::MakeDiagnoseActions() {
    DiagnoseActions actions;
    actions.takeInput = [this] {
        StoreInputs();
        diagnose::DiagnoseInput input;
        input.phoneMode = phoneMode_;
        input.accountText = accountText_;
        input.phoneText = phoneText_;
        input.passwordText = passwordText_;
        input.settings = core_.Settings();
        return input;
    };
    actions.applyLogin = [this](const LoginReplyCopy& reply) { ApplyLoginReply(reply); };
    actions.startWorker = [this](std::function<void()> job, std::function<void()> cancel) {
        core_.LoginThreads().Start(std::move(job), std::move(cancel));
    };
    actions.restartSipAndRegister = [this](const PreferenceSetting& s, const std::string& primary,
                                           const std::string& alternate) {
        PreferenceSetting& t = core_.Settings();
        AdoptSipFields(t, s);
        primarySipServer_ = primary;
        alternateSipServer_ = alternate;
        currentSipServer_ = primary;
        SIP_Control& sip = core_.Sip();
        sip.SetServerAddress(ParseIpv4(std::string_view(t.SipServerIp)).value_or(0), t.SipServerPort);
        sip.SetListenAddress(
            t.LocalSipPort,
            ParseIpv4(std::string_view(GetLocalAddressList().GetCurrentLocalIp())).value_or(0));
        RestartSipAndRegister();
    };
    return actions;
}

LogonDlg::~LogonDlg() {
    // The worker ends by itself without touching this dialog: its closures are dropped here.
    if (loginCancel_) {
        loginCancel_->store(true);
    }
    adPicture_.Stop();
    busyPicture_.Stop();
}

BOOL LogonDlg::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    dragAnywhere = TRUE;  // a click anywhere moves the window
    SetBitmap(223);
    keyColor = 255;
    regionFromBitmap = TRUE;
    UpdateWindowRegion();
    KeepBitmapOnlyWhileShown();

    PreferenceSetting& settings = core_.Settings();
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

    PlayAd();
    WebServerInterface::GetInstance().SetCredentials(settings.UserName, settings.CellPhone,
                                                     settings.Password);
    return TRUE;
}

void LogonDlg::ApplyLoginReply(const LoginReplyCopy& reply) {
    core_.SetUserOffer(reply.userOffer);
    core_.Settings().UserName = reply.accountId;
    SetAccountTexts(reply.accountId, reply.phone);
    ImLoginSettings im = core_.ImLogin();
    if (!reply.accountId.empty() && !reply.password.empty()) {
        im.account = reply.accountId;
        im.password = reply.password;
    }
    if (!reply.xmppHost.empty()) {
        im.host = reply.xmppHost;
        im.port = reply.xmppPort;
    }
    core_.SetImLogin(im);
}

void LogonDlg::ShowDiagnosis() {
    diagnoseDlg_->Create();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        diagnoseDlg_->move(screen->availableGeometry().center() - diagnoseDlg_->rect().center());
    }
    diagnoseDlg_->raise();
    diagnoseDlg_->activateWindow();
}

void LogonDlg::StoreInputs() {
    PreferenceSetting& settings = core_.Settings();
    passwordText_ = passwordEdit_.GetText();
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
}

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

void LogonDlg::OnSavePasswordClicked() {
    PreferenceSetting& settings = core_.Settings();
    settings.RememberPassword = savePasswordCheck_.GetCheck();
    if (settings.RememberPassword) {
        settings.Password = passwordEdit_.GetText();
    }
}

void LogonDlg::OnLogin() {
    if (passwordEdit_.GetText().empty() || accountEdit_.GetText().empty()) {
        return;
    }
    StoreInputs();
    if (busy_) {
        if (loginCancel_) {
            loginCancel_->store(true);
        }
        ++generation_;
        SetBusy(false);
        return;
    }
    ++generation_;
    LoginInput input;
    input.phoneMode = phoneMode_;
    input.accountText = accountText_;
    input.phoneText = phoneText_;
    input.passwordText = passwordText_;
    input.settings = core_.Settings();
    input.primarySipServer = primarySipServer_;
    input.alternateSipServer = alternateSipServer_;
    loginCancel_ = std::make_shared<std::atomic<bool>>(false);
    auto host = std::make_shared<Host>(*this, generation_, loginCancel_);
    LoginWorker::Start(std::make_shared<LoginWorker>(host, std::move(input), core_.Media(), loginCancel_),
                       core_.LoginThreads());
    SetBusy(true);
}

void LogonDlg::SetBusy(bool busy) {
    busy_ = busy;
    if (busy) {
        loginButton_.SetBitmaps(SkinModule(), 2513, 2514, 2515, RGB(0, 0, 0));
    } else {
        loginButton_.SetBitmaps(SkinModule(), 2510, 2511, 2512, RGB(0, 0, 0));
    }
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
    for (CWnd* input :
         std::initializer_list<CWnd*>{&accountCaption_, &accountEdit_, &passwordEdit_, &saveAccountCheck_,
                                      &savePasswordCheck_, &passwordCaption_, &registerLink_, &forgotLink_}) {
        input->ShowWindow(busy ? SW_HIDE : SW_SHOW);
    }
    loginButton_.Invalidate();
}

void LogonDlg::SetStatusText(const std::string& text) {
    if (statusLabel_.IsWindowVisible()) {
        statusLabel_.SetText(text);
    }
}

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

void LogonDlg::showEvent(QShowEvent* event) {
    CBitmapDialog::showEvent(event);
    if (!adPicture_.IsPrepared()) {
        PlayAd();
    }
}

void LogonDlg::SetAccountTexts(const std::string& account, const std::string& phone) {
    accountText_ = account;
    phoneText_ = phone;
}

bool LogonDlg::CheckUpdate(bool duringLogin) {
    UpdateCheckEnvironment env;
    env.catalogPath = ReleaseCatalogPath();
    env.programFolder = ProgramFolder();
    env.downloadCatalog = [](const std::string& path, std::string& base) {
        return WebServerInterface::GetInstance().DownloadReleaseCatalog(path, base);
    };
    env.prompt = [](const UpdatePromptInfo& info) {
        CVersionDlg prompt;
        prompt.version = info.version;
        prompt.description = info.description;
        prompt.forced = info.forced;
        prompt.updateAvailable = info.updateAvailable;
        return static_cast<int>(prompt.DoModal());
    };
    env.tell = [](const std::string& text, const std::string& caption) {
        ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
    };
    env.quit = core_.QuitRequest();
    return RunUpdateCheck(env, duringLogin);
}

void LogonDlg::ShowFailureBox(const std::string& text, const std::string& caption) {
    if (ShowMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ShowDiagnosis();
    }
}

void LogonDlg::OnRegisterFailed(int code) {
    show();
    const bool wasBusy = busy_;
    SetBusy(false);
    if (wasBusy) {
        ShowFailureBox("登录失败，服务器返回错误。是否启动故障诊断程序？", kRegisterFailedCaption);
    } else {
        LogError("LogonDlg::OnRegisterFailed()", "Registration failed with " + std::to_string(code));
        diagnoseDlg_->ReportRegisterResult(code);
    }
}

void LogonDlg::RestartSipAndRegister() {
    SIP_Control& sip = core_.Sip();
    sip.StopModule();
    const unsigned generation = generation_;
    // The module's socket needs a moment to go; the UI thread does not sleep for it.
    QTimer::singleShot(1000, this, [this, generation] {
        if (generation != generation_) {
            return;
        }
        core_.Sip().StartModule();
        core_.SendRegister();
    });
}

void LogonDlg::OnRegisterNoResponse() {
    show();
    PreferenceSetting& settings = core_.Settings();
    SIP_Control& sip = core_.Sip();
    bool wrapped = false;
    const std::string nextIp = GetLocalAddressList().NextLocalIp(wrapped);
    if (!wrapped) {
        sip.SetListenAddress(settings.LocalSipPort, ParseIpv4(std::string_view(nextIp)).value_or(0));
        RestartSipAndRegister();
        return;
    }
    SetStatusText("登录服务器没有响应，正在重试......");
    currentSipServer_ = currentSipServer_ == primarySipServer_ ? alternateSipServer_ : primarySipServer_;
    LoginProcessFlags& flags = GetLoginProcessFlags();
    if (flags.serverSwitched.load()) {
        if (busy_) {
            SetBusy(false);
            ShowFailureBox("登录失败，服务器没有响应。是否启动故障诊断程序？", kRegisterFailedCaption);
        } else {
            LogError("LogonDlg::OnRegisterNoResponse()", "The SIP servers do not answer.");
            diagnoseDlg_->ReportRegisterResult(888);
        }
        return;
    }
    flags.serverSwitched.store(true);
    settings.SetSipServerAddress(currentSipServer_);
    sip.SetServerAddress(ParseIpv4(std::string_view(settings.SipServerIp)).value_or(0),
                         settings.SipServerPort);
    sip.SetListenPort(settings.LocalSipPort);
    RestartSipAndRegister();
}

void LogonDlg::OnDiagnoseSucceeded() {
    hide();
    diagnoseDlg_->ReportRegisterResult(200);
}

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
            OpenSitePage(0, "/gg218a/");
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
    switch (static_cast<int>(wParam)) {
        case 1062:
            OnSignUp();
            return TRUE;
        case 1063:
            WebServerInterface::GetInstance().OpenFindPasswordPage();
            return TRUE;
        case 1064:
            OpenSitePage(8080, "/PLM.jar");
            return TRUE;
        case 1065: {
            CAbout about(core_.Account().SiteBase());
            about.DoModal();
            return TRUE;
        }
        default:
            return CBitmapDialog::OnNotify(wParam, lParam, result);
    }
}

void LogonDlg::OnSignUp() {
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
