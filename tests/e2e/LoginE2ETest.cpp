// The program logs in: the main window and the login dialog in process (offscreen) against the
// simulated operator, kamailio with digest authentication and coturn, all on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/Log.h"
#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/UpdateCheck.h"
#include "mainwnd/CVersionDlg.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "mainwnd/MainWindowMessages.h"
#include "mainwnd/dial/DialPanel.h"
#include "phonebook/ContactPanel.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/support/WindowChecks.h"
#include "ui/CTabCtrlWnd.h"
#include "ui/FileDialogService.h"
#include "ui/SharedResources.h"
#include "ui/SkinDraw.h"
#include "web/WebServerInterface.h"

namespace {

// What a person sees of the main window at once: every child inside its parent, every tab of the
// strip inside the strip with a caption that stands out from what is behind it, one tab drawn
// selected, the page selectors' pictures whole, and no key colour anywhere.
void ExpectWholeAndReadable(MainFrameDlg& main) {
    // One failure per child that leaves its parent, so a single run reports every misplaced
    // widget, not just the first.
    for (const std::string& outside : testsupport::ChildrenOutsideParents(main)) {
        ADD_FAILURE() << "outside its parent: " << outside;
    }
    // Any pixel still in the key colour means a transparent region was left undrawn somewhere in
    // the grabbed window.
    EXPECT_EQ(testsupport::KeyColourPixels(main.grab().toImage()), 0);
    CTabCtrlWnd* strip = nullptr;
    for (QWidget* child : main.findChildren<QWidget*>()) {
        // Once a strip is found it is kept, so this is the first tab strip among the window's
        // descendants; any later one is ignored.
        strip = strip ? strip : dynamic_cast<CTabCtrlWnd*>(child);
    }
    ASSERT_NE(strip, nullptr);
    // The strip as it shows inside the window (it draws over what the window painted beneath it).
    const QImage picture = main.grab(strip->geometry()).toImage();
    // At least three tabs are needed, one for each page selector checked below.
    ASSERT_GE(strip->Tabs().size(), 3u);
    EXPECT_NE(strip->CurrentTab(), nullptr) << "no tab drawn selected";
    for (const auto& tab : strip->Tabs()) {
        EXPECT_TRUE(strip->rect().contains(tab->rect))
            << tab->text << " at " << tab->rect.x() << "+" << tab->rect.width() << " of " << strip->width();
        // The caption area leaves out the tab's left part: it starts 50/128 of the way across and
        // 8 pixels down, so a tab at x=0 that is 128 wide is checked from x=50 to its bottom
        // right.
        const QRect caption(QPoint(tab->rect.left() + 50 * tab->rect.width() / 128, tab->rect.top() + 8),
                            tab->rect.bottomRight());
        // A selected tab must carry dark text and the others light text, each reaching a contrast
        // of at least 4.5 against what lies behind it.
        const QRgb ink = tab->selected ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        EXPECT_GE(testsupport::TextContrast(picture, caption, ink), 4.5)
            << tab->text << " in " << caption.x() << "," << caption.y() << " " << caption.width() << "x"
            << caption.height() << " of " << picture.width() << "x" << picture.height();
    }
    // Each page selector button is paired with its skin picture by the conditional below, and each
    // picture must load.
    for (int id : {1091, 1045, 1048}) {
        QImage normal;
        ASSERT_TRUE(LoadImageFromResource(SkinModule(),
                                          id == 1091   ? 3091
                                          : id == 1045 ? 3088
                                                       : 3148,
                                          normal));
        CWnd* button = main.GetDlgItem(id);
        ASSERT_NE(button, nullptr);
        // Only sizes are compared: the picture's rectangle, placed at the origin, must fit inside
        // the button's, or the selector crops it.
        EXPECT_TRUE(QRect(QPoint(0, 0), button->Widget()->size()).contains(normal.rect()))
            << "selector " << id << " cuts its picture";
    }
}

// Records the updater's start instead of starting it.
class RecordingLauncher : public UpdaterLauncher {
public:
    // Records the path and arguments and counts the calls; returning true reports a started
    // updater without running anything.
    bool Launch(const std::string& path, const std::vector<std::string>& args) override {
        program = path;
        arguments = args;
        ++launches;
        return true;
    }
    std::string program;
    std::vector<std::string> arguments;
    int launches = 0;
};

// Answers the update prompt when it appears, the way a user would, and remembers what it said.
class PromptAnswerer {
public:
    explicit PromptAnswerer(int answer) : answer_(answer) {
        // Every 50 ms the top-level widgets are scanned; the answered flag lets only the first
        // visible prompt be handled, its text and a screenshot taken before it is closed with the
        // preset answer.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* prompt = dynamic_cast<CVersionDlg*>(w);
                if (prompt && prompt->isVisible() && !answered_) {
                    answered_ = true;
                    message = prompt->MessageText();
                    SaveScreenshot(*prompt, "update_prompt");
                    prompt->EndDialog(answer_);
                }
            }
        });
        // Timer events arrive only while an event loop runs, so the prompt is answered whenever
        // the test or the prompt itself is processing events.
        timer_.start(50);
    }
    std::string message;
    bool answered() const { return answered_; }

