// The embedded browser as the program gets it: the page host started at the first page, from a
// process that links no part of the engine, and gone as soon as no page shows, when its view goes
// and when the program's end of its channel closes; links out of a confined page only on the user's
// own click; and only a window the host made taken into the program's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QOpenGLContext>
#include <QScreen>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "app/ProgramFolder.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/webpages/PrivateXServer.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"
#include "webpages/CIndexDlg.h"
#include "webpages/HostedBrowserView.h"
#include "webpages/PageHostClient.h"
#include "webpages/PageHostProtocol.h"
#include "webpages/WebPageWindows.h"
#include "webpages/WindowOwner.h"

namespace {

constexpr const char* kHostedPage =
    "<html><body><p>hosted page</p><input id=field style='position:fixed;left:0;"
    "top:60px;width:100%;height:60px'></body></html>";

// Answers every connection with one small page.
class OnePageServer {
public:
    explicit OnePageServer(std::string page = kHostedPage) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, page] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, page] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: "
                        "close\r\n\r\n");
                    socket->write(page.data(), static_cast<qint64>(page.size()));
                    socket->disconnectFromHost();
                });
            }
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

private:
    QTcpServer server_;
};

// Whether the process is gone (reaped by whoever started it, or a zombie of ours).
bool Gone(qint64 pid) {
    if (pid <= 0) {
        return true;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || text.substr(close + 2, 1) == "Z";
}

bool GoneWithin(qint64 pid, int ms) {
    return QTest::qWaitFor([pid] { return Gone(pid); }, ms);
}

TEST(PageHost, TheFirstPageLoadsInAProgramThatDoesNotLinkTheEngine) {
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "nothing prepared the engine at start";
    OnePageServer server;
    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, BrowserPolicy{});
    ASSERT_NE(view, nullptr) << BrowserUnavailableReason();
    EXPECT_EQ(PageHostClient::Instance().HostProcessId(), 0) << "no host before a page shows";
    view->Widget()->resize(window.size());
    view->Widget()->show();
    window.show();
    bool finished = false;
    bool ok = false;
    view->onLoadFinished = [&](bool loaded) {
        finished = true;
        ok = loaded;
    };
    ASSERT_TRUE(view->Navigate(server.Url()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(ok);
    std::string body;
    view->ReadBodyHtml([&](const std::string& html) { body = html; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !body.empty(); }, 30000));
    EXPECT_NE(body.find("hosted page"), std::string::npos) << body;
    const qint64 host = PageHostClient::Instance().HostProcessId();
    EXPECT_NE(host, 0);

    // The page's widget lies in this window: what the X server shows there is the host's drawing.
    QImage picture;
    const bool drawn = QTest::qWaitFor(
        [&] {
            picture = window.screen()->grabWindow(window.winId()).toImage();
            int dark = 0;
            for (int y = 0; y < picture.height(); y += 2) {
                for (int x = 0; x < picture.width(); x += 2) {
                    dark += qGray(picture.pixel(x, y)) < 96 ? 1 : 0;
                }
            }
            return dark > 20;
        },
        15000);
    QDir().mkpath(QStringLiteral(QUILLO_BINARY_DIR "/screenshots"));
    picture.save(QStringLiteral(QUILLO_BINARY_DIR "/screenshots/webpages_hosted_page.png"));
    EXPECT_TRUE(drawn) << "the page's text shows in the program's window";

    // The mouse and the keyboard reach the page through the program's window, as the X server
    // delivers them (xdotool), with no window manager to hand out the focus.
    const std::string windowId = std::to_string(window.winId());
    ASSERT_EQ(std::system(("xdotool mousemove --window " + windowId + " 100 90 click 1").c_str()), 0);
    QTest::qWait(300);
    ASSERT_EQ(std::system("xdotool type --delay 20 typed"), 0);
    auto* hosted = dynamic_cast<HostedBrowserView*>(view.get());
    ASSERT_NE(hosted, nullptr);
    std::string typed;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            hosted->RunScript("document.getElementById('field').value",
                              [&](const std::string& v) { typed = v; });
            QTest::qWait(100);
            return typed == "typed";
        },
        10000))
        << typed;

    view.reset();
    EXPECT_TRUE(GoneWithin(host, 15000)) << "the host ends with its last view";
}

