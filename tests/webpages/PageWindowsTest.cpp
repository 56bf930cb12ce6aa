// The three page windows over the recording browser: what they load and when, and the sign-up
// page's hand-back and self-closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <thread>

#include "webpages/BrowserFactory.h"
#include "webpages/CIndexDlg.h"
#include "webpages/CToolsDlg.h"
#include "webpages/RecordingBrowserView.h"
#include "webpages/WebPageWindows.h"
#include "webpages/WebRegDlg.h"

namespace {

constexpr const char* kSite = "http://127.0.0.1:18085";
const std::string kSuccessPage = "<p>result=success</p><p>value=10000004 value=13900000001 </p>";

// Polls done() until it holds or 30 seconds pass, returning false on timeout. Each round lets Qt
// handle events for up to 20 ms and then sleeps 2 ms, so queued hides and deferred loads get a
// chance to run. A condition that already holds returns true without processing any events.
bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each test installs a factory that records every browser the windows make into its own made, and
// TearDown installs an empty factory, so browsers made in one test do not show up in another
// test's list.
class PageWindows : public ::testing::Test {
protected:
    void SetUp() override { SetBrowserFactory(RecordingBrowserFactory(made)); }
    void TearDown() override { SetBrowserFactory({}); }
    RecordingBrowsers made;
};

// The sign-up address is the site plus the fixed path with an empty f parameter. The view must be
// confined to its first host and have a handler for addresses that open outside it.
TEST_F(PageWindows, SignUpPageLoadsTheSignUpAddressConfinedToItsHost) {
    WebRegDlg dialog(kSite);
    dialog.Create();
    RecordingBrowserView* view = made.Last();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->loads, std::vector<std::string>{std::string(kSite) + "/talkReg.jsp?f="});
    EXPECT_TRUE(view->policy.confineToFirstHost);
    EXPECT_TRUE(view->policy.openOutside != nullptr);
    dialog.hide();
}

// Only a successful load whose body carries the success mark is kept and starts the close timer.
// The dialog stays open until the timer fires, and the kept page outlives the close.
TEST_F(PageWindows, SuccessPageIsKeptAndClosesTheDialogWhenTimer101Fires) {
    WebRegDlg dialog(kSite);
    dialog.Create();
    RecordingBrowserView* view = made.Last();
    ASSERT_NE(view, nullptr);
    // A page without the mark starts nothing.
    view->FinishLoad("<form>sign up</form>");
    EXPECT_FALSE(dialog.HasTimer(WebRegDlg::kCloseTimer));
    EXPECT_EQ(dialog.ResultPage(), "");
    // A failed load with the mark in its (old) body starts nothing either.
    view->FinishLoad(kSuccessPage, false);
    EXPECT_FALSE(dialog.HasTimer(WebRegDlg::kCloseTimer));

    view->FinishLoad(kSuccessPage);
    EXPECT_EQ(dialog.ResultPage(), kSuccessPage);
    ASSERT_TRUE(dialog.HasTimer(WebRegDlg::kCloseTimer));
    EXPECT_TRUE(dialog.isVisible()) << "the user gets time to read the confirmation";

    // Sending WM_TIMER with the timer's id makes the dialog act as though the timer elapsed,
    // without any waiting. The timer must be gone afterwards.
    dialog.SendMessage(WM_TIMER, WebRegDlg::kCloseTimer);
    EXPECT_FALSE(dialog.HasTimer(WebRegDlg::kCloseTimer));
    // The dialog may hide through the event loop rather than at once, so visibility is polled.
    EXPECT_TRUE(WaitFor([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.ResultPage(), kSuccessPage);
}

// A second success page overwrites the first, and the close timer is still pending afterwards.
TEST_F(PageWindows, ALaterSuccessPageReplacesTheKeptOneAndRestartsTheWait) {
    WebRegDlg dialog(kSite);
    dialog.Create();
    RecordingBrowserView* view = made.Last();
    ASSERT_NE(view, nullptr);
    view->FinishLoad(kSuccessPage);
    ASSERT_TRUE(dialog.HasTimer(WebRegDlg::kCloseTimer));
    const std::string second = "<p>result=success</p><p>value=10000005 value=13900000002 </p>";
    view->FinishLoad(second);
    EXPECT_EQ(dialog.ResultPage(), second);
    EXPECT_TRUE(dialog.HasTimer(WebRegDlg::kCloseTimer));
    dialog.hide();
}

TEST_F(PageWindows, RunWebRegistrationReturnsNothingWhenClosedBeforeSuccess) {
    // Inside the modal run: a page without success, then the close button.
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(WaitFor([this] { return made.Last() != nullptr; }));
        // A load without the success mark keeps nothing, so closing afterwards yields an empty
        // result.
        made.Last()->FinishLoad("<p>result=fail</p> value=a value=b ");
        auto* dialog = dynamic_cast<WebRegDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Command 1004 is the dialog's close button.
        dialog->SendMessage(WM_COMMAND, 1004);
    });
    EXPECT_EQ(RunWebRegistration("http://127.0.0.1:8085", nullptr), "");
}