private:
    int answer_;
    bool answered_ = false;
    // The timer is a member, so polling stops when the answerer goes out of scope at the end of
    // the test.
    QTimer timer_;
};

class LoginE2E : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // An unanswered REGISTER gives up after 0.7 s.
        ASSERT_NO_FATAL_FAILURE(WriteSettings([](PreferenceSetting& s) { s.T1 = 100; }));
        // Each test starts from a reset operator with no release announced, so an update prompt
        // appears only where a test announces one itself.
        g_env->ResetOperator();
        g_env->sim().WithState([](opsim::SimState& s) { s.release = opsim::SimRelease{}; });
    }
    void TearDown() override {
        ProgramTest::TearDown();
        // The update tests install a launcher that lives on their own stack, so it is unset again
        // once the program is gone.
        SetUpdaterLauncher(nullptr);
    }

    // Hides the base version so every test starts from the same point: login dialog shown, main
    // window still hidden.
    void StartProgram() {
        ProgramTest::StartProgram();
        ASSERT_NE(main_->Logon(), nullptr);
        ASSERT_TRUE(main_->Logon()->isVisible());
        ASSERT_FALSE(main_->isVisible());
    }
    // Success needs count registrations and the main window shown; count 2 therefore waits until
    // the first refresh has gone through.
    bool WaitRegistered(int count = 1, int timeoutMs = 20000) {
        return WaitFor([&] { return main_->RegistrationSuccesses() >= count && main_->isVisible(); },
                       timeoutMs);
    }
    // Any request boxes_ has recorded so far counts, so a box shown earlier in the same test also
    // matches this text.
    bool WaitForBox(const std::string& text, int timeoutMs) {
        return WaitFor(
            [&] {
                for (const MessageBoxRequest& r : boxes_.Requests()) {
                    if (r.text == text) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
};

TEST_F(LoginE2E, AccountLoginShowsMainWindowRefreshesAndExitDeregistersAndSaves) {
    StartProgram();
    SaveScreenshot(*main_->Logon(), "login_dialog");
    main_->Logon()->AccountEdit().SetText("10000001");
    main_->Logon()->PasswordEdit().SetText("quillo1");
    // Both boxes are ticked so that account and password are saved; the settings file is checked
    // for them at the end.
    main_->Logon()->SaveAccountCheck().click();
    main_->Logon()->SavePasswordCheck().click();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    EXPECT_FALSE(main_->Logon()->isVisible());
    EXPECT_EQ(main_->AccountLabelText(), "10000001");
    // The level name is the one the web interface learned at login, and the label must show it
    // inside "[ " and " ]".
    const std::string level = WebServerInterface::GetInstance().GetUserLevelName();
    EXPECT_FALSE(level.empty());
    EXPECT_EQ(main_->LevelLabelText(), "[ " + level + " ]");
    EXPECT_NE(main_->LevelBadgeImage(), 0);
    SaveScreenshot(*main_, "main_window");
    ExpectWholeAndReadable(*main_);

    // The phone-book page is up after login; a click on the dial tab brings the whole dial
    // panel, at the page rectangle, and marks that tab.
    EXPECT_EQ(main_->CurrentPage(), 1);
    EXPECT_EQ(main_->SelectedTabButton(), 1045);
    // A click is delivered the way the button itself would send it: WM_COMMAND with BN_CLICKED and
    // the button's handle in lParam.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(1091, BN_CLICKED),
                       HwndToLParam(main_->TabButton(1091).GetSafeHwnd()));
    EXPECT_EQ(main_->CurrentPage(), 0);
    EXPECT_EQ(main_->SelectedTabButton(), 1091);
    CDialog* dialPage = main_->pages[0];
    ASSERT_NE(dialPage, nullptr);
    ASSERT_NE(main_->GetDialPanel(), nullptr) << "the real dial panel is hosted, not a placeholder";
    // Page 0 must be the dial panel object itself, hosted in the main window at the page
    // rectangle.
    EXPECT_EQ(dialPage, dynamic_cast<CDialog*>(main_->GetDialPanel()));
    EXPECT_TRUE(dialPage->isVisible());
    EXPECT_EQ(dialPage->parentWidget(), main_.get());
    EXPECT_EQ(dialPage->geometry(), main_->pageRect);
    const QRegion outline = dialPage->mask();
    // An empty mask means the page is not clipped at all; any mask must be over 300 pixels tall to
    // hold the keypad.
    EXPECT_TRUE(outline.isEmpty() || outline.boundingRect().height() > 300) << "the keypad is cut off";
    SaveScreenshot(*main_, "main_window_dial_page");
    ExpectWholeAndReadable(*main_);

    // kamailio grants 12 s: the refresh timer registers again 7 s after each success.
    ASSERT_TRUE(WaitRegistered(2, 15000));
    EXPECT_TRUE(main_->isVisible());

    // Exit asks for confirmation through boxes_, so that question must be the last box recorded
    // before the program ends.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, BN_CLICKED));
    ASSERT_TRUE(WaitFor([&] { return main_->HasEnded(); }, 5000));
    ASSERT_FALSE(boxes_.Requests().empty());
    EXPECT_EQ(boxes_.Requests().back().text, "您将退出Quillo应用程序，是否继续？");
    // Deregistration shows in kamailio's log as this user's REGISTER with expires=0.
    EXPECT_TRUE(WaitFor(
        [] { return g_env->KamailioLog().find("user=10000001 expires=0") != std::string::npos; }, 5000))
        << g_env->KamailioLog();
    main_.reset();
    core_.reset();  // the core owns the settings and saves them
    // Reads back the settings file that the core wrote when it was destroyed.
    PreferenceSetting saved(data_->File("PRESET.DAT"));
    ASSERT_TRUE(saved.LoadPreferences());
    EXPECT_TRUE(saved.HasUserName);
    EXPECT_EQ(saved.UserName, "10000001");
    EXPECT_TRUE(saved.RememberPassword);
    EXPECT_EQ(saved.Password, "quillo1");
}

// While the login runs, the login button shows its busy pictures above the animation, and a click
// on it cancels: the dialog is idle again at once and no registration follows.
TEST_F(LoginE2E, TheBusyLoginButtonStaysOnTopAndCancels) {
    // The login request is trickled at 200 ms a step for two requests, so the dialog stays busy
    // long enough to be clicked.
    opsim::Override slow;
    slow.mode = opsim::Override::e_trickle;
    slow.trickleMs = 200;
    slow.count = 2;
    g_env->sim().SetOverride("json:1:2", slow);
    StartProgram();
    LogonDlg& logon = *main_->Logon();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(logon.IsBusy());
    QWidget& button = logon.LoginButton();
    ASSERT_TRUE(button.isVisible());
    const QPoint centre = button.geometry().center();
    // The widget under the button's centre must be the button itself, not an animation laid over
    // it.
    EXPECT_EQ(logon.childAt(centre), &button) << "the busy animation covers the login button";
    SaveScreenshot(logon, "login_dialog_busy");

    QTest::mouseClick(&button, Qt::LeftButton);
    // Checked straight after the click with no waiting: the cancel must take effect at once.
    EXPECT_FALSE(logon.IsBusy()) << "a click while busy cancels the login";
    EXPECT_TRUE(logon.AccountEdit().isVisible());
    g_env->sim().ClearOverrides();
    // The condition never holds, so this just lets 1.5 s pass, time for a late reply to register
    // had the cancel not taken.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(main_->RegistrationSuccesses(), 0) << "a cancelled login registers nothing";
    EXPECT_FALSE(logon.IsBusy());
}

// What the dial button shows is what the next call does: the stored mode after login, then each
// click of the round-arrows button switches both, and a call goes out the way the button said.
TEST_F(LoginE2E, TheDialButtonShowsTheModeTheNextCallUses) {
    {
        // As a first start writes it: calls go out over SIP.
        PreferenceSetting stored(data_->File("PRESET.DAT"));
        ASSERT_TRUE(stored.LoadPreferences());
        // CallType true is stored as SIP mode, which GetCallMode then reports as true.
        stored.CallType = true;
        ASSERT_TRUE(stored.SavePreferences());
    }
    StartProgram();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    auto* panel = dynamic_cast<DialPanel*>(main_->GetDialPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(main_->GetCallMode());
    EXPECT_TRUE(panel->ShownCallMode()) << "the button shows the SIP call the program makes";

    // Counts the call-back requests the simulator has logged so far.
    const auto callbacks = [] {
        int n = 0;
        for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
            n += r.op == "callback";
        }
        return n;
    };
    // Two clicks switch the mode away and back again, so both kinds of call are placed whichever
    // mode was stored.
    for (int click = 0; click < 2; ++click) {
        const bool before = main_->GetCallMode();
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(DialPanel::kCallModeId, BN_CLICKED), 0);
        ASSERT_NE(main_->GetCallMode(), before) << "click " << click;
        EXPECT_EQ(panel->ShownCallMode(), main_->GetCallMode()) << "click " << click;
        const int asked = callbacks();
        if (main_->GetCallMode()) {
            // Counts "REQ INVITE" in kamailio's log, searching again one character past each hit.
            const auto invites = [] {
                const std::string log = g_env->KamailioLog();
                std::size_t n = 0;
                for (std::size_t at = log.find("REQ INVITE"); at != std::string::npos;
                     at = log.find("REQ INVITE", at + 1)) {
                    ++n;
                }
                return n;
            };
            const std::size_t sent = invites();
            panel->Service().DialNumber("10000002");
            EXPECT_TRUE(WaitFor([&] { return invites() > sent; }, 10000)) << "a SIP call goes out";
            // A SIP call must not also ask the operator for a call-back.
            EXPECT_EQ(callbacks(), asked);
            // Hangs up and waits until no SIP line is active, so the next click starts from an
            // idle phone.
            panel->Service().EndCall(2);
            EXPECT_TRUE(WaitFor([&] { return !core_->Sip().HasActiveLine(); }, 10000));
        } else {
            // In call-back mode a dialled number must produce exactly one call-back request and no
            // SIP line.
            panel->Service().DialNumber("13800000002");
            EXPECT_TRUE(WaitFor([&] { return callbacks() == asked + 1; }, 10000))
                << "a call-back is asked for";
            EXPECT_FALSE(core_->Sip().HasActiveLine()) << "no SIP call in call-back mode";
        }
    }
}

TEST_F(LoginE2E, PhoneNumberLoginRegistersTheAccountOfThatPhone) {
    StartProgram();
    PressLogin("13800000001", "quillo1");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    // A phone number puts the dialog in phone mode, and the account shown is the one the operator
    // has for that phone.
    EXPECT_TRUE(main_->Logon()->PhoneMode());
    EXPECT_EQ(main_->AccountLabelText(), "10000001");
}

TEST_F(LoginE2E, WrongPasswordIsToldAndNothingRegisters) {
    StartProgram();
    PressLogin("10000001", "wrong");
    ASSERT_TRUE(WaitForBox("登录失败，请检查账号和密码是否正确。", 10000));
    EXPECT_TRUE(WaitFor([&] { return !main_->Logon()->IsBusy(); }, 2000));
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    EXPECT_FALSE(main_->isVisible());
}

TEST_F(LoginE2E, BackEndDownTriesTheBackupThenTellsTheUser) {
    // Both web listeners are down, and the log is cleared after start so it holds only what the
    // login asked for.
    g_env->sim().SetListenerUp(0, false);
    g_env->sim().SetListenerUp(1, false);
    StartProgram();
    g_env->sim().ClearLog();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitForBox("登录失败，无法连接到服务器。是否启用故障诊断程序？", 20000));
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    // Two attempts swapped the servers twice: the primary is the primary again.
    EXPECT_NE(WebServerInterface::GetInstance().GetJsonUrl().find(g_env->webPrimary()), std::string::npos);

    // The dialog must be idle again before the next PressLogin.
    ASSERT_TRUE(WaitFor([&] { return !main_->Logon()->IsBusy(); }, 2000));

    // With the backup up, the swap to it is what logs in.
    g_env->sim().SetListenerUp(1, true);
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    bool backupUsed = false;
    for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
        // Any logged request that reached the backup listener counts.
        backupUsed = backupUsed || r.listener == g_env->webBackup();
    }
    EXPECT_TRUE(backupUsed);
    // The successful login left the backup in front; the web interface is a single shared
    // instance, so the order is restored for later tests.
    WebServerInterface::GetInstance().SwapServers();
}