// The engine's helper processes under this one, counted by their --type=: "renderer",
// "gpu-process", ... A renderer is forked by the engine's zygote and keeps the zygote's command
// line, so a "zygote" under a zygote counts as a renderer.
std::map<std::string, int> HelperProcesses() {
    std::map<int, int> parentOf;
    std::map<int, std::string> typeOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int pid = std::stoi(name);
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (state == "Z") {
            continue;
        }
        parentOf[pid] = parent;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string arg;
        while (std::getline(cmdline, arg, '\0')) {
            if (arg.rfind("--type=", 0) == 0) {
                typeOf[pid] = arg.substr(7);
            }
        }
    }
    std::map<std::string, int> counts;
    for (auto& [pid, type] : typeOf) {
        const auto parent = typeOf.find(parentOf[pid]);
        if (type == "zygote" && parent != typeOf.end() && parent->second == "zygote") {
            type = "renderer";
        }
    }
    for (const auto& [pid, type] : typeOf) {
        for (int p = parentOf[pid]; p > 1; p = parentOf.count(p) ? parentOf[p] : 0) {
            if (p == getpid()) {
                ++counts[type];
                break;
            }
        }
    }
    return counts;
}

// Pixels of the page's text where its browser shows: none while the host's window is not taken in
// (the browser's place stays white).
int DarkPixelsWhereTheBrowserShows(CIndexDlg& page) {
    const QWidget* area = page.Browser()->Widget();
    const QPoint at = area->mapTo(&page, QPoint(0, 0));
    const QImage image =
        page.screen()->grabWindow(page.winId(), at.x(), at.y(), area->width(), area->height()).toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        }
    }
    return dark;
}

// Reopened once its host has gone, the page comes up in a new host, whose window may have the id the
// last one had (the X server gives a new client the ids of one that has gone): it is taken in all
// the same.
TEST(PageHost, AClosedPageWindowKeepsNoHostAndShowsItsPageWhenReopened) {
    OnePageServer server;
    std::string base = server.Url();
    base.pop_back();
    CIndexDlg page(base);
    page.SetPageUrl("10000001", "city", "sunny");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first showing" : "reopened");
        page.show();
        ASSERT_NE(page.Browser(), nullptr);
        std::string body;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                page.Browser()->ReadBodyHtml([&](const std::string& html) { body = html; });
                QTest::qWait(200);
                return body.find("hosted page") != std::string::npos;
            },
            30000))
            << body;
        EXPECT_TRUE(QTest::qWaitFor([&] { return DarkPixelsWhereTheBrowserShows(page) > 20; }, 15000))
            << "the page's window is not taken into the page";
        const std::map<std::string, int> shown = HelperProcesses();
        EXPECT_EQ(shown.count("renderer") ? shown.at("renderer") : 0, 1) << "one renderer while shown";
        EXPECT_EQ(shown.count("gpu-process"), 0u) << "no GPU process of its own";

        const qint64 host = PageHostClient::Instance().HostProcessId();
        ASSERT_NE(host, 0);
        page.SendMessage(WM_COMMAND, 1004);  // its close button
        ASSERT_FALSE(page.isVisible());
        EXPECT_TRUE(GoneWithin(host, 15000)) << "the host ends once no page shows";
        EXPECT_TRUE(QTest::qWaitFor([] { return HelperProcesses().empty(); }, 15000))
            << "nothing of the engine is left once the window is closed";
    }
}