TEST_F(PageWindows, RunWebRegistrationHandsBackTheSuccessPage) {
    QTimer::singleShot(0, [this] {
        ASSERT_TRUE(WaitFor([this] { return made.Last() != nullptr; }));
        made.Last()->FinishLoad(kSuccessPage);
        auto* dialog = dynamic_cast<WebRegDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->HasTimer(WebRegDlg::kCloseTimer));
        dialog->SendMessage(WM_TIMER, WebRegDlg::kCloseTimer);
    });
    EXPECT_EQ(RunWebRegistration("http://127.0.0.1:8085", nullptr), kSuccessPage);
}

// The browser is made on the first show. A show before SetPageUrl loads nothing. Setting the
// address alone loads nothing either; each later show loads it once.
TEST_F(PageWindows, CommunityPageLoadsItsAddressOnEveryShowingAndNothingBeforeIt) {
    CIndexDlg page(kSite);
    EXPECT_EQ(made.Last(), nullptr) << "no browser before the page is shown";
    page.show();
    RecordingBrowserView* view = made.Last();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->loads.empty()) << "showing before the address is set loads nothing";

    page.SetPageUrl("10000001", "北京", "晴");
    EXPECT_TRUE(view->loads.empty()) << "setting the address does not load it";
    // Non-ASCII characters are encoded as %u plus their UTF-16 code in hex, joined by commas after
    // the account. For example, 北京 becomes %u5317%u4eac.
    const std::string url =
        std::string(kSite) + "/mini.do?operate=getVMini&accounts=10000001,%u5317%u4eac,%u6674";
    EXPECT_EQ(page.PageUrl(), url);
    page.hide();
    page.show();
    page.hide();
    page.show();
    EXPECT_EQ(view->loads, (std::vector<std::string>{url, url}));
    EXPECT_EQ(made.views.size(), 1u) << "one browser for the window's life";
    page.hide();
}

TEST_F(PageWindows, CommunityPageButtonsHideAndMinimise) {
    CIndexDlg page(kSite);
    page.show();
    // Command 1003 minimises the page and 1004 hides it.
    page.SendMessage(WM_COMMAND, 1003);
    EXPECT_TRUE(page.isMinimized());
    page.showNormal();
    page.SendMessage(WM_COMMAND, 1004);
    EXPECT_FALSE(page.isVisible());
}

// Every tab selection reloads, even of the same address. A path starting with "/" is joined to the
// site, while a full address is loaded as given. The tools view has no scroll bars and is not
// confined to its first host.
TEST_F(PageWindows, ToolsTabSelectedTwiceLoadsTwiceAndChannelsLoadTheirOwnAddress) {
    QWidget anchor;
    WebPageWindows windows([] { return std::string(kSite); }, &anchor);
    // The tab strip hides the tools page when it starts on the chat tab: nothing is made.
    windows.ShowToolsPage(false);
    EXPECT_EQ(windows.ToolsPage(), nullptr);
    EXPECT_TRUE(made.views.empty());

    // A tab selection: the address, then the page is shown.
    const auto select = [&](const std::string& url) {
        windows.OpenToolsUrl(url);
        windows.ShowToolsPage(true);
    };
    select("/tools.html");
    ASSERT_NE(made.Last(), nullptr);
    RecordingBrowserView& view = *made.Last();
    const std::string tools = std::string(kSite) + "/tools.html";
    EXPECT_EQ(view.loads, std::vector<std::string>{tools});
    select("/tools.html");
    EXPECT_EQ(view.loads, (std::vector<std::string>{tools, tools}));
    select("http://127.0.0.1:18085/community.html");
    EXPECT_EQ(view.loads.back(), "http://127.0.0.1:18085/community.html");
    EXPECT_EQ(view.loads.size(), 3u);
    EXPECT_FALSE(view.policy.scrollBars);
    EXPECT_FALSE(view.policy.confineToFirstHost);
    windows.ShowToolsPage(false);
    EXPECT_FALSE(windows.ToolsPage()->isVisible());
}

TEST_F(PageWindows, ToolsPageShownBeforeAnyAddressLoadsNothing) {
    CToolsDlg page(kSite);
    page.show();
    ASSERT_NE(made.Last(), nullptr);
    EXPECT_TRUE(made.Last()->loads.empty());
    // An address the page refuses is recorded in refused instead of loads.
    page.NavigateTo("file:///etc/passwd");
    EXPECT_TRUE(made.Last()->loads.empty());
    EXPECT_EQ(made.Last()->refused.back(), "file:///etc/passwd");
    page.hide();
}

TEST_F(PageWindows, CommunityPageFromTheMainWindowsEntry) {
    WebPageWindows windows([] { return std::string(kSite); }, nullptr);
    windows.ShowCommunityPage(false);
    EXPECT_EQ(windows.CommunityPage(), nullptr);
    windows.SetCommunityPageUrl("10000001", "上海", "1℃～9℃");
    EXPECT_TRUE(made.views.empty()) << "an address alone makes no browser";
    windows.ShowCommunityPage(true);
    ASSERT_NE(made.Last(), nullptr);
    EXPECT_EQ(made.Last()->loads.size(), 1u);
    // ASCII characters pass through unencoded. In "1℃～9℃", only ℃ and ～ become %u2103 and %uff5e.
    EXPECT_NE(made.Last()->loads.front().find("accounts=10000001,%u4e0a%u6d77,1%u2103%uff5e9%u2103"),
              std::string::npos);
    windows.ShowCommunityPage(false);
    EXPECT_FALSE(windows.CommunityPage()->isVisible());
}