// A back end that announces a long answer and trickles it byte by byte: each login attempt ends
// at its deadline (3 s here) and is handled as an unanswered one.
TEST_F(LoginE2E, TricklingBackEndHitsTheDeadlineTriesTheBackupThenTellsTheUser) {
    // Lists, in order, which listener each login request reached.
    const auto loginListeners = [] {
        std::vector<std::string> listeners;
        for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
            if (r.op == "json:1:2") {
                listeners.push_back(r.listener);
            }
        }
        return listeners;
    };
    opsim::Override trickle;
    trickle.mode = opsim::Override::e_trickle;
    trickle.trickleMs = 200;
    trickle.count = 2;
    // A count of 2 makes both the primary's and the backup's login requests trickle.
    g_env->sim().SetOverride("json:1:2", trickle);
    StartProgram();
    g_env->sim().ClearLog();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitForBox("登录失败，无法连接到服务器。是否启用故障诊断程序？", 30000));
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    // Exactly two login requests: primary then backup, each cut off at the 3 s deadline that main
    // sets for logins.
    EXPECT_EQ(loginListeners(), (std::vector<std::string>{g_env->webPrimary(), g_env->webBackup()}));
    ASSERT_TRUE(WaitFor([&] { return !main_->Logon()->IsBusy(); }, 2000));

    // Only the primary trickles: the backup logs in.
    trickle.count = 1;
    g_env->sim().SetOverride("json:1:2", trickle);
    g_env->sim().ClearLog();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered(1, 30000)) << g_env->KamailioLog();
    const std::vector<std::string> tried = loginListeners();
    // Only the first two attempts are checked; further requests may follow.
    ASSERT_GE(tried.size(), 2u);
    EXPECT_EQ(tried[0], g_env->webPrimary());
    EXPECT_EQ(tried[1], g_env->webBackup());
    WebServerInterface::GetInstance().SwapServers();
}