TEST(PageHost, AHostThatDiesUnderAShownPageLeavesThePageUnavailable) {
    OnePageServer server;
    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, BrowserPolicy{});
    ASSERT_NE(view, nullptr);
    int unavailable = 0;
    bool finished = false;
    view->onUnavailable = [&] { ++unavailable; };
    view->onLoadFinished = [&](bool) { finished = true; };
    view->Widget()->resize(window.size());
    view->Widget()->show();
    window.show();
    ASSERT_TRUE(view->Navigate(server.Url()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    const qint64 host = PageHostClient::Instance().HostProcessId();
    ASSERT_NE(host, 0);
    // A read asked just before the host dies is answered, empty.
    bool answered = false;
    std::string body = "unset";
    view->ReadBodyHtml([&](const std::string& html) {
        answered = true;
        body = html;
    });
    ::kill(static_cast<pid_t>(host), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable == 1; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_TRUE(body.empty() || body.find("hosted page") != std::string::npos) << body;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(PageHostClient::Instance().HostProcessId(), 0);

    // Shown again, the page comes back in a new host.
    finished = false;
    view->Widget()->hide();
    view->Widget()->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_NE(PageHostClient::Instance().HostProcessId(), 0);
    EXPECT_NE(PageHostClient::Instance().HostProcessId(), host);
}

// What the community page's place says when it has no page; empty when nothing is said.
std::string UnavailableText(const CIndexDlg& page) {
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains(QString::fromUtf8("不可用"))) {
            return label->text().toStdString();
        }
    }
    return {};
}

// Whether the page's body has the served page (asked again until it has, or `ms` pass).
bool ShowsHostedPage(CIndexDlg& page, int ms) {
    // Answers that come late land here, not in a finished round's frame.
    auto body = std::make_shared<std::string>();
    return QTest::qWaitFor(
        [&] {
            page.Browser()->ReadBodyHtml([body](const std::string& html) { *body = html; });
            QTest::qWait(200);
            return body->find("hosted page") != std::string::npos;
        },
        ms);
}

// The page host ends without being asked (killed, crashed) at every moment of the community page's
// life. Under a shown page the page says so in the page's place, as it does when there is no
// browser at all; the dial box's "show" (also after ×) brings the page back in a new host. Ending
// while the page is hidden leaves nothing to say; ending as the program goes shows nothing.
TEST(PageHost, TheCommunityPageSaysItsHostEndedAndShowBringsItBack) {
    OnePageServer server;
    std::string base = server.Url();
    base.pop_back();
    auto windows = std::make_unique<WebPageWindows>([base] { return base; }, nullptr);
    windows->SetCommunityPageUrl("10000001", "city", "sunny");
    const std::string kUnavailable = "无法显示社区页面：内置浏览器不可用。";

    enum class When { kShown, kLoading, kHidden };
    struct Moment {
        const char* name;
        When when;
        bool closeFirst;  // × before "show"
    };
    const Moment moments[] = {
        {"under the shown page, then show", When::kShown, false},
        {"under the shown page, then × and show", When::kShown, true},
        {"while the page loads, then show", When::kLoading, false},
        {"while the page is hidden, then show", When::kHidden, false},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        windows->ShowCommunityPage(true);
        CIndexDlg& page = *windows->CommunityPage();
        ASSERT_NE(page.Browser(), nullptr) << BrowserUnavailableReason();
        if (m.when != When::kLoading) {
            ASSERT_TRUE(ShowsHostedPage(page, 30000));
        }
        const qint64 host = PageHostClient::Instance().HostProcessId();
        ASSERT_NE(host, 0);
        if (m.when == When::kHidden) {
            windows->ShowCommunityPage(false);
        }
        ::kill(static_cast<pid_t>(host), SIGKILL);
        ASSERT_TRUE(GoneWithin(host, 15000));
        if (m.when == When::kHidden) {
            QTest::qWait(500);
            EXPECT_FALSE(page.isVisible());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return UnavailableText(page) == kUnavailable; }, 15000))
                << "the page says: " << UnavailableText(page);
            EXPECT_TRUE(page.isVisible());
            QTest::qWait(300);  // the notice painted before the grab
            page.screen()
                ->grabWindow(page.winId())
                .save(QStringLiteral(QUILLO_BINARY_DIR "/screenshots/community_page_host_ended.png"));
        }
        if (m.closeFirst) {
            page.SendMessage(WM_COMMAND, 1004);
            ASSERT_FALSE(page.isVisible());
        }
        windows->ShowCommunityPage(true);
        EXPECT_TRUE(ShowsHostedPage(page, 30000)) << "\"show\" does not bring the page back";
        EXPECT_EQ(UnavailableText(page), "");
        const qint64 again = PageHostClient::Instance().HostProcessId();
        EXPECT_NE(again, 0);
        EXPECT_NE(again, host);
        windows->ShowCommunityPage(false);
    }

    // The program ends as the host does: the page goes before the loss is read, and nothing shows.
    windows->ShowCommunityPage(true);
    ASSERT_TRUE(ShowsHostedPage(*windows->CommunityPage(), 30000));
    const qint64 host = PageHostClient::Instance().HostProcessId();
    ::kill(static_cast<pid_t>(host), SIGKILL);
    windows.reset();
    EXPECT_TRUE(GoneWithin(host, 15000));
    QTest::qWait(500);
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className() << " shows";
    }
}

