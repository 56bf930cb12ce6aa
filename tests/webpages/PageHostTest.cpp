// The embedded browser as the program gets it: the page host started at the first page, from a
// process that links no part of the engine, and gone as soon as no page shows, when its view goes
// and when the program's end of its channel closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "tests/webpages/PrivateXServer.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"
#include "webpages/CIndexDlg.h"
#include "webpages/HostedBrowserView.h"
#include "webpages/PageHostClient.h"
#include "webpages/PageHostProtocol.h"

namespace {

// Answers every connection with one small page.
class OnePageServer {
public:
    OnePageServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: "
                        "close\r\n\r\n"
                        "<html><body><p>hosted page</p><input id=field style='position:fixed;left:0;"
                        "top:60px;width:100%;height:60px'></body></html>");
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