TEST_F(LoginE2E, SilentSipServerTriesTheOtherServerThenTellsTheUser) {
    // Both SIP addresses point at the silent port, so no REGISTER gets any answer; with T1 at 100
    // each one gives up after 0.7 s.
    g_env->sim().WithState([](opsim::SimState& s) {
        s.servers.sip = "127.0.0.1:" + std::to_string(g_env->silentSipPort());
        s.servers.sipAlt = "127.0.0.1:" + std::to_string(g_env->silentSipPort());
    });
    StartProgram();
    PressLogin("10000001", "quillo1");
    const bool told = WaitForBox("登录失败，服务器没有响应。是否启动故障诊断程序？", 30000);
    // The working SIP server is restored before asserting, so a failure here does not leave later
    // tests pointed at the silent one.
    g_env->sim().WithState([](opsim::SimState& s) {
        s.servers.sip = "127.0.0.1:" + std::to_string(g_env->sipPort());
        s.servers.sipAlt = s.servers.sip;
    });
    ASSERT_TRUE(told);
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    EXPECT_FALSE(main_->isVisible());
    EXPECT_TRUE(main_->Logon()->isVisible());
}

TEST_F(LoginE2E, RefusedRegisterIsToldAsAServerError) {
    StartProgram();
    // This test relies on kamailio refusing this account's REGISTER, which must be reported as a
    // server error.
    PressLogin("10000003", "quillo3");
    ASSERT_TRUE(WaitForBox("登录失败，服务器返回错误。是否启动故障诊断程序？", 20000))
        << g_env->KamailioLog();
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
    EXPECT_FALSE(main_->Logon()->IsBusy());
}

