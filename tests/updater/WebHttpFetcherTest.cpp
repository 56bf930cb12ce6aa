// The release fetcher against a local HTTP server: statuses, redirects, broken bodies, cancel.
#include "updater/WebHttpFetcher.h"

#include "tests/platform/ScopedEnv.h"
#include "tests/support/HttpsRedirector.h"
#include "tests/support/PeerProcess.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <thread>

namespace updater {
namespace {

using namespace std::chrono_literals;

// Collects the body in memory. Returning false once the total would pass limit is how a test makes
// the sink refuse a transfer. With limit 1000 and the 300000-byte file, the first write that would
// take the total past 1000 fails.
class StringSink : public FetchSink {
public:
    std::string body;
    std::size_t limit = SIZE_MAX;
    bool Write(const char* data, std::size_t size) override {
        if (body.size() + size > limit)
            return false;
        body.append(data, size);
        return true;
    }
};

// Tells another thread when the first bytes have arrived.
class StartedSink : public FetchSink {
public:
    // Atomic because Write runs on the fetching thread while the canceller thread polls this flag.
    std::atomic<bool> started{false};
    bool Write(const char*, std::size_t) override {
        started = true;
        return true;
    }
};

class WebHttpFetcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One route for each behaviour the tests need: a large body, a path with a space, a 404, a
        // relative redirect, a redirect to a file URL, a redirect to itself, and an endless slow
        // body.
        server_.Get("/r/file.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(300000, 'z'), "application/octet-stream");
        });
        server_.Get("/r/a b.dat", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("spaced", "text/plain");
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            // The Location is percent-encoded, while the route above is registered with a literal
            // space; following it must reach that route and return "spaced".
            res.set_redirect("/r/a%20b.dat");
        });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        server_.Get("/loop",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Sends one byte every 50 ms and keeps going while stopping_ is false. The body never
            // ends by itself, only when TearDown sets stopping_ or the client stops reading.
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 sink.write("x", 1);
                                                 std::this_thread::sleep_for(50ms);
                                                 return !stopping_.load();
                                             });
        });
        // Lets the system pick a free loopback port, so the tests need no fixed port number.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind blocks, so the server runs on its own thread until stop() in TearDown.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The port accepts before listen_after_bind() marks the server running, and stop() before
        // that would be lost.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(server_.is_running());
    }
    void TearDown() override {
        // stopping_ is set before stop() so that a /slow provider still running returns false and
        // lets the server thread finish and be joined.
        stopping_ = true;
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Every fixture fetch shares cancel_, so once a test sets it, later Get calls in that same
    // test see it too.
    FetchResult Get(const std::string& path, StringSink& sink) {
        return fetcher_.Fetch(Url(path), sink, cancel_);
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cancel_{false};
    WebHttpFetcher fetcher_;
};

TEST_F(WebHttpFetcherTest, StatusesAndRedirects) {
    struct Case {
        const char* path;
        FetchResult::Kind kind;
        std::string body;
    } cases[] = {
        {"/r/file.bin", FetchResult::Kind::ok, std::string(300000, 'z')},
        {"/r/a%20b.dat", FetchResult::Kind::ok, "spaced"},
        {"/moved", FetchResult::Kind::ok, "spaced"},
        {"/missing", FetchResult::Kind::httpStatus, ""},
        {"/to-file", FetchResult::Kind::transport, ""},
        {"/loop", FetchResult::Kind::transport, ""},
    };
    // Each case uses a fresh sink. For the error kinds the sink must stay empty, so no error page
    // or redirect body is ever delivered as data.
    for (const Case& c : cases) {
        StringSink sink;
        FetchResult result = Get(c.path, sink);
        EXPECT_EQ(result.kind, c.kind) << c.path << ": " << result.error;
        EXPECT_EQ(sink.body, c.body) << c.path << " (an error page must never reach the sink)";
    }
    StringSink sink;
    // /missing is fetched again to check that the HTTP status number itself is carried back in the
    // result.
    EXPECT_EQ(Get("/missing", sink).status, 404);
}

TEST_F(WebHttpFetcherTest, RefusedConnectionAndNonHttpSchemes) {
    StringSink sink;
    // A port with no listener, so the connection is refused before any body byte, and bodyStarted
    // stays false.
    const int closed = testsupport::FreeTcpPort();
    FetchResult refused = fetcher_.Fetch("http://127.0.0.1:" + std::to_string(closed) + "/x", sink, cancel_);
    EXPECT_EQ(refused.kind, FetchResult::Kind::transport);
    EXPECT_FALSE(refused.bodyStarted);
    // A file URL is rejected as a transport error, and nothing from the file reaches the sink.
    EXPECT_EQ(fetcher_.Fetch("file:///etc/hostname", sink, cancel_).kind, FetchResult::Kind::transport);
    EXPECT_TRUE(sink.body.empty());
}

TEST_F(WebHttpFetcherTest, SinkRefusalAndCancelStopTheTransfer) {
    StringSink small;
    small.limit = 1000;
    // The sink's refusal surfaces as aborted, which is a different kind from a user cancel.
    EXPECT_EQ(Get("/r/file.bin", small).kind, FetchResult::Kind::aborted);

    // Cancelled from another thread once the body is flowing, however long that takes to start.
    StartedSink slow;
    // Waits up to 30 s for the first byte, then sets cancel_. It sets the flag even if the
    // deadline passes, so Fetch on the endless /slow body still ends.
    std::thread canceller([this, &slow] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!slow.started.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        cancel_ = true;
    });
    // Fetch blocks this thread until it notices cancel_. bodyStarted being true shows the cancel
    // came after data had begun to flow.
    FetchResult result = fetcher_.Fetch(Url("/slow"), slow, cancel_);
    canceller.join();
    EXPECT_EQ(result.kind, FetchResult::Kind::cancelled);
    EXPECT_TRUE(result.bodyStarted);
}

