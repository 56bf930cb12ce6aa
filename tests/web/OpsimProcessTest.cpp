// The opsim program as the demo and other tests run it: two loopback listeners, the control
// paths, and a clean stop on SIGTERM.
#include <gtest/gtest.h>

#include "tests/support/PeerProcess.h"
#include "web/HTTP.h"
#include "web/WebServerInterface.h"

namespace {

using testsupport::PeerProcess;

// Returns SendRequest's own result, which the tests compare with 0. The HTTP status code is not
// checked here.
int Post(const std::string& url, const std::string& body, std::string& answer) {
    Utility::HTTP http(Utility::Url::FromUtf8(url), Utility::HTTP::e_post);
    http.SetReadTimeout(std::chrono::milliseconds(30000));
    return http.SendRequest(body, answer);
}

TEST(OpsimProcess, ServesBothListenersAndSwitchesThemOnRequest) {
    testsupport::TempDir dir;
    // Both listeners share the port, one on each address.
    const int port = testsupport::FreePort(testsupport::kTcpPort, {"127.0.0.1", "127.0.0.2"});
    const std::string primary = "127.0.0.1:" + std::to_string(port);
    const std::string backup = "127.0.0.2:" + std::to_string(port);
    PeerProcess opsim;
    ASSERT_TRUE(opsim.Start({QUILLO_BINARY_DIR "/tools/opsim/opsim", "--listen", primary, "--listen", backup,
                             "--sip", "127.0.0.1:15060", "--xmpp", "127.0.0.1:15222"},
                            dir.File("opsim.log")));
    // The test waits until each address accepts before logging in, and on timeout prints opsim's
    // log.
    ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.1", port, std::chrono::seconds(30))) << opsim.Log();
    ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.2", port, std::chrono::seconds(30))) << opsim.Log();

    WebConfig config;
    config.primary = primary;
    config.backup = backup;
    config.readTimeout = std::chrono::milliseconds(30000);
    WebServerInterface web(config);
    web.SetCredentials("10000001", "", "quillo1");
    std::string body;
    // The reply must carry 15060 and 15222 as "mp" values, which are the ports given to --sip and
    // --xmpp, so opsim builds the login reply from its options.
    ASSERT_TRUE(web.JsonLogin(1, body));
    EXPECT_NE(body.find("\"mp\":15060"), std::string::npos);
    EXPECT_NE(body.find("\"mp\":15222"), std::string::npos);

    std::string answer;
    ASSERT_EQ(Post("http://" + backup + "/_sim/fault", R"({"listener":0,"up":false})", answer), 0);
    EXPECT_EQ(answer, "ok\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testsupport::WaitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(10)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A failed login leaves the result at e_login_none and does not move to the backup by itself.
    // Only after SwapServers does the login reach 127.0.0.2.
    EXPECT_FALSE(web.JsonLogin(1, body));
    EXPECT_EQ(web.GetLoginResult(), WebServerInterface::e_login_none);
    web.SwapServers();
    EXPECT_TRUE(web.JsonLogin(1, body));

    ASSERT_EQ(Post("http://" + backup + "/_sim/log", "", answer), 0);  // a POST is not the log
    Utility::HTTP log(Utility::Url::FromUtf8("http://" + backup + "/_sim/log"), Utility::HTTP::e_get);
    ASSERT_EQ(log.Get(answer), 0);
    // The GET returns the request log, in which the login appears as "json:1:2", matching the bt
    // and cmd of the login golden.
    EXPECT_NE(answer.find("\"op\":\"json:1:2\""), std::string::npos);

    opsim.Stop();
    // After Stop the process is no longer running, so opsim exits on the stop signal.
    EXPECT_FALSE(opsim.Running());
}

TEST(OpsimProcess, TheControlListenerStaysUpWhileBothWebListenersAreOff) {
    testsupport::TempDir dir;
    // Both listeners share the port, one on each address.
    const int port = testsupport::FreePort(testsupport::kTcpPort, {"127.0.0.1", "127.0.0.2"});
    const int controlPort = testsupport::FreeTcpPort("127.0.0.1");
    const std::string primary = "127.0.0.1:" + std::to_string(port);
    const std::string backup = "127.0.0.2:" + std::to_string(port);
    const std::string control = "http://127.0.0.1:" + std::to_string(controlPort);
    PeerProcess opsim;
    ASSERT_TRUE(opsim.Start({QUILLO_BINARY_DIR "/tools/opsim/opsim", "--listen", primary, "--listen", backup,
                             "--control", "127.0.0.1:" + std::to_string(controlPort)},
                            dir.File("opsim.log")));
    // The wait covers the control port and the backup address only.
    ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.1", controlPort, std::chrono::seconds(30)))
        << opsim.Log();
    ASSERT_TRUE(testsupport::WaitForTcpPort("127.0.0.2", port, std::chrono::seconds(30))) << opsim.Log();

    std::string answer;
    // Both web listeners, 0 and 1, are switched off through the control listener.
    for (const char* fault : {R"({"listener":0,"up":false})", R"({"listener":1,"up":false})"}) {
        ASSERT_EQ(Post(control + "/_sim/fault", fault, answer), 0);
        EXPECT_EQ(answer, "ok\n");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Keeps polling while either address still accepts, so the checks that follow see both closed.
    while ((testsupport::WaitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(10)) ||
            testsupport::WaitForTcpPort("127.0.0.2", port, std::chrono::milliseconds(10))) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(testsupport::WaitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(10)));
    EXPECT_FALSE(testsupport::WaitForTcpPort("127.0.0.2", port, std::chrono::milliseconds(10)));

    // Still steerable: the log answers, and a listener comes back on request.
    Utility::HTTP log(Utility::Url::FromUtf8(control + "/_sim/log"), Utility::HTTP::e_get);
    ASSERT_EQ(log.Get(answer), 0);
    // The log is a JSON array, answered while no web listener is up.
    EXPECT_EQ(answer.front(), '[');
    ASSERT_EQ(Post(control + "/_sim/fault", R"({"listener":1,"up":true})", answer), 0);
    // Listener 1 is the second --listen, so bringing it up reopens 127.0.0.2.
    EXPECT_TRUE(testsupport::WaitForTcpPort("127.0.0.2", port, std::chrono::seconds(30)));
    // The control listener is no back end.
    Utility::HTTP page(Utility::Url::FromUtf8(control + "/tools.html"), Utility::HTTP::e_get);
    ASSERT_EQ(page.Get(answer), 0);
    // Get returns 0 even for a 404, so transport success and HTTP status are checked separately.
    EXPECT_EQ(page.StatusCode(), 404);

    opsim.Stop();
    EXPECT_FALSE(opsim.Running());
}

TEST(OpsimProcess, RefusesAddressesOffLoopback) {
    testsupport::TempDir dir;
    PeerProcess opsim;
    ASSERT_TRUE(opsim.Start({QUILLO_BINARY_DIR "/tools/opsim/opsim", "--listen", "0.0.0.0:18099"},
                            dir.File("opsim.log")));
    EXPECT_EQ(opsim.Wait(std::chrono::seconds(30)), 1);
    EXPECT_NE(opsim.Log().find("loopback addresses only"), std::string::npos);
}

}  // namespace