TEST_F(LoginE2E, RecommendedUpdateDeclinedContinuesTheLogin) {
    g_env->sim().WithState([](opsim::SimState& s) {
        // A newer release is announced; declining its prompt must let the login go on with no
        // updater started.
        s.release.version = "2.0.112.1811";
        s.release.description = "修正\\@改进";
    });
    RecordingLauncher launcher;
    SetUpdaterLauncher(&launcher);
    PromptAnswerer answerer(IDCANCEL);
    StartProgram();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.message, "程序检测到新版本， 为了使您拥有更好的用户体验，推荐您升级到最新版本！");
    EXPECT_EQ(launcher.launches, 0);
}

TEST_F(LoginE2E, ForcedUpdateAcceptedStartsTheUpdaterAndEndsTheProgram) {
    // This release version makes the prompt a forced update, which ends the program once accepted.
    g_env->sim().WithState([](opsim::SimState& s) { s.release.version = "2.0.113.0"; });
    RecordingLauncher launcher;
    SetUpdaterLauncher(&launcher);
    PromptAnswerer answerer(IDOK);
    StartProgram();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitFor([&] { return main_->HasEnded(); }, 20000));
    EXPECT_EQ(answerer.message, "程序检测到新版本，目前版本已不可用，请升级！");
    ASSERT_EQ(launcher.launches, 1);
    // The real updater, in the program folder the build lays out.
    EXPECT_EQ(launcher.program, std::string(QUILLO_BINARY_DIR) + "/app/mendfast");
    EXPECT_EQ(::access(launcher.program.c_str(), X_OK), 0) << launcher.program;
    // Four arguments: /p with the path of the downloaded release catalog, then /d with an http
    // address.
    ASSERT_EQ(launcher.arguments.size(), 4u);
    EXPECT_EQ(launcher.arguments[0], "/p");
    EXPECT_EQ(launcher.arguments[1], data_->File("releaseCatalog"));
    EXPECT_EQ(launcher.arguments[2], "/d");
    EXPECT_NE(launcher.arguments[3].find("http://"), std::string::npos);
    EXPECT_EQ(main_->RegistrationSuccesses(), 0);
}