// Runs a script in the page until it gives `expected` (or `ms` pass).
bool WaitForScript(HostedBrowserView& view, const std::string& script, const std::string& expected, int ms) {
    return QTest::qWaitFor(
        [&] {
            std::optional<std::string> answer;
            view.RunScript(script, [&](const std::string& value) { answer = value; });
            return QTest::qWaitFor([&] { return answer.has_value(); }, 5000) && *answer == expected;
        },
        ms);
}

// A confined page with links to another site that its script clicks again and again: at once when
// it loads, then on every click it gets. It reloads itself after each round so that the test knows
// when the engine has asked about every click of the round.
constexpr const char* kClickingPage = R"(<html><body style='margin:0'>
<a id=away href='http://127.0.0.2:9/away' style='display:block;position:fixed;left:0;top:0;width:100%;height:100%'>away</a>
<a id=other href='http://127.0.0.2:9/other'>other</a>
<script>
const away = document.getElementById('away');
const other = document.getElementById('other');
function burst(link) { for (let i = 0; i < 50; ++i) link.click(); }
if (location.search === '') { burst(away); setTimeout(() => location.replace('?clicked'), 0); }
away.addEventListener('click', () => { burst(other); setTimeout(() => location.replace('?after'), 0); });
</script></body></html>)";

TEST(PageHost, OnlyTheUsersOwnClickOpensALinkOfAConfinedPageOutsideAndOnlyOne) {
    OnePageServer server(kClickingPage);
    QWidget window;
    window.resize(400, 300);
    std::vector<std::string> opened;
    BrowserPolicy policy;
    policy.confineToFirstHost = true;
    policy.openOutside = [&](const std::string& url) { opened.push_back(url); };
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, policy);
    ASSERT_NE(view, nullptr) << BrowserUnavailableReason();
    auto* hosted = dynamic_cast<HostedBrowserView*>(view.get());
    ASSERT_NE(hosted, nullptr);
    view->Widget()->resize(window.size());
    view->Widget()->show();
    window.show();
    ASSERT_TRUE(view->Navigate(server.Url()));

    // The script's own clicks as the page loads open nothing.
    ASSERT_TRUE(WaitForScript(*hosted, "location.search", "?clicked", 30000));
    EXPECT_TRUE(opened.empty()) << opened.size() << " opened, the first " << opened.front();

    // The user's click opens one link, though the page clicks 50 more on it. On a busy machine the
    // engine may still be making its window anew when the first click comes, which then reaches
    // no page: a click that opened nothing is given again.
    const std::string windowId = std::to_string(window.winId());
    const std::string click = "xdotool mousemove --window " + windowId + " 100 90 click 1";
    for (int attempt = 0; attempt < 5 && opened.empty(); ++attempt) {
        ASSERT_EQ(std::system(click.c_str()), 0);
        QTest::qWaitFor([&] { return !opened.empty(); }, 6000);
    }
    ASSERT_TRUE(WaitForScript(*hosted, "location.search", "?after", 30000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("http://127.0.0.2:9/", 0), 0u) << opened[0];
}

