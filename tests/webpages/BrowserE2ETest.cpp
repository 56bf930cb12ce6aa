// The embedded browser for real (Qt WebEngine in the page host, under Xvfb) in the program, against the
// simulated operator, kamailio and coturn on loopback: a user signs up in the sign-up page, logs
// in with the new account, and opens the community page and the tools tabs.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "app/MessageBoxService.h"
#include "app/PreferenceSetting.h"
#include "core/AppCore.h"
#include "core/dial/DialPanelHooks.h"
#include "mainwnd/LogonDlg.h"
#include "mainwnd/MainFrameDlg.h"
#include "tests/e2e/LoginEnvironment.h"
#include "tests/e2e/ProgramTestSupport.h"
#include "tests/webpages/PrivateXServer.h"
#include "ui/CTabCtrlWnd.h"
#include "webpages/BrowserFactory.h"
#include "webpages/HostedBrowserView.h"
#include "webpages/WebRegDlg.h"

extern char** environ;

namespace {

// Runs a script in the page and gives its result as text (empty after 30 s without one).
std::string Js(HostedBrowserView& view, const QString& script) {
    auto answer = std::make_shared<std::optional<std::string>>();
    view.RunScript(script.toStdString(), [answer](const std::string& v) { *answer = v; });
    WaitFor([&] { return answer->has_value(); });
    return answer->value_or(std::string());
}

// Until the script gives `expected`.
bool WaitForJs(HostedBrowserView& view, const QString& script, const std::string& expected) {
    return WaitFor([&] { return Js(view, script) == expected; });
}

int CountOps(const std::string& op, const std::string& listener = {}) {
    int n = 0;
    for (const opsim::LoggedRequest& r : g_env->sim().Log()) {
        n += r.op == op && (listener.empty() || r.listener == listener) ? 1 : 0;
    }
    return n;
}

// What the X server shows of the window (the engine draws there itself; a widget grab can lag a
// frame behind).
QImage OnScreen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

// Until the window's picture shows something other than `before` (the page was painted) and has
// text on it; then it is saved as build/screenshots/<name>.png.
template <typename Window>
void SavePainted(Window& window, const std::string& name, const QImage& before = {}) {
    QImage now;
    WaitFor([&] {
        now = OnScreen(window);
        if (now == before) {
            return false;
        }
        // Text inside the page's own area (the frame around it is dark too).
        QWidget* page = window.Browser() ? window.Browser()->Widget() : nullptr;
        const QRect area =
            page ? QRect(page->mapTo(&window, QPoint(8, 8)), page->size() - QSize(16, 16)) : now.rect();
        int dark = 0;
        for (int y = area.top(); y < area.bottom() && y < now.height(); y += 2) {
            for (int x = area.left(); x < area.right() && x < now.width(); x += 2) {
                dark += qGray(now.pixel(x, y)) < 96 ? 1 : 0;
            }
        }
        return dark > 50;
    });
    const QString folder = QStringLiteral(QUILLO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    now.save(folder + "/" + QString::fromStdString(name) + ".png");
}

template <typename Window>
HostedBrowserView* ViewIn(Window* window) {
    return window ? dynamic_cast<HostedBrowserView*>(window->Browser()) : nullptr;
}

class BrowserE2E : public ProgramTest {
protected:
    static void SetUpTestSuite() { SetBrowserFactory({}); }

    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_NO_FATAL_FAILURE(WriteSettings([](PreferenceSetting& s) { s.city = "北京"; }));
    }

    // Inside the sign-up dialog's modal run: checks that the page stays on its host, then signs up.
    // On any failure the dialog is closed so that the run returns.
    void DriveSignUp(const std::string& phone, const std::string& password) {
        WebRegDlg* dialog = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (dialog = dynamic_cast<WebRegDlg*>(QApplication::activeModalWidget())); }));
        struct CloseOnFailure {
            WebRegDlg* d;
            ~CloseOnFailure() {
                if (::testing::Test::HasFatalFailure() && d->isVisible()) {
                    d->EndDialog(IDCANCEL);
                }
            }
        } guard{dialog};
        HostedBrowserView* view = ViewIn(dialog);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitForJs(*view, "document.getElementById('phone') ? 'form' : ''", "form"));
        SavePainted(*dialog, "webpages_signup_form");

        // Elsewhere (the backup host, a local file) the page does not go; its own host it does.
        const std::string backup = g_env->webBackup();
        const int backupPagesBefore = CountOps("page:tools", backup);
        Js(*view, QString::fromStdString("location.href = 'http://" + backup + "/tools.html'; 1"));
        Js(*view, "location.href = 'file:///etc/hostname'; 1");
        Js(*view, "location.href = '/talkReg.jsp?f=probe'; 1");
        ASSERT_TRUE(WaitForJs(*view, "location.search + (document.getElementById('phone') ? '+form' : '')",
                              "?f=probe+form"));
        EXPECT_EQ(CountOps("page:tools", backup), backupPagesBefore);
        EXPECT_EQ(dialog->ResultPage(), "");

        const QImage blank = OnScreen(*dialog);
        Js(*view, QString::fromStdString("document.getElementById('phone').value = '" + phone +
                                         "'; document.getElementById('password').value = '" + password +
                                         "'; document.getElementById('password2').value = '" + password +
                                         "'; document.getElementById('nickname').value = '新朋友'; 1"));
        ASSERT_TRUE(WaitFor([&] { return OnScreen(*dialog) != blank; }));
        const QImage filled = OnScreen(*dialog);
        Js(*view, "document.getElementById('submit').click(); 1");
        ASSERT_TRUE(WaitFor([&] { return !dialog->ResultPage().empty(); }))
            << Js(*view, "document.body.innerText");
        EXPECT_TRUE(dialog->isVisible()) << "the confirmation stays readable for a while";
        SavePainted(*dialog, "webpages_signup_result", filled);
        // It closes by itself (timer 101).
        ASSERT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));
    }
};

