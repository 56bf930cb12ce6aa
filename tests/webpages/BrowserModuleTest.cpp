// The embedded browser as the program gets it: the engine's module loaded at the first page, in a
// process that links no part of the engine (the other browser program links the engine's widgets,
// which prepares Qt for it at start and so hides what the program meets).
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "tests/webpages/PrivateXServer.h"
#include "webpages/BrowserFactory.h"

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
                        "<html><body><p>module page</p></body></html>");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/"; }

private:
    QTcpServer server_;
};

TEST(BrowserModule, TheFirstPageLoadsInAProgramThatDoesNotLinkTheEngine) {
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr) << "nothing prepared the engine at start";
    OnePageServer server;
    QWidget window;
    window.resize(400, 300);
    std::unique_ptr<BrowserView> view = CreateBrowserView(&window, BrowserPolicy{});
    ASSERT_NE(view, nullptr) << "the browser module loads";
    view->Widget()->resize(window.size());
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
    EXPECT_NE(body.find("module page"), std::string::npos) << body;
}

}  // namespace

int main(int argc, char** argv) {
    XServer x;
    if (x.Start()) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