// The hostile operator: what the back end sends at login is what each reader must bound first:
// a release catalog 60,000 elements deep (TinyXML's recursion used to end the program at every
// login), JSON nested 100,000 levels, a JSON reply and advert pictures that never end. The
// program logs in, offers no update, stays up and answers, and its settings survive.
TEST_F(LoginE2E, AHostileOperatorLeavesTheProgramUpAndItsFilesWhole) {
    // This version would force an update if the catalog could be read.
    g_env->sim().WithState([](opsim::SimState& s) { s.release.version = "2.0.113.0"; });
    opsim::Override deepCatalog;
    // The catalog is nested 60,000 elements deep and one JSON reply 100,000 levels; another JSON
    // reply and the advert pictures never end.
    deepCatalog.body = opsim::DeepCatalogBody(60000);
    g_env->sim().SetOverride("get:catalog", deepCatalog);
    opsim::Override deepJson;
    deepJson.body = opsim::DeepJsonBody(100000);
    g_env->sim().SetOverride("json:20:1", deepJson);
    opsim::Override endless;
    endless.mode = opsim::Override::e_endless;
    g_env->sim().SetOverride("json:19:1", endless);
    g_env->sim().SetOverride("get:ad", endless);
    RecordingLauncher launcher;
    SetUpdaterLauncher(&launcher);
    PromptAnswerer answerer(IDOK);

    StartProgram();
    // Ticks saving the account so the settings file can be checked after the program ends.
    main_->Logon()->SaveAccountCheck().click();
    PressLogin("10000001", "quillo1");
    ASSERT_TRUE(WaitRegistered(1, 30000)) << g_env->KamailioLog();
    bool catalogServed = false;
    for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
        catalogServed = catalogServed || r.op == "get:catalog";
    }
    EXPECT_TRUE(catalogServed);
    // The catalog was served but could not be read, so no prompt may appear and nothing may be
    // launched.
    EXPECT_FALSE(answerer.answered()) << "an unreadable catalog offers nothing";
    EXPECT_EQ(launcher.launches, 0);
    // access gives -1 when the file is absent: a picture that never ended must not be left on
    // disk.
    EXPECT_EQ(::access(data_->File("ad_pics/ad1.gif").c_str(), F_OK), -1)
        << "a picture that never ends is not kept";

    // It answers: a page change is handled at once, and the registration is refreshed.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(1091, BN_CLICKED),
                       HwndToLParam(main_->TabButton(1091).GetSafeHwnd()));
    EXPECT_EQ(main_->CurrentPage(), 0);
    // A second registration shows the refresh timer still runs after the hostile replies.
    ASSERT_TRUE(WaitRegistered(2, 15000));

    main_->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EXIT_PROGRAM, BN_CLICKED));
    ASSERT_TRUE(WaitFor([&] { return main_->HasEnded(); }, 5000));
    main_.reset();
    core_.reset();
    PreferenceSetting saved(data_->File("PRESET.DAT"));
    ASSERT_TRUE(saved.LoadPreferences());
    EXPECT_EQ(saved.UserName, "10000001");
}