// What a page window says in its page's place; empty when it says nothing.
std::string SaysInstead(const QWidget& window) {
    // Returns the text of the first label that is not itself hidden and contains the unavailable
    // phrase. isHidden checks only the label's own flag, not its ancestors'.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isHidden() && label->text().contains(QString::fromUtf8("不可用"))) {
            return label->text().toStdString();
        }
    }
    return {};
}

// The browser ended under a shown page (its process is gone): the page says so, as it does when
// there is no browser at all, until the user asks for it again (the dial box's "show" while it
// shows, the tab selected again), which loads it anew.
TEST_F(PageWindows, APageWhoseBrowserEndedSaysSoUntilAskedForAgain) {
    WebPageWindows windows([] { return std::string(kSite); }, nullptr);
    windows.SetCommunityPageUrl("10000001", "上海", "晴");
    // The name labels failures, ask shows the page the way the user would and returns its window,
    // and text is what the page must say once its browser is gone.
    struct Page {
        const char* name;
        std::function<QWidget*()> ask;
        std::string text;
    };
    const Page pages[] = {
        {"community page",
         [&]() -> QWidget* {
             windows.ShowCommunityPage(true);
             return windows.CommunityPage();
         },
         "无法显示社区页面：内置浏览器不可用。"},
        {"tools page",
         [&]() -> QWidget* {
             windows.OpenToolsUrl("/tools.html");
             windows.ShowToolsPage(true);
             return windows.ToolsPage();
         },
         "无法显示工具页面：内置浏览器不可用。"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        QWidget* window = page.ask();
        RecordingBrowserView* view = made.Last();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(SaysInstead(*window), "");
        ASSERT_TRUE(view->onUnavailable);
        // Calling the view's onUnavailable handler plays out the browser process ending under a
        // shown page.
        view->onUnavailable();
        EXPECT_EQ(SaysInstead(*window), page.text);
        EXPECT_TRUE(window->isVisible());
        const std::size_t loads = view->loads.size();
        // Asking again must reuse the same window, clear the message and load exactly once more.
        EXPECT_EQ(page.ask(), window);
        EXPECT_EQ(SaysInstead(*window), "");
        EXPECT_EQ(view->loads.size(), loads + 1) << "asked for again, it loads anew";
        window->hide();
    }
    // A community page that shows its page is not loaded again by "show" while it shows.
    windows.ShowCommunityPage(true);
    // The first view recorded belongs to the community page, since it was asked for first.
    const std::size_t loads = made.views.front()->loads.size();
    windows.ShowCommunityPage(true);
    EXPECT_EQ(made.views.front()->loads.size(), loads);
    windows.ShowCommunityPage(false);

    // No browser at all.
    SetBrowserFactory([](QWidget*, const BrowserPolicy&) { return std::unique_ptr<BrowserView>(); });
    CIndexDlg community(kSite);
    community.show();
    EXPECT_EQ(SaysInstead(community), "无法显示社区页面：内置浏览器不可用。");
    community.hide();
    CToolsDlg tools(kSite);
    tools.show();
    EXPECT_EQ(SaysInstead(tools), "无法显示工具页面：内置浏览器不可用。");
    tools.hide();
    WebRegDlg signUp(kSite);
    signUp.Create();
    EXPECT_EQ(SaysInstead(signUp), "无法显示注册页面：内置浏览器不可用。");
    signUp.hide();
}

// The recording factory never starts the page host, so no test in this program should find it
// running.
TEST(BrowserFactoryTest, NothingHereLoadsTheEngine) {
    // Every window above ran on the recording browser; the real one was never needed.
    EXPECT_FALSE(IsPageHostStarted());
}

TEST(BrowserFactoryTest, TheProgramDoesNotLinkTheEngine) {
    // Skips when the built program is absent. Otherwise it reads the dynamic section with readelf.
    // The check for the Qt widgets library confirms the output is a real dependency list before
    // the missing engine is trusted.
    const QString program = QStringLiteral(QUILLO_BINARY_DIR "/app/quillo");
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "the program is not built";
    }
    QProcess readelf;
    readelf.start("readelf", {"-d", program});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    ASSERT_TRUE(dynamic.contains("libQt6Widgets")) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains("WebEngine")) << dynamic.toStdString();
}

// Only user id 0 forces the sandbox off; an ordinary id such as 1000 keeps it.
TEST(BrowserFactoryTest, SandboxIsOffOnlyForRoot) {
    EXPECT_TRUE(BrowserSandboxMustBeOff(0));
    EXPECT_FALSE(BrowserSandboxMustBeOff(1000));
}

}  // namespace