// The program's X connection (the toolkit's).
xcb_connection_t* ProgramDisplay() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// A window of another X client than the program's, mapped; it goes with its connection.
class OtherClientWindow {
public:
    OtherClientWindow() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 10, 10, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~OtherClientWindow() { xcb_disconnect(connection_); }
    xcb_window_t Id() const { return window_; }
    // An id of this client that names no window.
    xcb_window_t UnusedId() { return xcb_generate_id(connection_); }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

// Where the window is in the window tree and whether it shows.
struct WindowPlace {
    xcb_window_t parent = 0;
    bool viewable = false;
};

WindowPlace PlaceOf(xcb_window_t window) {
    xcb_connection_t* connection = ProgramDisplay();
    WindowPlace place;
    if (auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)) {
        place.parent = tree->parent;
        std::free(tree);
    }
    if (auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr)) {
        place.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
    }
    return place;
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(ProgramDisplay())).data->root;
}

TEST(PageHost, OnlyAWindowTheProcessMadeIsTakenAsItsOwn) {
    ASSERT_NE(ProgramDisplay(), nullptr) << "the test runs on its own X server";
    QWidget programWindow;
    programWindow.show();
    OtherClientWindow other;
    ASSERT_NE(other.Id(), 0u);
    // Whatever the other window says of itself, the X server knows its client.
    const std::string claim = "xprop -id " + std::to_string(other.Id());
    ASSERT_EQ(std::system((claim + " -f _NET_WM_PID 32c -set _NET_WM_PID 1").c_str()), 0);
    ASSERT_EQ(std::system((claim + " -f WM_CLIENT_MACHINE 8s -set WM_CLIENT_MACHINE " +
                           QSysInfo::machineHostName().toStdString())
                              .c_str()),
              0);
    using O = WindowOwnership;
    struct Case {
        const char* name;
        std::uint64_t window;
        std::int64_t pid;
        O ownership;
    } const cases[] = {
        {"another client of the process", other.Id(), getpid(), O::e_of_process},
        {"a window that claims process 1", other.Id(), 1, O::e_not_of_process},
        {"another process", other.Id(), getpid() + 100000, O::e_not_of_process},
        {"no process", other.Id(), 0, O::e_not_of_process},
        {"the program's own window", programWindow.winId(), getpid(), O::e_not_of_process},
        {"the root window", Root(), getpid(), O::e_not_of_process},
        {"an id of the client that names no window", other.UnusedId(), getpid(), O::e_gone},
        {"no id", 0, getpid(), O::e_not_of_process},
        {"beyond X ids", (std::uint64_t{1} << 32) | other.Id(), getpid(), O::e_not_of_process},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(OwnershipOfWindow(c.window, c.pid, why), c.ownership) << c.name << ": " << why;
        EXPECT_EQ(why.empty(), c.ownership == O::e_of_process) << c.name << ": " << why;
    }
}

// A page host that offers the window named by FAKE_PAGE_HOST_WINDOW for every page it is asked to
// show, after setting the window's _NET_WM_PID to its own process, as a host taken over by a page
// would.
constexpr const char* kWindowThiefHost = R"(#!/usr/bin/env python3
import os, struct, subprocess
window = int(os.environ["FAKE_PAGE_HOST_WINDOW"])
subprocess.run(["xprop", "-id", str(window), "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
                str(os.getpid())], check=False)
pending = b""
while True:
    data = os.read(3, 65536)
    if not data:
        break
    pending += data
    while len(pending) >= 4 and len(pending) >= 4 + struct.unpack(">I", pending[:4])[0]:
        length = struct.unpack(">I", pending[:4])[0]
        frame, pending = pending[4:4 + length], pending[4 + length:]
        if frame[0] == 1:
            head = struct.pack(">BIIQII", 64, struct.unpack(">I", frame[1:5])[0], 0, window, 0, 0)
            os.write(3, struct.pack(">I", len(head)) + head)
)";