// The group id the simulator keeps a contact of that name in (0: none), and the contact.
int SimGroupOf(const std::string& account, const std::string& name, opsim::SimContact* found = nullptr) {
    // Stays 0 when no group of the account holds a contact of that name; if several match, the
    // last one scanned wins.
    int group = 0;
    g_env->sim().WithState([&](opsim::SimState& s) {
        for (const auto& [gid, contacts] : s.FindAccount(account)->groups) {
            for (const opsim::SimContact& c : contacts) {
                if (c.name == name) {
                    group = gid;
                    if (found) {
                        *found = c;
                    }
                }
            }
        }
    });
    return group;
}

// Returns the first row with that name in group order, with its group when asked for, or null when
// there is none.
ContactItem* RowNamed(ContactGroupModel& book, const std::string& name, ContactGroupItem** group = nullptr) {
    for (const auto& g : book.Groups()) {
        for (const auto& row : g->contacts) {
            if (row->record.name == name) {
                if (group) {
                    *group = g.get();
                }
                return row.get();
            }
        }
    }
    return nullptr;
}

std::size_t ContactCount(ContactGroupModel& book) {
    std::size_t n = 0;
    for (const auto& g : book.Groups()) {
        n += g->contacts.size();
    }
    return n;
}

// Selects a contact's row the way a click does.
void SelectRow(ContactGroupModel& book, const std::string& name) {
    ContactGroupItem* group = nullptr;
    ContactItem* row = RowNamed(book, name, &group);
    ASSERT_NE(row, nullptr) << name;
    // The group is opened and laid out so RowTop gives the row's real position.
    group->expanded = true;
    book.Layout();
    // The row's index within its group, counted until the pointer matches.
    int index = 0;
    for (const auto& r : group->contacts) {
        if (r.get() == row) {
            break;
        }
        ++index;
    }
    // A hit one pixel below the row's top selects it, as a click there would.
    group->HitTest(group->RowTop(index) + 1);
    book.SelectGroup(group);
}

