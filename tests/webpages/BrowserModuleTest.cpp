// The embedded browser as the program gets it: the engine's module loaded at the first page, in a
// process that links no part of the engine (the other browser program links the engine's widgets,
// which prepares Qt for it at start and so hides what the program meets).
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/webpages/PrivateXServer.h"
#include "ui/SharedResources.h"
#include "webpages/BrowserFactory.h"
#include "webpages/CIndexDlg.h"

namespace {

// Answers every connection with one small page.
class OnePageServer {
public:
    // The server listens on a port the system picks, since no port is given to listen. Each
    // connection gets the same reply whatever it asks for. The readyRead handler has the socket as
    // its context, so the handler goes when the socket does.
    OnePageServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The request is read only to drain it: any path gets the same page.
                    socket->readAll();
                    socket->write(
                        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: "
                        "close\r\n\r\n"
                        "<html><body><p>module page</p></body></html>");
                    // No Content-Length is sent, so the closed connection marks the end of the
                    // body. disconnectFromHost first writes what is still queued.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // The port is the one listen picked. The address ends in a slash, which callers that need a
    // bare site address drop.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

private:
    QTcpServer server_;
};

TEST(BrowserModule, TheFirstPageLoadsInAProgramThatDoesNotLinkTheEngine) {
    // A non-null global share context would mean shared OpenGL contexts were set up before the
    // QApplication was built, which is what linking the engine's widgets does at start.
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "nothing prepared the engine at start";
    OnePageServer server;
    QWidget window;
    window.resize(400, 300);
    // A null view means the browser module could not be loaded.
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, BrowserPolicy{});
    ASSERT_NE(view, nullptr) << "the browser module loads";
    view->Widget()->resize(window.size());
    window.show();
    bool finished = false;
    bool ok = false;
    // The callback is set before Navigate, so a load that ends quickly is not missed.
    view->onLoadFinished = [&](bool loaded) {
        finished = true;
        ok = loaded;
    };
    ASSERT_TRUE(view->Navigate(server.Url()));
    // qWaitFor runs the event loop while it waits, which both the local server and the browser
    // need in order to answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_TRUE(ok);
    std::string body;
    // The body comes back later through the callback, so the test waits until the string is no
    // longer empty.
    view->ReadBodyHtml([&](const std::string& html) { body = html; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !body.empty(); }, 30000));
    EXPECT_NE(body.find("module page"), std::string::npos) << body;
}

// The engine's helper processes under this one, counted by their --type=: "renderer",
// "gpu-process", ... A renderer is forked by the engine's zygote and keeps the zygote's command
// line, so a "zygote" under a zygote counts as a renderer.
std::map<std::string, int> HelperProcesses() {
    // parentOf holds every process that is not a zombie; typeOf holds only those whose command
    // line has a --type= argument.
    std::map<int, int> parentOf;
    std::map<int, std::string> typeOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const int pid = std::stoi(name);
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in parentheses may itself contain blanks or ')', so the last ')' is
        // searched for. The two characters after it are ") ", and then come the state and the
        // parent pid.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        // Zombies are skipped, so a helper that has exited but is not yet reaped is not counted.
        if (state == "Z") {
            continue;
        }
        parentOf[pid] = parent;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string arg;
        // The arguments are NUL-separated. If there are several --type= arguments, the last one
        // wins.
        while (std::getline(cmdline, arg, '\0')) {
            if (arg.rfind("--type=", 0) == 0) {
                typeOf[pid] = arg.substr(7);
            }
        }
    }
    std::map<std::string, int> counts;
    // For example, a "zygote" with pid 200 whose parent 100 is also a "zygote" is counted as a
    // "renderer".
    for (auto& [pid, type] : typeOf) {
        const auto parent = typeOf.find(parentOf[pid]);
        if (type == "zygote" && parent != typeOf.end() && parent->second == "zygote") {
            type = "renderer";
        }
    }
    for (const auto& [pid, type] : typeOf) {
        // The walk climbs parents until it meets this process, which counts the helper once. It
        // stops at pid 1 or 0, or at a parent missing from the map, which turns into 0. For
        // example, 300 → 200 → 100 → this pid counts 300.
        for (int p = parentOf[pid]; p > 1; p = parentOf.count(p) ? parentOf[p] : 0) {
            if (p == getpid()) {
                ++counts[type];
                break;
            }
        }
    }
    // A type with no helper under this process is absent from the map, so callers check count
    // before at.
    return counts;
}

TEST(BrowserModule, AClosedPageWindowKeepsNoRendererAndShowsItsPageWhenReopened) {
    OnePageServer server;
    std::string base = server.Url();
    // The trailing slash is dropped so that the page's own paths can be joined to the site
    // address.
    base.pop_back();
    CIndexDlg page(base);
    page.SetPageUrl("10000001", "city", "sunny");
    // The second round checks that a window closed once still shows its page.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first showing" : "reopened");
        page.show();
        ASSERT_NE(page.Browser(), nullptr);
        std::string body;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The body is asked for again on each poll, since the page may not have loaded
                // yet. The 200 ms wait lets the answer arrive.
                page.Browser()->ReadBodyHtml([&](const std::string& html) { body = html; });
                QTest::qWait(200);
                return body.find("module page") != std::string::npos;
            },
            30000))
            << body;
        const std::map<std::string, int> shown = HelperProcesses();
        EXPECT_EQ(shown.count("renderer") ? shown.at("renderer") : 0, 1) << "one renderer while shown";
        EXPECT_EQ(shown.count("gpu-process"), 0u) << "no GPU process of its own";

        page.SendMessage(WM_COMMAND, 1004);  // its close button
        ASSERT_FALSE(page.isVisible());
        // The renderer's exit is asynchronous, so it is polled for.
        EXPECT_TRUE(QTest::qWaitFor([] { return HelperProcesses().count("renderer") == 0; }, 30000))
            << "no renderer is left once the window is closed";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The server lives for the whole of main, so every test runs on it.
    XServer x;
    // QT_QPA_PLATFORM must be set before the QApplication is built, because that is when Qt reads
    // it.
    if (x.Start()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest runs first and removes its own flags from argv before Qt sees the arguments.
    QApplication app(argc, argv);
    GetSharedResources();
    return RUN_ALL_TESTS();
}