TEST(PageHost, AHostThatOffersAWindowNotItsOwnIsLetGoAndTheWindowStaysWhereItWas) {
    ASSERT_NE(ProgramDisplay(), nullptr) << "the test runs on its own X server";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString hostPath = folder.filePath(QStringLiteral("quillo_pagehost"));
    {
        QFile host(hostPath);
        ASSERT_TRUE(host.open(QIODevice::WriteOnly));
        host.write(kWindowThiefHost);
        host.close();
        ASSERT_TRUE(host.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The page host is looked up in the program folder: the test's folder for its life.
    const ScopedEnv programFolder(kTestProgramFolderVariable, folder.path().toStdString());

    QWidget mainWindow;
    mainWindow.resize(300, 200);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    OtherClientWindow other;
    ASSERT_NE(other.Id(), 0u);
    struct Case {
        const char* name;
        xcb_window_t window;
    } const cases[] = {
        {"the program's main window", static_cast<xcb_window_t>(mainWindow.winId())},
        {"another client's window", other.Id()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlace before = PlaceOf(c.window);
        ASSERT_EQ(before.parent, Root());
        ASSERT_TRUE(before.viewable);
        ::setenv("FAKE_PAGE_HOST_WINDOW", std::to_string(c.window).c_str(), 1);
        QWidget page;
        page.resize(400, 300);
        std::unique_ptr<BrowserView> view = CreateBrowserView(&page, BrowserPolicy{});
        ASSERT_NE(view, nullptr) << BrowserUnavailableReason();
        int unavailable = 0;
        view->onUnavailable = [&] { ++unavailable; };
        view->Widget()->resize(page.size());
        view->Widget()->show();
        page.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable == 1; }, 15000)) << "the page shows unavailable";
        EXPECT_EQ(PageHostClient::Instance().HostProcessId(), 0) << "the host is let go";
        QApplication::processEvents();
        const WindowPlace after = PlaceOf(c.window);
        EXPECT_EQ(after.parent, Root());
        EXPECT_TRUE(after.viewable);
    }
    EXPECT_TRUE(mainWindow.isVisible());
    ::unsetenv("FAKE_PAGE_HOST_WINDOW");
}

// The host started by hand, as the program starts it; returns its pid and our end of the channel.
pid_t StartHost(int& programEnd) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    std::string path = PageHostClient::HostPath();
    std::vector<char*> argv = {path.data(), const_cast<char*>("--channel-fd"), const_cast<char*>("3"),
                               nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    programEnd = ends[0];
    return pid;
}

// Until the child ends (true) or `ms` pass.
bool Reaped(pid_t pid, int ms, int& status) {
    return QTest::qWaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
}

TEST(PageHost, TheHostEndsWhenTheProgramsEndOfTheChannelCloses) {
    // With a page open in it, as when the program crashes while a page shows.
    OnePageServer server;
    int channel = -1;
    const pid_t pid = StartHost(channel);
    ASSERT_GT(pid, 0);
    pagehost::Message open(pagehost::MessageType::e_open, 1, 0, pagehost::kScrollBars);
    open.width = 300;
    open.height = 200;
    pagehost::Message navigate(pagehost::MessageType::e_navigate, 1);
    navigate.text = server.Url();
    const std::string frames = pagehost::EncodeFrame(open) + pagehost::EncodeFrame(navigate);
    ASSERT_EQ(write(channel, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    // The page's window is announced once it shows.
    fcntl(channel, F_SETFL, O_NONBLOCK);
    pagehost::FrameReader reader(pagehost::Sender::e_host);
    pagehost::Message got;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            char chunk[4096];
            const ssize_t n = read(channel, chunk, sizeof chunk);
            if (n > 0) {
                reader.Append(chunk, static_cast<size_t>(n));
            }
            return reader.Next(got) == pagehost::FrameReader::Result::e_message;
        },
        30000));
    EXPECT_EQ(got.type, pagehost::MessageType::e_opened);
    EXPECT_NE(got.number, 0u);

    close(channel);
    int status = 0;
    ASSERT_TRUE(Reaped(pid, 15000, status)) << "the host outlives the program's channel";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PageHost, TheHostEndsOnAFrameItCannotTrust) {
    int channel = -1;
    const pid_t pid = StartHost(channel);
    ASSERT_GT(pid, 0);
    const std::string oversize = "\xff\xff\xff\xff";
    ASSERT_EQ(write(channel, oversize.data(), oversize.size()), 4);
    int status = 0;
    ASSERT_TRUE(Reaped(pid, 15000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    close(channel);
}

}  // namespace

int main(int argc, char** argv) {
    XServer x;
    if (x.Start()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    GetSharedResources();
    return RUN_ALL_TESTS();
}