// A release server on https that sends the download to plain http: refused at once, so that the
// user is not asked to retry a redirect that will never be followed.
TEST(WebHttpFetcherHttps, ARedirectToHttpIsRefusedNotRetried) {
    // The redirect target is plain http on a port with no listener. The expected result is refused
    // with the https-to-http text, rather than a transport fault from trying to connect there.
    testsupport::HttpsRedirector server("http://127.0.0.1:" + std::to_string(testsupport::FreeTcpPort()) +
                                        "/r");
    std::string problem;
    ASSERT_TRUE(server.Start(problem)) << problem;
    ScopedEnv trust("QUILLO_TRUST_CA", server.CertificateFile());
    WebHttpFetcher fetcher;
    StringSink sink;
    std::atomic<bool> cancel{false};
    const FetchResult result = fetcher.Fetch(server.Url("/r/quillo"), sink, cancel);
    EXPECT_EQ(result.kind, FetchResult::Kind::refused);
    EXPECT_NE(result.error.find("https to plain http"), std::string::npos) << result.error;
    EXPECT_TRUE(sink.body.empty());
}

// A server that announces more bytes than it sends, then closes.
TEST(WebHttpFetcherShortBody, IsATransportFault) {
    // A hand-written server: bind with port 0 on loopback, then getsockname reads back the port
    // the system chose.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([listener] {
        // Reads the request once, then sends a header announcing 100 bytes with only 10 behind it,
        // and closes. The client meets end of stream in the middle of the body.
        int client = ::accept(listener, nullptr, nullptr);
        char request[4096];
        (void)::read(client, request, sizeof request);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..";
        (void)::write(client, reply.data(), reply.size());
        ::close(client);
    });
    WebHttpFetcher fetcher;
    StringSink sink;
    std::atomic<bool> cancel{false};
    FetchResult result =
        fetcher.Fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/f", sink, cancel);
    // Joined only after Fetch returns; the server thread ends as soon as it has closed the client.
    server.join();
    ::close(listener);
    EXPECT_EQ(result.kind, FetchResult::Kind::transport);
    // At most the 10 bytes actually sent may have reached the sink before the fault was reported.
    EXPECT_LE(sink.body.size(), 10u);
}

}  // namespace
}  // namespace updater