TEST_F(LoginE2E, PhoneBookIsDownloadedAndItsChangesReachTheOperatorAndSurviveANewLogin) {
    const std::string account = "10000002";
    StartProgram();
    PressLogin(account, "quillo2");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    ContactPanel* panel = main_->GetContactPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(main_->pages[1], panel);
    ContactGroupModel& book = panel->Model();
    // Waits for at least three contacts to arrive from the operator.
    ASSERT_TRUE(WaitFor([&] { return ContactCount(book) >= 3; }, 30000));
    EXPECT_NE(RowNamed(book, "张三"), nullptr);
    EXPECT_EQ(book.FindGroupById(4)->contacts.front()->record.name, "陈老师");
    EXPECT_EQ(book.FindGroupById(5)->contacts.front()->record.name, "网友小周");

    // Shown with its groups open and a row hovered.
    main_->SendMessage(WM_COMMAND, MAKEWPARAM(1045, BN_CLICKED),
                       HwndToLParam(main_->TabButton(1045).GetSafeHwnd()));
    // Groups 2, 4 and 5 are opened for the screenshot.
    for (int id : {2, 4, 5}) {
        book.FindGroupById(id)->expanded = true;
    }
    CContGrpWnd& groups = panel->GroupWindow();
    groups.grab();
    // The hover point is 60 pixels in and 11 below the top of group 4's first row.
    const QPoint hover(60, book.FindGroupById(4)->RowTop(0) + 11);
    QMouseEvent move(QEvent::MouseMove, hover, groups.mapToGlobal(hover), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&groups, &move);
    EXPECT_TRUE(book.FindGroupById(4)->contacts.front()->hovered);
    SaveScreenshot(*main_, "main_window_phone_book");

    // Add: shown once the operator's reply is merged.
    book.SelectGroup(book.FindGroupById(3));
    // The dialog is never run modally: the hook creates it, fills it in, presses OK and reports
    // IDOK.
    panel->runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        dialog.NameBox().setText(QString::fromUtf8("新同事"));
        dialog.NumberBox().setText("13911112222");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    panel->RunCommand(ContactPanel::kNewCommand);
    ASSERT_TRUE(WaitFor([&] { return RowNamed(book, "新同事") != nullptr; }, 30000));
    // The operator must keep the contact in group 3, the group selected before the command.
    EXPECT_EQ(SimGroupOf(account, "新同事"), 3);
    EXPECT_TRUE(book.IsNumberInPhoneBook("13911112222"));

    // Modify.
    SelectRow(book, "新同事");
    panel->runContactDialog = [](NewContactDlg& dialog) {
        dialog.Create();
        dialog.EmailBox().setText("colleague@example.com");
        dialog.OnOK();
        return INT_PTR(IDOK);
    };
    panel->RunCommand(ContactPanel::kModifyCommand);
    opsim::SimContact changed;
    ASSERT_TRUE(WaitFor(
        [&] {
            return SimGroupOf(account, "新同事", &changed) == 3 && changed.email == "colleague@example.com";
        },
        30000));

    // Move by dragging the row onto 家人 (1).
    SelectRow(book, "新同事");
    // Only group 3 stays open, so the drag starts on its first row, corrected for the window's
    // scroll position.
    for (const auto& g : book.Groups()) {
        g->expanded = g->id == 3;
    }
    groups.grab();
    const QPoint source(60, book.FindGroupById(3)->RowTop(0) + 11 - groups.ScrollPosition());
    QTest::mousePress(&groups, Qt::LeftButton, {}, source);
    // Waits until the press has armed a drag.
    ASSERT_TRUE(WaitFor([&] { return groups.DragArmed(); }, 30000));
    // A 4-pixel move with the left button held starts the drag; Layout then updates the group
    // positions before the release lands 10 pixels into group 1.
    QMouseEvent drag(QEvent::MouseMove, source + QPoint(0, 4), groups.mapToGlobal(source), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&groups, &drag);
    book.Layout();
    QTest::mouseRelease(&groups, Qt::LeftButton, {}, QPoint(60, book.FindGroupById(1)->top + 10));
    ContactGroupItem* movedTo = nullptr;
    ASSERT_NE(RowNamed(book, "新同事", &movedTo), nullptr);
    EXPECT_EQ(movedTo->id, 1);
    ASSERT_TRUE(WaitFor([&] { return SimGroupOf(account, "新同事") == 1; }, 30000));

    // Export, delete, import again.
    testsupport::TempDir files;
    ScriptedFileDialogService dialogs;
    SetFileDialogService(&dialogs);
    // Two names are queued for the same file: the export takes the first and the import the
    // second.
    dialogs.QueueFileName(files.File("book.csv"));
    dialogs.QueueFileName(files.File("book.csv"));
    panel->RunCommand(ContactPanel::kExportCommand);
    SelectRow(book, "网友小周");
    panel->RunCommand(ContactPanel::kDeleteCommand);  // the question is answered Yes
    EXPECT_EQ(RowNamed(book, "网友小周"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return SimGroupOf(account, "网友小周") == 0; }, 30000));
    panel->RunCommand(ContactPanel::kImportLocalCommand);
    SetFileDialogService(nullptr);
    // The import must put the deleted contact back at the operator in group 5.
    ASSERT_TRUE(WaitFor([&] { return SimGroupOf(account, "网友小周") == 5; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return RowNamed(book, "网友小周") != nullptr; }, 30000));

    // A call from a row goes to the dial page.
    SelectRow(book, "陈老师");
    // Calling from a row must switch to the dial page.
    panel->RunCommand(ContactPanel::kCallCommand);
    EXPECT_EQ(main_->CurrentPage(), 0);

    // A new login shows what the operator kept.
    main_.reset();
    core_.reset();
    StartProgram();
    PressLogin(account, "quillo2");
    ASSERT_TRUE(WaitRegistered()) << g_env->KamailioLog();
    ContactGroupModel& again = main_->GetContactPanel()->Model();
    // After the new login both contacts come back from the operator, the moved one still in group
    // 1 with its new email.
    ASSERT_TRUE(WaitFor([&] { return RowNamed(again, "新同事") && RowNamed(again, "网友小周"); }, 30000));
    ContactGroupItem* group = nullptr;
    RowNamed(again, "新同事", &group);
    EXPECT_EQ(group->id, 1);
    EXPECT_EQ(RowNamed(again, "新同事")->record.email, "colleague@example.com");
}

}  // namespace

// The login deadline of 3 s is set in the environment before the tests run; the trickling tests
// depend on it.
int main(int argc, char** argv) {
    return RunProgramTestsInEnvironment(argc, argv, "login_e2e_talk.log",
                                        [](LoginEnvironment&, std::string&) {
                                            ::setenv("QUILLO_WEB_DEADLINES", "login=3", 1);
                                            return true;
                                        });
}
