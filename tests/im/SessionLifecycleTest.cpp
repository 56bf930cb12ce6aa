// The session's thread and command queue without an XMPP server: refused logins, commands
// before any login, and a shut-down that does not wait for a silent server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "im/session/IMSession.h"
#include "tests/im/CollectingReceiver.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ThreadWakeups.h"

namespace {

// A TCP port that accepts connections (the kernel completes them) but never says a word.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        socklen_t len = sizeof(addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(SessionLifecycleTest, LoginNeedsAccountAndServer) {
    CollectingReceiver receiver;
    IMSession session(&receiver);
    EXPECT_EQ(session.port(), 8080);
    EXPECT_FALSE(session.Login("pw", "1001"));  // no server yet
    session.SetServer("127.0.0.1", testsupport::FreeTcpPort());
    EXPECT_FALSE(session.Login("pw", ""));
    EXPECT_FALSE(session.loggedIn());
}

TEST(SessionLifecycleTest, CommandsBeforeAnyLoginDoNothing) {
    CollectingReceiver receiver;
    IMSession session(&receiver);
    session.SendChatMessage("1002", "x");
    session.SendChatMessage("", "x");
    session.SetServer("127.0.0.1", testsupport::FreeTcpPort());
    session.SendChatMessage("1002", "x");
    session.SendFriendRequest("1002", "hi");
    session.RenameContact("1002", "");
    session.RenameContact("1002", "Bob");
    session.SetPresence(2);
    session.FetchVCard("1002");
    session.StoreVCard(IMContact{});
    session.PublishStatus(IMContact{});
    session.Search(IMSearchCriteria{});
    session.Disconnect();
    EXPECT_TRUE(session.Flush(std::chrono::seconds(30)));
    EXPECT_TRUE(receiver.TakeAll().empty());
}

TEST(SessionLifecycleTest, RefusedConnectFailsAndAFailedLoginCanBeRepeated) {
    CollectingReceiver receiver;
    IMSession session(&receiver);
    session.SetServer("127.0.0.1", testsupport::FreeTcpPort());  // nobody listens
    EXPECT_FALSE(session.Login("pw", "1001"));
    EXPECT_FALSE(session.Login("pw", "1001"));
    EXPECT_FALSE(session.loggedIn());
}

TEST(SessionLifecycleTest, ShutDownDoesNotWaitForASilentServer) {
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    CollectingReceiver receiver;
    auto session = std::make_unique<IMSession>(&receiver);
    session->SetServer("127.0.0.1", silent.port());
    ASSERT_TRUE(session->Login("pw", "1001"));  // the TCP connect succeeds; the stream never starts
    EXPECT_TRUE(session->loggedIn());
    EXPECT_TRUE(session->Flush(std::chrono::seconds(30)));
    session->Disconnect();
    EXPECT_TRUE(session->Flush(std::chrono::seconds(30)));
    EXPECT_FALSE(session->loggedIn());
    auto event = receiver.TakeKind(IMEV_DISCONNECTED);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->error, gloox::ConnUserDisconnected);

    ASSERT_TRUE(session->Login("pw", "1001"));  // the same client connects again
    session.reset();                            // must return although the server never answers
}

TEST(SessionLifecycleTest, AConnectedSessionSleepsUntilACommandComes) {
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    CollectingReceiver receiver;
    IMSession session(&receiver);
    session.SetServer("127.0.0.1", silent.port());
    ASSERT_TRUE(session.Login("pw", "1001"));  // connected: the thread now waits for the server's data
    ASSERT_TRUE(session.Flush(std::chrono::seconds(30)));
    // The wait has no time limit of its own: only the queued command can end it.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(session.Flush(std::chrono::seconds(10))) << "command " << i << " was not run";
    }
    const long before = testsupport::ThreadWakeups("im-session");
    ASSERT_GE(before, 0) << "no thread named im-session";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long woken = testsupport::ThreadWakeups("im-session") - before;
    EXPECT_LE(woken, 3) << "with nothing to do the session thread woke " << woken << " times in a second";
    EXPECT_TRUE(session.Flush(std::chrono::seconds(10)));
}

}  // namespace