TEST_F(BrowserE2E, NewUserSignsUpLogsInAndOpensCommunityAndToolsPages) {
    StartProgram();
    LogonDlg& logon = *main_->Logon();
    ASSERT_TRUE(logon.isVisible());
    // Up to the login dialog nothing of the browser is made or loaded.
    EXPECT_FALSE(IsPageHostStarted());

    // The sign-up link runs the page modally; the driver works inside that run.
    const std::string phone = "13900000077";
    const std::string password = "newpass7";
    QTimer::singleShot(0, [&] { DriveSignUp(phone, password); });
    logon.SendMessage(WM_NOTIFY, 1062);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(IsPageHostStarted());
    EXPECT_EQ(logon.AccountEdit().GetText(), phone);
    EXPECT_EQ(logon.PasswordEdit().GetText(), "");
    EXPECT_TRUE(logon.PhoneMode());
    EXPECT_TRUE(logon.SaveAccountCheck().GetCheck());
    EXPECT_TRUE(logon.SavePasswordCheck().GetCheck());

    // The new account logs in (web back end and SIP registrar).
    logon.PasswordEdit().SetText(password);
    logon.SendMessage(WM_COMMAND, MAKEWPARAM(1038, BN_CLICKED));
    ASSERT_TRUE(WaitFor([&] { return main_->RegistrationSuccesses() >= 1 && main_->isVisible(); }))
        << g_env->KamailioLog();

    // The weather reply gives the community page its address; the dial box's "show" shows it.
    ASSERT_TRUE(WaitFor([&] {
        CIndexDlg* page = main_->WebPages().CommunityPage();
        return page && page->PageUrl().find("%u5317%u4eac") != std::string::npos;
    }));
    ASSERT_TRUE(main_->Core().Dial().Hooks().showCommunityPage);
    main_->Core().Dial().Hooks().showCommunityPage(true);
    CIndexDlg* community = main_->WebPages().CommunityPage();
    HostedBrowserView* communityView = ViewIn(community);
    ASSERT_NE(communityView, nullptr);
    EXPECT_TRUE(WaitForJs(*communityView,
                          "document.getElementById('v1') ? document.getElementById('v1').textContent : ''",
                          "北京"));
    SavePainted(*community, "webpages_community_page");
    main_->Core().Dial().Hooks().showCommunityPage(false);
    EXPECT_FALSE(community->isVisible());

    // A click on the tools tab shows the tools page; a second click loads it again; a channel
    // tab shows the channel's own page.
    CTabCtrlWnd* strip = nullptr;
    for (QWidget* child : main_->findChildren<QWidget*>()) {
        strip = strip ? strip : dynamic_cast<CTabCtrlWnd*>(child);
    }
    ASSERT_NE(strip, nullptr);
    const auto tabNamed = [&](const std::string& text) -> TabItem* {
        for (const auto& tab : strip->Tabs()) {
            if (tab->text == text) {
                return tab.get();
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return tabNamed("社区") != nullptr; })) << "the channel reply's tab";
    strip->update();
    QApplication::processEvents();
    TabItem* toolsTab = tabNamed("工具");
    ASSERT_NE(toolsTab, nullptr);
    const int toolsBefore = CountOps("page:tools");
    QTest::mouseClick(strip, Qt::LeftButton, {}, toolsTab->hitRect.center());
    ASSERT_TRUE(
        WaitFor([&] { return main_->WebPages().ToolsPage() && ViewIn(main_->WebPages().ToolsPage()); }));
    CToolsDlg* tools = main_->WebPages().ToolsPage();
    HostedBrowserView* toolsView = ViewIn(tools);
    EXPECT_TRUE(WaitForJs(*toolsView, "document.getElementById('tools') ? 'tools' : ''", "tools"));
    EXPECT_TRUE(WaitFor([&] { return CountOps("page:tools") == toolsBefore + 1; }));
    SavePainted(*tools, "webpages_tools_page");
    QTest::mouseClick(strip, Qt::LeftButton, {}, toolsTab->hitRect.center());
    EXPECT_TRUE(WaitFor([&] { return CountOps("page:tools") == toolsBefore + 2; }));

    TabItem* channelTab = tabNamed("社区");
    ASSERT_NE(channelTab, nullptr);
    strip->ShowTabPage(channelTab);
    const QImage toolsPicture = OnScreen(*tools);
    EXPECT_TRUE(WaitForJs(*toolsView, "document.getElementById('channel') ? 'channel' : ''", "channel"));
    SavePainted(*tools, "webpages_channel_page", toolsPicture);
}

}  // namespace

int main(int argc, char** argv) {
    XServer x;
    if (x.Start()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // As root the program turns the browser's sandbox off by itself: leave that to it.
    if (geteuid() == 0) {
        ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    }
    return RunProgramTestsInEnvironment(argc, argv, "webpages_e2e_talk.log");
}
